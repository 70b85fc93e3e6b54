#pragma once
// Editing an item's text in place, as list views (captions) and tree views (node
// texts) do: the view owns one TInplaceEdit and hands it its keys and clicks.
#include "platform/classes/Events.h"
#include "platform/vcl/Controls.h"

#include <utility>

namespace kv::detail {

// The text being typed: the first key after the start replaces the whole text
// (Backspace then empties it), later keys add to it, Backspace removes the last
// character (a double-byte one whole); other control characters do nothing.
class TInplaceText {
public:
    const kv::AnsiString& Text() const { return text_; }
    void Start(const kv::AnsiString& Text);
    void Type(char Key);

private:
    kv::AnsiString text_;
    bool fresh_ = false;
};

// One in-place edit of a view: which item is being edited (null: none) and its
// text. Starting asks the view's OnEditing (Sender, Item, Allow); an edit already
// running ends accepted first. Enter, leaving the view or a click in it ends the
// edit: OnEdited (Sender, Item, Text) may change the text, which then goes to the
// item; Esc drops it. TView gives EndEdit(bool Accept), which calls End.
template <class TView, class TItem> class TInplaceEdit {
public:
    explicit TInplaceEdit(TView& View) : view_(View) {}
    TInplaceEdit(const TInplaceEdit&) = delete;
    TInplaceEdit& operator=(const TInplaceEdit&) = delete;

    bool Active() const { return item_ != nullptr; }
    TItem* Item() const { return item_; }
    const kv::AnsiString& Text() const { return text_.Text(); }

    // false when OnEditing refused.
    template <class TEvent>
    bool Begin(TItem* Item, const kv::AnsiString& Text, const TEvent& OnEditing) {
        if (item_)
            view_.EndEdit(true);
        bool allow = true;
        kv::CallEvent(OnEditing, &view_, Item, allow);
        if (!allow)
            return false;
        item_ = Item;
        text_.Start(Text);
        return true;
    }

    // Accepted: OnEdited, then Apply(Item, Text). The view repaints either way.
    template <class TEvent, class TApply>
    void End(bool Accept, const TEvent& OnEdited, TApply Apply) {
        TItem* item = std::exchange(item_, nullptr);
        if (!item)
            return;
        if (Accept) {
            kv::AnsiString text = text_.Text();
            kv::CallEvent(OnEdited, &view_, item, text);
            Apply(item, text);
        }
        view_.Invalidate();
    }

    // Without a word, when the item or the view goes.
    void Forget() { item_ = nullptr; }
    void Forget(const TItem* Item) {
        if (item_ == Item)
            item_ = nullptr;
    }

    // Enter and Esc while editing; true when the edit took the key.
    bool KeyDown(kv::Word Key) {
        if (!item_)
            return false;
        if (Key == kv::VK_RETURN)
            view_.EndEdit(true);
        else if (Key == kv::VK_ESCAPE)
            view_.EndEdit(false);
        return true;
    }
    void KeyPress(char Key) {
        if (item_)
            text_.Type(Key);
    }
    // A mouse button went down in the view: the edit ends and the view, on a
    // form, takes the focus.
    void Clicked() {
        view_.EndEdit(true);
        if (kv::GetParentForm(&view_) && view_.CanFocus() && !view_.Focused())
            view_.SetFocus();
    }

private:
    TView& view_;
    TItem* item_ = nullptr;
    TInplaceText text_;
};

} // namespace kv::detail
