/*
 * Splits each item at its first tab into display text and stored value. With MapList it translates
 * in both directions between the field's stored value and the shown text. Without MapList both
 * translations pass the text through unchanged.
 */
#include "platform/widgets/WwDBComb.h"

#include "platform/rtl/SysUtils.h"

namespace kv {

KV_IMPLEMENT_CLASS(TwwDBComboBox, [](auto& c) {
    c.Property("MapList", &TwwDBComboBox::MapList, &TwwDBComboBox::SetMapList);
});

namespace {

constexpr char kValueSeparator = '\t';

std::string_view DisplayPart(std::string_view Item) {
    return Item.substr(0, Item.find(kValueSeparator));
}

std::string_view StoredPart(std::string_view Item) {
    const std::size_t tab = Item.find(kValueSeparator);
    // "Open<TAB>O" stores "O", "Closed" stores "Closed", and "A<TAB>B<TAB>C" stores "B<TAB>C".
    return tab == std::string_view::npos ? Item : Item.substr(tab + 1);
}

} // namespace

void TwwDBComboBox::SetMapList(bool Value) {
    if (mapList_ == Value)
        return;
    mapList_ = Value;
    DataLink()->Reset();
}

AnsiString TwwDBComboBox::ItemText(int Index) const {
    return AnsiString(DisplayPart(Items()->Strings(Index)));
}

AnsiString TwwDBComboBox::StoredValue(int Index) const {
    return AnsiString(StoredPart(Items()->Strings(Index)));
}

int TwwDBComboBox::IndexOfItemText(std::string_view Text) const {
    for (int i = 0; i < Items()->Count(); ++i)
        if (SameText(DisplayPart(Items()->Strings(i)), Text))
            return i;
    return -1;
}

int TwwDBComboBox::IndexOfStoredValue(std::string_view Value) const {
    // Stored values must match exactly, case included, while display texts match without regard to
    // case.
    for (int i = 0; i < Items()->Count(); ++i)
        if (StoredPart(Items()->Strings(i)) == Value)
            return i;
    return -1;
}

AnsiString TwwDBComboBox::TextOfField(const AnsiString& FieldText) const {
    if (!mapList_)
        return FieldText;
    const int index = IndexOfStoredValue(FieldText);
    return index >= 0 ? ItemText(index) : FieldText;
}

AnsiString TwwDBComboBox::FieldTextOf(const AnsiString& Shown) const {
    if (!mapList_)
        return Shown;
    int index = ItemIndex();
    // The selected item is tried first. So among items that share a display text, the selected
    // item's stored value is written, not the first match's.
    if (index < 0 || ItemText(index) != Shown)
        index = IndexOfItemText(Shown);
    return index >= 0 ? StoredValue(index) : Shown;
}

} // namespace kv
