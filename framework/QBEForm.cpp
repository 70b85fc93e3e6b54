/*
 * Runs the query dialog. Init binds the header and shows or hides the row-limit band, InitBody
 * binds the lines, and DoCondition copies the two edits into HeadWhere and OrderBy. Execute shows
 * the dialog modally; OK runs DoCondition through btnOKClick, and then the texts are converted
 * back by the form's converter. LoadPlan fills the row limit and the edits from a saved plan's
 * text.
 */
#include "framework/QBEForm.h"

#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/StdCtrls.h"

using namespace kv;

namespace vorx {

// Publishes the component fields and the OK handler under their names to the class registration.
KV_IMPLEMENT_CLASS(TQBEForm, [](auto& c) {
    c.Field("lblTopRow", &TQBEForm::lblTopRow);
    c.Field("cbTopRow", &TQBEForm::cbTopRow);
    c.Field("lblCondition", &TQBEForm::lblCondition);
    c.Field("edCondition", &TQBEForm::edCondition);
    c.Field("lblOrder", &TQBEForm::lblOrder);
    c.Field("edOrder", &TQBEForm::edOrder);
    c.Field("btnOK", &TQBEForm::btnOK);
    c.Field("btnCancel", &TQBEForm::btnCancel);
    c.Method("btnOKClick", &TQBEForm::btnOKClick);
});

namespace {

// Separators of a saved plan's content.
constexpr char TopRowEnd = '\x07';
constexpr char PartEnd = '\x03';
constexpr char SortItemEnd = '\x09';
constexpr char SortColumnEnd = '\x08';
// Page number of a plan saved from the condition grid; a Page that is no number counts as it too.
constexpr int GridPage = 0;

// Empty parts are kept, and a text with no separator gives one part, so the result always has a
// first element.
std::vector<AnsiString> Split(const AnsiString& Text, char Sep) {
    std::vector<AnsiString> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = Text.find(Sep, start);
        parts.push_back(Text.substr(start, at == AnsiString::npos ? AnsiString::npos : at - start));
        if (at == AnsiString::npos)
            return parts;
        start = at + 1;
    }
}

// The order of a plan's sort list: "label TAB column #8 descending #9" per item.
AnsiString OrderOfSortList(const AnsiString& List) {
    // Example: "Date TAB DOC_DATE", the column end, then "1" gives "DOC_DATE desc". Items are
    // joined by ","; an item without a column end or with a blank column is skipped, and anything
    // but "1" sorts ascending.
    AnsiString order;
    for (const AnsiString& item : Split(List, SortItemEnd)) {
        const auto columnEnd = item.find(SortColumnEnd);
        if (columnEnd == AnsiString::npos)
            continue;
        const AnsiString labelled = item.substr(0, columnEnd);
        const auto tab = labelled.find('\t');
        const AnsiString column =
            Trim(tab == AnsiString::npos ? labelled : labelled.substr(tab + 1));
        if (column.empty())
            continue;
        if (!order.empty())
            order += ",";
        order += column + (item.substr(columnEnd + 1) == "1" ? " desc" : "");
    }
    return order;
}

} // namespace

TQBEForm::TQBEForm(TComponent* AOwner) : TKVForm(AOwner) {}

AnsiString TQBEForm::FromScreen(const AnsiString& Text) {
    return KvConverter ? VarToStr(KvConverter->FromUI(Text)) : Text;
}

void TQBEForm::Init(TDataSet* DataSet, const AnsiString& Table, const AnsiString& KeyFields,
                    const AnsiString& Aliases, bool HideTopRow) {
    HeadDataSet = DataSet;
    HeadTable = Table;
    HeadKeyFields = KeyFields;
    HeadAliases = Trim(Aliases);
    // The band moves only when its visibility changes, so a repeated Init with the same HideTopRow
    // does not shift the controls twice.
    const bool wasShown = cbTopRow->Visible();
    cbTopRow->SetVisible(!HideTopRow);
    lblTopRow->SetVisible(!HideTopRow);
    if (wasShown && HideTopRow)
        MoveBelowTopRow(-TopRowHeight);
    else if (!wasShown && !HideTopRow)
        MoveBelowTopRow(TopRowHeight);
    if (!ConvertedOnce) {
        ConvertFormTexts();
        ConvertedOnce = true;
    }
}

