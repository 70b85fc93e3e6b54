#include "framework/KnlRadical.h"

#include "platform/rtl/NumConv.h"
#include "platform/rtl/Shell.h"
#include "platform/rtl/SysUtils.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"

#include <cstdlib>
#include <vector>

namespace vorx {

namespace {

constexpr int SW_SHOWNORMAL = 1;

bool IsNested(TDataSet* dataSet) {
    auto* cds = dynamic_cast<TClientDataSet*>(dataSet);
    return cds && cds->DataSetField();
}

std::vector<TDataSet*> NestedDataSets(TDataSet* dataSet) {
    std::vector<TDataSet*> nested;
    for (TField* f : dataSet->Fields())
        if (auto* df = dynamic_cast<TDataSetField*>(f); df && df->NestedDataSet())
            nested.push_back(df->NestedDataSet());
    return nested;
}

void NormalizeNested(TDataSet* dataSet, bool deep) {
    for (TDataSet* nested : NestedDataSets(dataSet))
        if (nested->Active()) // a closed nested set shows no rows to put right
            NormalizeFlag(nested, deep);
}

// The current row's FLAG made positive (events and controls are the caller's).
void MakeFlagPositive(TDataSet* dataSet) {
    TField* flag = dataSet->FindField("FLAG");
    if (!flag || dataSet->IsEmpty())
        return;
    const int value = StrToIntDef(Trim(flag->AsString()), 0);
    if (value >= 0)
        return;
    dataSet->Edit();
    SetFieldValue(flag, IntToStr(-value), false);
    dataSet->Post();
}

bool IsTextField(TFieldType type) {
    return type == ftString || type == ftFixedChar || type == ftWideString;
}

bool IsZeroedNumber(TFieldType type) {
    return type == ftSmallint || type == ftInteger || type == ftFloat;
}

} // namespace

bool NormalizeFlag(TDataSet* DataSet, bool Deep) {
    if (!DataSet)
        return true;
    const TControlsDisabled controls(DataSet);
    const TDataSetEventsOff events(DataSet);
    if (Deep && IsNested(DataSet)) {
        DataSet->Last();
        while (!DataSet->Bof()) {
            NormalizeNested(DataSet, true);
            MakeFlagPositive(DataSet);
            DataSet->Prior();
        }
        return true;
    }
    NormalizeNested(DataSet, Deep);
    MakeFlagPositive(DataSet);
    return true;
}

bool ApplyDataSet(TBrokers*, TClientDataSet* DataSet) {
    try {
        if (DataSet->Editing())
            DataSet->Post();
        NormalizeFlag(DataSet, true);
        if (DataSet->Editing())
            DataSet->Post();
        return DataSet->ApplyUpdates(0) == 0;
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        WriteAlertLog(ApplyLogName, e.Message(), "D");
        throw;
    }
}

void ZeroNullFields(TDataSet* DataSet) {
    if (!DataSet)
        return;
    for (TField* f : DataSet->Fields()) {
        if (f->FieldKind() != fkData || !f->IsNull())
            continue;
        if (IsTextField(f->DataType()))
            SetFieldValueNoValidate(f, "", false);
        else if (IsZeroedNumber(f->DataType()))
            SetFieldValueNoValidate(f, "0", false);
    }
}

void YMTextToYYYYMM(const AnsiString& Text, int DateType, const AnsiString& Separator,
                    AnsiString& Result) {
    Result.clear();
    if (Trim(Text).empty())
        return;
    const AnsiString a = Trim(GetToken(Text, Separator, 1));
    const AnsiString b = Trim(GetToken(Text, Separator, 2));
    auto unusable = [](const AnsiString& s) { return s.empty() || s <= "0"; };
    if (unusable(a) || unusable(b))
        return;
    try {
        int year = 0;
        int month = 0;
        switch (DateType) {
        case 1:
            year = StrToInt(a);
            month = StrToInt(b);
            break;
        case 2:
        case 3:
            month = StrToInt(a);
            year = StrToInt(b);
            break;
        case 4:
        case 5:
            year = StrToInt(a) + 1911;
            month = StrToInt(b);
            break;
        default:
            return;
        }
        Result = ZeroPad(4, year) + ZeroPad(2, month);
    } catch (const Exception&) {
        Result.clear();
    }
}

void ShowFileProperties(const AnsiString& FileName) {
    ShellExecute("properties", FileName, "", "", SW_SHOWNORMAL);
}

} // namespace vorx
