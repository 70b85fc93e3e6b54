/*
 * Keeps the text of an in-place edit: Start stores the text and marks it fresh, and Type then
 * replaces, appends to or shortens it, one key at a time.
 */
#include "platform/vcl/InplaceEdit.h"

#include "platform/vcl/ComCtrls.h"

namespace kv::detail {

void TInplaceText::Start(const AnsiString& Text) {
    text_ = Text;
    fresh_ = true;
}

void TInplaceText::Type(char Key) {
    if (Key == 8) {
        if (fresh_)
            text_.clear();
        else
            RemoveLastChar(text_);
        fresh_ = false;
    } else if (static_cast<unsigned char>(Key) >= 32) {
        if (fresh_)
            text_.clear();
        fresh_ = false;
        text_ += Key;
    }
}

} // namespace kv::detail
