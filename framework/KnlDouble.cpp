/*
 * Reads and writes field values rounded by a Decimals code: -2 truncates, -1 leaves the value as
 * it is, and 0 or more rounds through RoundedText, so both directions round alike. Other routines
 * number rows, find duplicate keys through a clone cursor, and copy field definitions into another
 * client dataset. The last two of these turn any raised Exception into false.
 */
#include "framework/KnlDouble.h"

#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"

#include <cmath>

using namespace kv;

namespace vorx {

namespace {

constexpr int TruncateCode = -2;
constexpr int UnchangedCode = -1;

// "%10.*f" of the value, read back (the platform's Format: ties away from zero).
double RoundedText(double value, int decimals, AnsiString& text) {
    // The text is the rounded value: 1.25 with 1 decimal gives "1.3", and SetRoundedValue writes
    // this same text.
    text = Trim(Format("%10.*f", {decimals, value}));
    return StrToFloat(text);
}

std::int64_t IntegerOf(const AnsiString& text) {
    std::int64_t n = 0;
    return TryStrToInt64(Trim(text), n) ? n : 0;
}

// The key text of the current row: each value followed by a tab.
AnsiString KeyText(TDataSet* dataSet, const AnsiString& fieldNames) {
    AnsiString key;
    AnsiString rest = fieldNames;
    while (!rest.empty()) {
        AnsiString name;
        FetchToken(rest, "+", name);
        // Each value ends in a tab, so "AB"+"C" and "A"+"BC" stay distinct.
        key += dataSet->FieldByName(Trim(name))->AsString() + "\t";
    }
    return key;
}

} // namespace

double GetRoundedValue(const TField* Field, int Decimals) {
    if (!Field || Field->IsNull())
        return 0;
    const double value = Field->AsFloat();
    if (Decimals == TruncateCode)
        return std::trunc(value);
    if (Decimals == UnchangedCode)
        return value;
    // Negative codes other than -2 and -1 read as 0.
    if (Decimals < 0)
        return 0;
    AnsiString text;
    return RoundedText(value, Decimals, text);
}

// Negative codes other than -2 and -1 leave the field unchanged.
void SetRoundedValue(TField* Field, int Decimals, double Value) {
    AnsiString text;
    if (Decimals == TruncateCode)
        text = FloatToStr(std::trunc(Value));
    else if (Decimals == UnchangedCode)
        text = FloatToStr(Value);
    else if (Decimals >= 0)
        RoundedText(Value, Decimals, text);
    else
        return;
    SetFieldValue(Field, text, true);
}

void NextSequenceNo(TDataSet* DataSet, const AnsiString& FieldName, AnsiString& No) {
    No.clear();
    TField* field = DataSet ? DataSet->FindField(FieldName) : nullptr;
    if (!field)
        return;
    std::int64_t largest = 0;
    // The scan moves DataSet's cursor, leaving it at the end. Text that is no integer counts as 0:
    // "0007" and "0012" in a size-4 field give "0013", and an empty dataset gives "0001".
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next())
        largest = std::max(largest, IntegerOf(field->AsString()));
    No = ZeroPad(field->Size(), largest + 1);
    // "9999" in a size-4 field gives "10000", which raises; a size of 0 skips the check.
    if (field->Size() > 0 && static_cast<int>(No.size()) > field->Size())
        throw EConvertError("The next number " + No + " does not fit " + FieldName);
}

bool IsDuplicateKey(TClientDataSet* Clone, TField* Field, const AnsiString& FieldNames) {
    TDataSet* dataSet = Field->DataSet();
    const AnsiString names = FieldNames.empty() ? Field->FieldName() : FieldNames;
    const AnsiString key = KeyText(dataSet, names);
    const int recNo = dataSet->RecNo();
    // Rows are told apart by RecNo, so Clone must number its rows as the field's dataset does.
    // Clone's cursor ends at the end.
    for (Clone->First(); !Clone->Eof(); Clone->Next())
        if (Clone->RecNo() != recNo && KeyText(Clone, names) == key)
            return true;
    return false;
}

bool CopyFieldDefs(TComponent* Owner, TClientDataSet* Source, TClientDataSet*& Target) {
    try {
        if (!Target)
            Target = NewComponent<TClientDataSet>(*Owner);
        Target->FieldDefs()->Clear();
        for (TField* f : Source->Fields()) {
            if (f->FieldKind() != fkData || f->DataType() == ftDataSet)
                continue;
            const bool text = f->DataType() == ftString || f->DataType() == ftWideString ||
                              f->DataType() == ftFixedChar;
            // Only text types keep their size; non-data fields and nested datasets are skipped.
            Target->FieldDefs()->Add(f->FieldName(), f->DataType(), text ? f->Size() : 0);
        }
        Target->CreateDataSet();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool CloneCursorOf(TClientDataSet* Source, TClientDataSet* Clone) {
    try {
        Clone->CloneCursor(Source, false, false);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

} // namespace vorx
