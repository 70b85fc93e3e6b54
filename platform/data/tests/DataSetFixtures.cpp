/*
 * Builds the datasets and the event recorder that the dataset tests share. Every handler of
 * TEventLog goes through Note, which logs the event's name and can raise once when that name
 * matches abortIn. MakePeople gives a flat in-memory dataset whose rows are already merged.
 * DocumentFields and DocumentRows describe a nested packet, and OpenDocument opens it as three
 * linked datasets, parent before child. Column walks one dataset and then returns to the record it
 * started on, if that record still exists.
 */
#include "platform/data/tests/DataSetFixtures.h"

namespace kvtest {

using namespace kv;

// The name is logged before any raise, so a test sees the aborted event in the log. abortIn is
// cleared first so the abort fires only once. failWith is swapped out for an empty string, so a
// later match with no failWith set raises EAbort through Abort.
void TEventLog::Note(const char* name) {
    log.push_back(name);
    if (abortIn == name) {
        abortIn.clear();
        if (!failWith.empty())
            throw EDatabaseError(std::exchange(failWith, {}));
        Abort();
    }
}

// Each event of ds is bound to this log, replacing any handler that event already had.
void TEventLog::Attach(TDataSet* ds) {
    ds->BeforeOpen = {this, &TEventLog::BeforeOpen};
    ds->AfterOpen = {this, &TEventLog::AfterOpen};
    ds->BeforeClose = {this, &TEventLog::BeforeClose};
    ds->AfterClose = {this, &TEventLog::AfterClose};
    ds->BeforeInsert = {this, &TEventLog::BeforeInsert};
    ds->AfterInsert = {this, &TEventLog::AfterInsert};
    ds->BeforeEdit = {this, &TEventLog::BeforeEdit};
    ds->AfterEdit = {this, &TEventLog::AfterEdit};
    ds->BeforePost = {this, &TEventLog::BeforePost};
    ds->AfterPost = {this, &TEventLog::AfterPost};
    ds->BeforeCancel = {this, &TEventLog::BeforeCancel};
    ds->AfterCancel = {this, &TEventLog::AfterCancel};
    ds->BeforeDelete = {this, &TEventLog::BeforeDelete};
    ds->AfterDelete = {this, &TEventLog::AfterDelete};
    ds->BeforeScroll = {this, &TEventLog::BeforeScroll};
    ds->AfterScroll = {this, &TEventLog::AfterScroll};
    ds->OnNewRecord = {this, &TEventLog::OnNewRecord};
}

KV_IMPLEMENT_CLASS(TEventLog);

// Rows are appended and posted one by one. MergeChangeLog then folds them into the base data, so
// ChangeCount starts at 0. An empty row list leaves an open, empty dataset.
TClientDataSet* MakePeople(TComponent& owner, std::initializer_list<TRowSpec> rows) {
    auto* ds = NewComponent<TClientDataSet>(owner);
    ds->FieldDefs()->Add("ID", ftInteger);
    ds->FieldDefs()->Add("NAME", ftString, 10);
    ds->FieldDefs()->Add("AMOUNT", ftFloat);
    ds->CreateDataSet();
    for (const TRowSpec& r : rows) {
        ds->Append();
        ds->FieldByName("ID")->SetAsInteger(r.id);
        ds->FieldByName("NAME")->SetAsString(r.name);
        ds->FieldByName("AMOUNT")->SetAsFloat(r.amount);
        ds->Post();
    }
    ds->MergeChangeLog();
    ds->First();
    return ds;
}

namespace {
// Key fields get both pfInKey and pfInWhere. A size of 0 is used for types that take no size.
TFieldDesc Desc(const char* name, TFieldType type, int size = 0, bool key = false) {
    TFieldDesc d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    if (key)
        d.ProviderFlags = TProviderFlag::pfInKey | TProviderFlag::pfInWhere;
    return d;
}

TPacketRow Row(std::vector<Variant> values) {
    TPacketRow r;
    r.Values = std::move(values);
    return r;
}
} // namespace

// BODY is a dataset field of the header that holds the line fields and FOOT. FOOT is a dataset
// field of each line that holds the serial fields. K and LINE repeat as key fields at each level
// below.
TFieldDescs DocumentFields() {
    TFieldDesc foot = Desc("FOOT", ftDataSet);
    foot.Fields = {Desc("K", ftString, 4, true), Desc("LINE", ftString, 4, true),
                   Desc("SERIAL", ftString, 10, true)};
    TFieldDesc body = Desc("BODY", ftDataSet);
    body.Fields = {Desc("K", ftString, 4, true), Desc("LINE", ftString, 4, true),
                   Desc("QTY", ftFloat), foot};
    return {Desc("K", ftString, 4, true), Desc("NAME", ftString, 20), body};
}

TPacketRows DocumentRows() {
    // Columns: head K, NAME, BODY; line K, LINE, QTY, FOOT; serial K, LINE, SERIAL.
    TPacketRow a = Row({Variant("A"), Variant("Alpha"), Variant()});
    TPacketRow a1 = Row({Variant("A"), Variant("1"), Variant(5.0), Variant()});
    // Detail takes the column index of the nested dataset field: 3 is FOOT in a line row and 2 is
    // BODY in a header row. The nested column's own value stays an empty Variant, because its rows
    // go in Detail.
    a1.Detail(3) = {Row({Variant("A"), Variant("1"), Variant("S1")}),
                    Row({Variant("A"), Variant("1"), Variant("S2")})};
    TPacketRow a2 = Row({Variant("A"), Variant("2"), Variant(7.0), Variant()});
    a.Detail(2) = {a1, a2};
    TPacketRow b = Row({Variant("B"), Variant("Beta"), Variant()});
    TPacketRow b1 = Row({Variant("B"), Variant("1"), Variant(1.0), Variant()});
    b1.Detail(3) = {Row({Variant("B"), Variant("1"), Variant("S3")})};
    b.Detail(2) = {b1};
    return {a, b};
}

// The head is opened first so that its BODY field exists for the body to bind to. The body is
// likewise opened before foot binds to its FOOT field.
TDocument OpenDocument(TComponent& owner, TMemoryProvider& provider) {
    TDocument doc;
    doc.head = NewComponent<TClientDataSet>(owner);
    doc.head->SetProvider(&provider);
    doc.head->Open();
    doc.body = NewComponent<TClientDataSet>(owner);
    doc.body->SetDataSetField(static_cast<TDataSetField*>(doc.head->FieldByName("BODY")));
    doc.body->Open();
    doc.foot = NewComponent<TClientDataSet>(owner);
    doc.foot->SetDataSetField(static_cast<TDataSetField*>(doc.body->FieldByName("FOOT")));
    doc.foot->Open();
    return doc;
}

// The walk moves the cursor, so it fires scroll events on an attached log. The bookmark is
// followed only while it is still valid.
std::vector<std::string> Column(TDataSet* ds, const char* name) {
    std::vector<std::string> out;
    TBookmark bm = ds->GetBookmark();
    ds->First();
    while (!ds->Eof()) {
        out.push_back(ds->FieldByName(name)->AsString());
        ds->Next();
    }
    if (ds->BookmarkValid(bm))
        ds->GotoBookmark(bm);
    return out;
}

} // namespace kvtest