// The row limit is a band at the top: the controls under it move up with it and
// the dialog shrinks by as much, so nothing is cut at the bottom.
void TQBEForm::MoveBelowTopRow(int By) {
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (c != lblTopRow && c != cbTopRow)
            c->SetTop(c->Top() + By);
    }
    SetHeight(Height() + By);
}

void TQBEForm::InitBody(TDataSet* DataSet, const AnsiString& Table, const AnsiString& KeyFields,
                        const AnsiString& Aliases, const AnsiString& Join) {
    BodyDataSet = DataSet;
    BodyTable = Table;
    BodyKeyFields = KeyFields;
    BodyAliases = Trim(Aliases);
    // A blank Join keeps the join of an earlier call.
    if (!Trim(Join).empty())
        BodyJoin = Join;
    BodyBound = true;
}

// Example: 300, missing from the list, is inserted at index 0 and selected.
void TQBEForm::SetTopRowLimit(int N) {
    const AnsiString text = IntToStr(N);
    int at = cbTopRow->Items()->IndexOf(text);
    if (at < 0) {
        cbTopRow->Items()->Insert(0, text);
        at = 0;
    }
    cbTopRow->SetItemIndex(at);
    cbTopRow->SetText(text);
}

int TQBEForm::GetTopRowLimit() const {
    int n = 0;
    return TryStrToInt(Trim(cbTopRow->Text()), n) ? n : DefaultTopRowLimit;
}

void TQBEForm::DoCondition() {
    HeadWhere = Trim(edCondition->Text());
    OrderBy = Trim(edOrder->Text());
}

void TQBEForm::btnOKClick(TObject*) {
    DoCondition();
    SetModalResult(mrOk);
}

bool TQBEForm::Execute(AnsiString& Where, AnsiString& Order) {
    if (ShowModal() != mrOk)
        return false;
    // Cancel leaves Where and Order untouched; a blank typed order falls back to the header keys.
    Order = FromScreen(Trim(OrderBy).empty() ? HeadKeyFields : OrderBy);
    GetWhere(Where);
    return true;
}

void TQBEForm::GetWhere(AnsiString& Where) const {
    Where = HeadWhere;
    if (KvConverter)
        Where = VarToStr(KvConverter->FromUI(Where));
}

void TQBEForm::GetCondition(AnsiString& Where, AnsiString& Order) {
    DoCondition();
    GetWhere(Where);
    // Unlike Execute, a blank order stays blank here.
    Order = FromScreen(OrderBy);
}

void TQBEForm::LoadPlan(const AnsiString& Page, const AnsiString& Content) {
    // The text before TopRowEnd is the row limit. Without TopRowEnd the whole content is the rest
    // and the limit stays, as it also does when the limit is no number.
    const auto topEnd = Content.find(TopRowEnd);
    const AnsiString top = topEnd == AnsiString::npos ? AnsiString() : Content.substr(0, topEnd);
    int rows = 0;
    if (TryStrToInt(Trim(top), rows))
        SetTopRowLimit(rows);
    const AnsiString rest = topEnd == AnsiString::npos ? Content : Content.substr(topEnd + 1);
    // The condition grid's rows are read through the grid's field offer, which this
    // dialog does not have: a grid plan brings its row limit only.
    if (StrToIntDef(Page, GridPage) == GridPage) {
        edCondition->SetText(AnsiString());
        edOrder->SetText(AnsiString());
        return;
    }
    // parts[0] is the condition; parts[1], when present, is the sort list.
    const std::vector<AnsiString> parts = Split(rest, PartEnd);
    edCondition->SetText(parts[0]);
    edOrder->SetText(parts.size() > 1 ? OrderOfSortList(parts[1]) : AnsiString());
}

} // namespace vorx
