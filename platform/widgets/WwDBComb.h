#pragma once
// The grid pack's data-aware combo box. An item is its display text, optionally
// followed by a tab and the value stored for it ("Open<TAB>O"); the box and its
// list show the display text only (an item without a tab stores its text).
//
// With MapList the field holds stored values: the box shows the display text of
// the item whose stored value is the field's text (the field's text itself when
// no item has it) and writes the stored value of the item whose display text is
// shown (what was typed, when no item shows it). Without MapList the field holds
// the display text, as the standard data-aware combo box does.
#include "platform/vcl/DBCtrls.h"

namespace kv {

class TwwDBComboBox : public TDBComboBox {
    KV_CLASS(TwwDBComboBox, TDBComboBox)
public:
    using TDBComboBox::TDBComboBox;

    bool MapList() const { return mapList_; }
    // Shows the field again under the new mapping.
    void SetMapList(bool Value);

    // Item Index's display text (before the first tab).
    AnsiString ItemText(int Index) const override;
    // Item Index's stored value (after the first tab; the whole item without one).
    AnsiString StoredValue(int Index) const;

protected:
    int IndexOfItemText(std::string_view Text) const override;
    AnsiString TextOfField(const AnsiString& FieldText) const override;
    AnsiString FieldTextOf(const AnsiString& Shown) const override;

private:
    int IndexOfStoredValue(std::string_view Value) const;

    bool mapList_ = false;
};

} // namespace kv
