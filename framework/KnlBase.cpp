/*
 * Dataset routines for cascading deletes, packet fetching, reopening, required-field checks and
 * grid-view layouts. A cascading delete recurses into every nested dataset before deleting a row.
 * A guard clears the delete and scroll events for that time and puts them back when it goes out of
 * scope. Grid-view files are ini documents with one section per dataset, named by GridViewSection,
 * and one key per field holding "index;width[;format]". SaveGridViewFile writes these values
 * through GridViewValue, and ApplyGridView reads them back through ApplyGridViewValue.
 */
#include "framework/KnlBase.h"

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "services/CalveroINI.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"

#include <memory>
#include <vector>

using namespace kv;

namespace vorx {

namespace {

// The four events a cascading delete silences, off for the guard's lifetime.
class [[nodiscard]] TDeleteEventsOff {
public:
    // The handlers are saved and cleared only when detach is set. The destructor puts them back
    // even when a delete raises, and copying is deleted so they are restored once.
    TDeleteEventsOff(TDataSet* dataSet, bool detach) : dataSet_(detach ? dataSet : nullptr) {
        static const AnsiString names[] = {"AfterDelete", "AfterScroll", "BeforeDelete",
                                           "BeforeScroll"};
        if (dataSet_)
            SaveAndClearEvents(dataSet_, names, saved_);
    }
    ~TDeleteEventsOff() {
        if (dataSet_)
            RestoreEvents(dataSet_, saved_);
    }
    TDeleteEventsOff(const TDeleteEventsOff&) = delete;
    TDeleteEventsOff& operator=(const TDeleteEventsOff&) = delete;

private:
    TDataSet* dataSet_;
    TMethodList saved_;
};

// Every row of each nested dataset goes first, so no detail row outlives its master; the recursion
// follows the nesting depth.
void DeleteCurrentRow(TDataSet* dataSet, bool detachEvents) {
    for (TDataSet* nested : NestedDataSets(dataSet))
        DeleteRecordCascade(nested, true, detachEvents);
    dataSet->Delete();
}

bool AtEndOfFetchedRows(const TClientDataSet* dataSet) {
    // RecNo reaching RecordCount counts as the end while Eof is still false.
    return dataSet->Eof() || dataSet->RecNo() >= dataSet->RecordCount();
}

// A sub-folder or file name that stays inside the grid-view folder.
bool IsPlainName(const AnsiString& part) {
    return part.find_first_of("\\/") == AnsiString::npos && part.find("..") == AnsiString::npos;
}

AnsiString GridViewBaseFolder() {
    const TCalveroIniC config;
    return IncludeTrailingPathDelimiter(config.GridViewDataPath);
}

AnsiString WithSubFolder(const AnsiString& base, const AnsiString& subFolder) {
    return subFolder.empty() ? base : base + subFolder + "\\";
}

bool IsNumeric(const TField* field) {
    return dynamic_cast<const TNumericField*>(field) != nullptr;
}

// One "index;width[;format]" value applied to its field; raises when a number
// does not read.
void ApplyGridViewValue(TField* field, const AnsiString& value) {
    AnsiString rest = value;
    AnsiString index, width;
    FetchToken(rest, ";", index);
    FetchToken(rest, ";", width);
    // "2;80;#,##0.00" gives index 2 and width 80, and leaves "#,##0.00" in rest. Both numbers are
    // read before the field changes, so a line that raises leaves the field untouched.
    const int newIndex = StrToInt(Trim(index));
    const int newWidth = StrToInt(Trim(width));
    field->SetDisplayWidth(newWidth);
    // A format is set only on a numeric field and only when one is given; otherwise the field
    // keeps its own.
    if (auto* numeric = dynamic_cast<TNumericField*>(field); numeric && !Trim(rest).empty())
        numeric->SetDisplayFormat(rest);
    field->SetIndex(newIndex);
}

AnsiString GridViewValue(const TField* field) {
    AnsiString value = IntToStr(field->Index()) + ";" + IntToStr(field->DisplayWidth());
    // A numeric field always gets the third part, so an empty format is saved as "2;80;", which
    // the loader reads as no format.
    if (IsNumeric(field))
        value += ";" + static_cast<const TNumericField*>(field)->DisplayFormat();
    return value;
}

// The layouts of a grid-view file (a configured or a file-system path); null when
// the file does not exist.
std::shared_ptr<const IniDocument> ReadGridViewFile(const AnsiString& fileName) {
    const AnsiString path = ResolvePath(fileName);
    if (!FileExists(path))
        return nullptr;
    return LoadSharedIniDocument(path);
}

// The dataset's section of a grid-view file applied to its fields; lines that do
// not read are passed over.
void ApplyGridView(const IniDocument& doc, TDataSet* dataSet, int bodyIndex) {
    const AnsiString section = GridViewSection(dataSet, bodyIndex);
    for (const AnsiString& key : doc.Keys(section)) {
        // Keys are field names; empty values and names with no field in this dataset are skipped.
        const AnsiString value = doc.Value(section, key).value_or(AnsiString());
        TField* field = dataSet->FindField(key);
        if (value.empty() || !field)
            continue;
        try {
            ApplyGridViewValue(field, value);
        } catch (const Exception&) {
            // A line that does not read is passed over.
        }
    }
}

} // namespace

bool IsNested(TDataSet* DataSet) {
    auto* cds = dynamic_cast<TClientDataSet*>(DataSet);
    return cds && cds->DataSetField();
}

std::vector<TDataSet*> NestedDataSets(TDataSet* DataSet) {
    std::vector<TDataSet*> nested;
    for (TField* f : DataSet->Fields())
        if (auto* df = dynamic_cast<TDataSetField*>(f); df && df->NestedDataSet())
            nested.push_back(df->NestedDataSet());
    return nested;
}

bool DeleteRecordCascade(TDataSet* DataSet, bool WholeNested, bool DetachEvents) {
    if (!DataSet)
        return true;
    const TDeleteEventsOff events(DataSet, DetachEvents);
    if (WholeNested && IsNested(DataSet)) {
        const TControlsDisabled controls(DataSet);
        while (!DataSet->IsEmpty()) {
            // Deletes from the end until the dataset is empty, each pass taking the current last
            // row.
            DataSet->Last();
            DeleteCurrentRow(DataSet, DetachEvents);
        }
        return true;
    }
    if (!DataSet->IsEmpty())
        DeleteCurrentRow(DataSet, DetachEvents);
    return true;
}

void LastOrNextPacket(TClientDataSet* DataSet) {
    if (AtEndOfFetchedRows(DataSet) && !DataSet->ProviderEOF())
        DataSet->GetNextPacket();
    else
        DataSet->Last();
}

void ReopenWithCondition(TClientDataSet* DataSet, const AnsiString& Where,
                         const AnsiString& OrderBy) {
    try {
        DataSet->Close();
        // "All" matches after trimming and in any case, and asks for no condition.
        const AnsiString where = SameText(Trim(Where), "All") ? AnsiString() : Where;
        const TScreenCursor hourglass;
        // The request array holds the condition, converted by AnsiToWide with code page 936,
        // followed by the order.
        DataSet->DataRequest(VarArrayOf({Variant(AnsiToWide(where, 936)), OrderBy}));
        DataSet->Open();
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        WriteAlertLog(ReopenLogName, e.Message(), "D");
        throw;
    }
}

void FetchNextPacketQuietly(TClientDataSet* DataSet, TDataSource* DataSource) {
    // Nothing happens for a null dataset, one not browsing, one not at its last fetched row, or
    // one whose provider has no more rows.
    if (!DataSet || DataSet->State() != dsBrowse || !AtEndOfFetchedRows(DataSet) ||
        DataSet->ProviderEOF())
        return;
    const TControlsDisabled controls(DataSet);
    const TEventsOff change(DataSource, {"OnDataChange"});
    DataSet->GetNextPacket();
}

// With List "cdsHead:Code,Name;cdsBody:Qty", only Qty is checked on cdsBody. Only the first entry
// naming the dataset is scanned, and Field is set only when true is returned.
bool FindEmptyRequiredField(TDataSet* DataSet, const AnsiString& List, TField*& Field) {
    if (!DataSet || Trim(List).empty())
        return false;
    AnsiString entries = List;
    while (!entries.empty()) {
        AnsiString entry, name;
        FetchToken(entries, ";", entry);
        FetchToken(entry, ":", name);
        if (!SameText(Trim(name), DataSet->Name()))
            continue;
        while (!entry.empty()) {
            AnsiString fieldName;
            FetchToken(entry, ",", fieldName);
            TField* f = DataSet->FindField(Trim(fieldName));
            if (f && !f->ReadOnly() && f->Visible() && f->FieldKind() == fkData &&
                Trim(f->AsString()).empty()) {
                Field = f;
                return true;
            }
        }
        return false;
    }
    return false;
}

AnsiString GridViewSection(const TDataSet* DataSet, int BodyIndex) {
    AnsiString section = DataSet->Name();
    // "cdsBody1" with index 2 gives "cdsBody1_2". The match ignores case, and a negative index
    // leaves the name unchanged.
    if (BodyIndex >= 0 && Pos("CDSBODY", UpperCase(section)) > 0)
        section += "_" + IntToStr(BodyIndex);
    return section;
}

bool LoadGridView(const AnsiString& SubFolder, const AnsiString& Name, TDataSet* DataSet,
                  int BodyIndex) {
    if (!DataSet || DataSet->Name().empty())
        return false;
    return LoadGridView(SubFolder, Name, std::vector<TDataSet*>{DataSet}, BodyIndex);
}

bool LoadGridView(const AnsiString& SubFolder, const AnsiString& Name,
                  const std::vector<TDataSet*>& DataSets, int BodyIndex) {
    if (!IsPlainName(SubFolder) || !IsPlainName(Name))
        return false;
    std::vector<TDataSet*> named;
    for (TDataSet* dataSet : DataSets)
        if (dataSet && !dataSet->Name().empty())
            named.push_back(dataSet);
    if (named.empty())
        return true;
    const AnsiString base = GridViewBaseFolder();
    AnsiString file = WithSubFolder(base, SubFolder) + Name + ".ugs";
    // A file absent from the subfolder is looked for in the base folder. When neither exists,
    // nothing is applied and true is still returned.
    if (!FileExists(ResolvePath(file)))
        file = base + Name + ".ugs";
    if (const auto doc = ReadGridViewFile(file))
        for (TDataSet* dataSet : named)
            ApplyGridView(*doc, dataSet, BodyIndex);
    return true;
}

bool SaveGridView(const AnsiString& SubFolder, const AnsiString& Name, TDataSet* DataSet,
                  int BodyIndex) {
    if (!DataSet || DataSet->Name().empty() || !IsPlainName(SubFolder) || !IsPlainName(Name))
        return false;
    const AnsiString folder = WithSubFolder(GridViewBaseFolder(), SubFolder);
    // Saving has no fallback: the subfolder is created when missing and the file always goes
    // there.
    ForceDirectories(MapPath(folder));
    SaveGridViewFile(folder + Name + ".ugs", DataSet, BodyIndex);
    return true;
}

void LoadGridViewFile(const AnsiString& FileName, TDataSet* DataSet, int BodyIndex) {
    const auto doc = ReadGridViewFile(FileName);
    if (doc && DataSet)
        ApplyGridView(*doc, DataSet, BodyIndex);
}

void SaveGridViewFile(const AnsiString& FileName, TDataSet* DataSet, int BodyIndex) {
    if (!DataSet)
        return;
    const AnsiString path = ResolvePath(FileName);
    // The existing document is loaded so the sections of other datasets survive; erasing before
    // adding drops keys of fields no longer present.
    IniDocument doc = LoadIniDocument(path);
    const AnsiString section = GridViewSection(DataSet, BodyIndex);
    doc.EraseSection(section);
    doc.AddSection(section);
    for (TField* field : DataSet->Fields())
        doc.SetValue(section, field->FieldName(), GridViewValue(field));
    SaveIniDocument(path, doc);
}

} // namespace vorx
