// The dataset state machine, its events, field values and validation.
#include "platform/data/tests/DataSetFixtures.h"

#include "platform/rtl/CodePage.h"

#include <gmock/gmock.h>

using namespace kv;
using namespace kvtest;
using ::testing::ElementsAre;

namespace {

// events is created on owner like the tests' datasets, and it records nothing until a test calls
// Attach.
class DataSetTest : public ::testing::Test {
protected:
    Owned<TComponent> owner = New<TComponent>();
    TEventLog* events = NewComponent<TEventLog>(*owner);
};

// Two rows means the reopen ends with AfterScroll. Insert scrolls away from the current record
// before OnNewRecord. Delete scrolls to a neighbour, so scroll events surround AfterDelete.
TEST_F(DataSetTest, EventsRunInTheToolkitOrder) {
    TClientDataSet* ds = MakePeople(*owner, {{1, "Ann", 10}, {2, "Bob", 20}});
    events->Attach(ds);

    ds->SetData(ds->Data()); // reopen on the same rows
    EXPECT_THAT(events->Take(),
                ElementsAre("BeforeClose", "AfterClose", "BeforeOpen", "AfterOpen", "AfterScroll"));

    ds->Insert();
    EXPECT_THAT(events->Take(), ElementsAre("BeforeInsert", "BeforeScroll", "OnNewRecord",
                                            "AfterInsert", "AfterScroll"));
    EXPECT_EQ(ds->State(), dsInsert);
    ds->FieldByName("ID")->SetAsInteger(3);
    ds->Post();
    EXPECT_THAT(events->Take(), ElementsAre("BeforePost", "AfterPost"));
    ds->Edit();
    // A second Edit while in dsEdit fires no events, so only one BeforeEdit/AfterEdit pair is
    // expected.
    ds->Edit(); // no-op while editing
    EXPECT_THAT(events->Take(), ElementsAre("BeforeEdit", "AfterEdit"));
    ds->Cancel();
    EXPECT_THAT(events->Take(), ElementsAre("BeforeCancel", "AfterCancel"));
    ds->Delete();
    EXPECT_THAT(events->Take(),
                ElementsAre("BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"));
    ds->First();
    ds->Next();
    EXPECT_THAT(events->Take(),
                ElementsAre("BeforeScroll", "AfterScroll", "BeforeScroll", "AfterScroll"));
    ds->Close();
    EXPECT_THAT(events->Take(), ElementsAre("BeforeClose", "AfterClose"));
    EXPECT_EQ(ds->State(), dsInactive);
}

// With no rows, opening skips AfterScroll and leaves the cursor at both Bof and Eof.
TEST_F(DataSetTest, OpenFiresAfterScrollOnlyWhenNotEmpty) {
    TClientDataSet* ds = MakePeople(*owner, {});
    events->Attach(ds);
    TDataPacket empty = ds->DataPacket();
    ds->SetDataPacket(empty);
    EXPECT_THAT(events->Take(),
                ElementsAre("BeforeClose", "AfterClose", "BeforeOpen", "AfterOpen"));
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_TRUE(ds->Bof());
    EXPECT_TRUE(ds->Eof());
}

// A before-event that raises EAbort ends the operation silently and leaves the
// state as it was.
TEST_F(DataSetTest, AbortInABeforeEventLeavesTheStateAsItWas) {
    TClientDataSet* ds = MakePeople(*owner, {{1, "Ann", 10}, {2, "Bob", 20}});
    events->Attach(ds);
    struct Case {
        const char* event;
        void (*op)(TClientDataSet*);
        TDataSetState stateBefore;
    };
    // Each case aborts one operation from the first of two records. The dataset must then still
    // browse record 1 with no pending change, which shows the operation never started. Without the
    // abort, Next would reach record 2 and Close would leave the dataset inactive.
    const Case cases[] = {
        {"BeforeInsert", [](TClientDataSet* d) { d->Insert(); }, dsBrowse},
        {"BeforeEdit", [](TClientDataSet* d) { d->Edit(); }, dsBrowse},
        {"BeforeDelete", [](TClientDataSet* d) { d->Delete(); }, dsBrowse},
        {"BeforeScroll", [](TClientDataSet* d) { d->Next(); }, dsBrowse},
        {"BeforeClose", [](TClientDataSet* d) { d->Close(); }, dsBrowse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        ds->First();
        // abortIn is set after First, so First's own BeforeScroll is not the one that gets
        // aborted.
        events->abortIn = c.event;
        EXPECT_THROW(c.op(ds), EAbort);
        EXPECT_EQ(ds->State(), c.stateBefore);
        EXPECT_EQ(ds->RecordCount(), 2);
        EXPECT_EQ(ds->RecNo(), 1);
        EXPECT_EQ(ds->ChangeCount(), 0);
    }

    // An aborted Post keeps dsEdit and the new value. An aborted Cancel keeps them too, and only
    // the second Cancel brings back Ann.
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("Changed");
    events->abortIn = "BeforePost";
    EXPECT_THROW(ds->Post(), EAbort);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Changed");
    events->abortIn = "BeforeCancel";
    EXPECT_THROW(ds->Cancel(), EAbort);
    EXPECT_EQ(ds->State(), dsEdit);
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Ann");

    ds->Close();
    // The abort in BeforeOpen stops Open, so the dataset stays inactive.
    events->abortIn = "BeforeOpen";
    EXPECT_THROW(ds->Open(), EAbort);
    EXPECT_FALSE(ds->Active());
}

// Next on the last record sets Eof without moving, so RecNo stays 3.
TEST_F(DataSetTest, NavigationSetsBofAndEof) {
    TClientDataSet* ds = MakePeople(*owner, {{1, "Ann", 10}, {2, "Bob", 20}, {3, "Cy", 30}});
    EXPECT_TRUE(ds->Bof());
    EXPECT_FALSE(ds->Eof());
    ds->Next();
    ds->Next();
    EXPECT_EQ(ds->RecNo(), 3);
    EXPECT_FALSE(ds->Eof());
    ds->Next();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 3);
    // MoveBy returns the distance actually moved. From record 3, a request of -5 stops at record 1
    // after moving -2.
    EXPECT_EQ(ds->MoveBy(-5), -2);
    EXPECT_TRUE(ds->Bof());
    EXPECT_EQ(ds->MoveBy(1), 1);
    ds->SetRecNo(3);
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Cy");
    ds->Last();
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->RecordCount(), 3);
}

// Insert from record 2 places Mid before Bob, and Append places End after every row. Column
// restores the bookmark on End, so the current NAME is End afterwards.
TEST_F(DataSetTest, InsertGoesBeforeTheCurrentRecordAndAppendAtTheEnd) {
    TClientDataSet* ds = MakePeople(*owner, {{1, "Ann", 10}, {2, "Bob", 20}});
    ds->Next();
    ds->Insert();
    ds->FieldByName("NAME")->SetAsString("Mid");
    ds->Post();
    ds->Append();
    ds->FieldByName("NAME")->SetAsString("End");
    ds->Post();
    EXPECT_THAT(Column(ds, "NAME"), ElementsAre("Ann", "Mid", "Bob", "End"));
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "End");
}

// On an empty dataset Edit switches to dsInsert instead of dsEdit. After Cancel there is still no
// record, so Delete raises.
TEST_F(DataSetTest, EditOfAnEmptyDatasetInsertsAndDeleteOfAnEmptyOneRaises) {
    TClientDataSet* ds = MakePeople(*owner, {});
    ds->Edit();
    EXPECT_EQ(ds->State(), dsInsert);
    ds->Cancel();
    EXPECT_THROW(ds->Delete(), EDatabaseError);
}

// The untouched Append is cancelled, so one record remains. The modified Edit is posted and adds
// one change-log entry.
TEST_F(DataSetTest, CheckBrowseModePostsAModifiedRecordAndCancelsAnUntouchedInsert) {
    TClientDataSet* ds = MakePeople(*owner, {{1, "Ann", 10}});
    ds->Append();
    ds->CheckBrowseMode();
    EXPECT_EQ(ds->RecordCount(), 1);
    ds->Edit();
    ds->FieldByName("AMOUNT")->SetAsFloat(11);
    ds->CheckBrowseMode();
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName("AMOUNT")->AsFloat(), 11);
    EXPECT_EQ(ds->ChangeCount(), 1);
}

// A write while browsing raises before any read-only check. The read-only error names the field.
TEST_F(DataSetTest, WritesOutsideEditAndToReadOnlyFieldsRaise) {
    TClientDataSet* ds = MakePeople(*owner, {{1, "Ann", 10}});
    TField* name = ds->FieldByName("NAME");
    EXPECT_THROW(name->SetAsString("x"), EDatabaseError);
    ds->Edit();
    name->SetReadOnly(true);
    try {
        name->SetAsString("x");
        FAIL() << "read-only field written";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'NAME' cannot be modified");
    }
    name->SetReadOnly(false);
    name->SetAsString("x");
    EXPECT_EQ(name->AsString(), "x");
}

// FindField matches case-insensitively, so 'name' finds NAME. Where FieldByName raises, FindField
// returns null.
TEST_F(DataSetTest, FieldByNameNamesTheMissingField) {
    TClientDataSet* ds = MakePeople(*owner, {});
    EXPECT_EQ(ds->FindField("nope"), nullptr);
    EXPECT_EQ(ds->FindField("name"), ds->FieldByName("NAME"));
    try {
        ds->FieldByName("nope");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.Message().find("Field 'nope' not found"), std::string::npos);
    }
}

// A failed required check leaves the record in dsInsert, so NAME can still be filled and posted.
TEST_F(DataSetTest, RequiredFieldsMustHaveAValueOnPost) {
    TClientDataSet* ds = MakePeople(*owner, {});
    ds->FieldByName("NAME")->SetRequired(true);
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(1);
    try {
        ds->Post();
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'NAME' must have a value");
    }
    EXPECT_EQ(ds->State(), dsInsert);
}

// --- Field values ---

TEST_F(DataSetTest, FieldConversionsByType) {
    auto* ds = NewComponent<TClientDataSet>(*owner);
    ds->FieldDefs()->Add("S", ftString, 5);
    ds->FieldDefs()->Add("I", ftInteger);
    ds->FieldDefs()->Add("SI", ftSmallint);
    ds->FieldDefs()->Add("W", ftWord);
    ds->FieldDefs()->Add("L", ftLargeint);
    ds->FieldDefs()->Add("F", ftFloat);
    ds->FieldDefs()->Add("C", ftCurrency);
    ds->FieldDefs()->Add("B", ftBoolean);
    ds->FieldDefs()->Add("D", ftDate);
    ds->FieldDefs()->Add("DT", ftDateTime);
    ds->FieldDefs()->Add("M", ftMemo);
    ds->FieldDefs()->Add("FC", ftFixedChar, 4);
    ds->FieldDefs()->Add("WS", ftWideString, 3);
    ds->FieldDefs()->Add("BY", ftBytes, 3);
    ds->CreateDataSet();
    ds->Append();
    struct Case {
        const char* field;
        const char* written;
        const char* read;
        TVarType stored;
    };
    const Case cases[] = {
        {"S", "abcdefg", "abcde", varString},
        {"I", " 42 ", "42", varInteger},
        {"SI", "-7", "-7", varSmallint},
        {"W", "65535", "65535", varWord},
        {"L", "9000000000", "9000000000", varInt64},
        {"F", "1.25", "1.25", varDouble},
        {"C", "2.5", "2.5", varCurrency},
        {"B", "true", "True", varBoolean},
        {"D", "2024/02/29 13:00:00", "2024/02/29", varDate},
        {"DT", "2024/02/29 13:00:00", "2024/02/29 13:00:00", varDate},
        {"M", "long text", "long text", varString},
        {"FC", "ab", "ab  ", varString},
        {"WS", "abcd", "abc", varOleStr},
        {"BY", "x", std::string("x\0\0", 3).c_str(), varString},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        TField* f = ds->FieldByName(c.field);
        f->SetAsString(c.written);
        EXPECT_EQ(VarType(f->Value()), c.stored);
        // BY reads back as 3 bytes with embedded zeros, so it is compared as a full std::string
        // after the loop.
        if (std::string(c.field) != "BY") {
            EXPECT_EQ(f->AsString(), c.read);
        }
    }
    EXPECT_EQ(ds->FieldByName("BY")->AsString(), std::string("x\0\0", 3));
    EXPECT_EQ(ds->FieldByName("I")->AsFloat(), 42.0);
    EXPECT_EQ(ds->FieldByName("F")->AsInteger(), 1);
    EXPECT_TRUE(ds->FieldByName("B")->AsBoolean());

    // Text that does not parse raises EConvertError. An integer out of the field's range raises
    // EDatabaseError: 40000 is too large for the smallint, and -1 is too small for the word.
    EXPECT_THROW(ds->FieldByName("I")->SetAsString("4x"), EConvertError);
    EXPECT_THROW(ds->FieldByName("F")->SetAsString("abc"), EConvertError);
    EXPECT_THROW(ds->FieldByName("SI")->SetAsInteger(40000), EDatabaseError);
    EXPECT_THROW(ds->FieldByName("W")->SetAsInteger(-1), EDatabaseError);
    EXPECT_EQ(ds->FieldByName("I")->AsInteger(), 42); // a refused write keeps the value

    // A cleared field is null, reads as empty text and converts to 0.
    ds->FieldByName("I")->Clear();
    EXPECT_TRUE(ds->FieldByName("I")->IsNull());
    EXPECT_EQ(ds->FieldByName("I")->AsString(), "");
    EXPECT_EQ(ds->FieldByName("I")->AsInteger(), 0);
}

// Size counts bytes in the ANSI code page. Nine single bytes plus a double-byte character make 11
// bytes, so the character is dropped rather than split and nine bytes remain. Plain text keeps the
// full 10 bytes. DataSize reports 11 for a Size of 10.
TEST_F(DataSetTest, StringFieldsKeepAtMostSizeBytesWithoutSplittingACharacter) {
    auto* ds = NewComponent<TClientDataSet>(*owner);
    ds->FieldDefs()->Add("S", ftString, 10);
    ds->CreateDataSet();
    ds->Append();
    TField* s = ds->FieldByName("S");
    // Nine single bytes then a double-byte character: only nine bytes fit.
    AnsiString text = "123456789" + Utf8ToAnsi("中") + "x";
    s->SetAsString(text);
    EXPECT_EQ(s->AsString(), "123456789");
    s->SetAsString("1234567890x");
    EXPECT_EQ(s->AsString(), "1234567890");
    EXPECT_EQ(s->DataSize(), 11);
}

// DisplayText uses DisplayFormat and Text uses EditFormat. SetText accepts thousands separators,
// while SetAsString raises EConvertError on the same text. Once set, OnGetText supplies both
// texts, with its bool telling display from edit, and OnSetText replaces the plain assignment.
TEST_F(DataSetTest, TextAndDisplayTextFollowFormatsAndHandlers) {
    TClientDataSet* ds = MakePeople(*owner, {{1, "Ann", 1234.5}});
    auto* amount = static_cast<TFloatField*>(ds->FieldByName("AMOUNT"));
    amount->SetDisplayFormat("#,##0.00");
    amount->SetEditFormat("0.0");
    EXPECT_EQ(amount->DisplayText(), "1,234.50");
    EXPECT_EQ(amount->Text(), "1234.5");
    ds->Edit();
    amount->SetText("2,345.25"); // typed text may carry thousands separators
    EXPECT_EQ(amount->AsFloat(), 2345.25);
    EXPECT_THROW(amount->SetAsString("2,345.25"), EConvertError);

    struct Handlers : TComponent {
        using TComponent::TComponent;
        void GetText(TField* f, AnsiString& text, bool display) {
            text = (display ? "[" : "<") + f->AsString() + (display ? "]" : ">");
        }
        void SetText(TField* f, const AnsiString& text) { f->SetAsString("set:" + text); }
    };
    auto* h = NewComponent<Handlers>(*owner);
    TField* name = ds->FieldByName("NAME");
    name->OnGetText = {h, &Handlers::GetText};
    name->OnSetText = {h, &Handlers::SetText};
    EXPECT_EQ(name->DisplayText(), "[Ann]");
    EXPECT_EQ(name->Text(), "<Ann>");
    name->SetText("z");
    EXPECT_EQ(name->AsString(), "set:z");
}

// --- Validation ---

// Rules of a document: NAME's rule fills CODE and may refuse; CODE's rule pads
// its own field.
class TRules : public TComponent {
public:
    using TComponent::TComponent;
    std::vector<std::string> seen;
    bool refuse = false;
    // Writing 'ab' to NAME makes this rule write CODE, and CODE's rule then appends '!', which
    // leaves 'C-ab!'. With refuse set, the abort comes after that write.
    void NameValidate(TField* f) {
        seen.push_back("validate " + f->AsString());
        f->DataSet()->FieldByName("CODE")->SetAsString("C-" + f->AsString());
        if (refuse)
            Abort();
    }
    // A value that already ends in '!' is left as it is, so '!' is added only once.
    void CodeValidate(TField* f) {
        if (f->AsString().back() != '!')
            f->SetAsString(f->AsString() + "!");
    }
    void NameChange(TField* f) { seen.push_back("change " + f->AsString()); }
};

// OnValidate runs before OnChange and already sees the new value. A refusal restores NAME alone,
// so the rule's write to CODE stays.
TEST_F(DataSetTest, ValidationSeesTheNewValueAndARefusalRestoresOnlyItsField) {
    auto* ds = NewComponent<TClientDataSet>(*owner);
    ds->FieldDefs()->Add("NAME", ftString, 10);
    ds->FieldDefs()->Add("CODE", ftString, 10);
    ds->CreateDataSet();
    auto* rules = NewComponent<TRules>(*owner);
    TField* name = ds->FieldByName("NAME");
    TField* code = ds->FieldByName("CODE");
    name->OnValidate = {rules, &TRules::NameValidate};
    name->OnChange = {rules, &TRules::NameChange};
    code->OnValidate = {rules, &TRules::CodeValidate};

    ds->Append();
    name->SetAsString("ab");
    EXPECT_THAT(rules->seen, ElementsAre("validate ab", "change ab"));
    EXPECT_EQ(code->AsString(), "C-ab!"); // the code rule wrote its own field

    rules->seen.clear();
    rules->refuse = true;
    EXPECT_THROW(name->SetAsString("xyz"), EAbort);
    EXPECT_THAT(rules->seen, ElementsAre("validate xyz")); // no change event
    EXPECT_EQ(name->AsString(), "ab");                     // the refused field is restored
    EXPECT_EQ(code->AsString(), "C-xyz!");                 // the rule's other write stays
}

// --- Calculated and lookup fields ---

class TCalc : public TComponent {
public:
    using TComponent::TComponent;
    int calls = 0;
    // OnCalcFields runs with the dataset in dsCalcFields. It must write DOUBLE there, because
    // outside that state a browsing calculated field refuses writes.
    void Calc(TDataSet* ds) {
        ++calls;
        EXPECT_EQ(ds->State(), dsCalcFields);
        ds->FieldByName("DOUBLE")->SetAsFloat(ds->FieldByName("AMOUNT")->AsFloat() * 2);
    }
};

// The fields are created before CreateDataSet, so DefaultFields is false. WHO maps PERSON to ID in
// names and returns NAME. Record 1 holds PERSON 2 and AMOUNT 4, giving Bob and 8. Record 2 holds
// PERSON 1 and AMOUNT 1, giving Ann and 2.
TEST_F(DataSetTest, CalculatedAndLookupFieldsFollowTheRecord) {
    TClientDataSet* names = MakePeople(*owner, {{1, "Ann", 0}, {2, "Bob", 0}});
    auto* ds = NewComponent<TClientDataSet>(*owner);
    ds->FieldDefs()->Add("PERSON", ftInteger);
    ds->FieldDefs()->Add("AMOUNT", ftFloat);
    for (TFieldDef* def : {ds->FieldDefs()->Items(0), ds->FieldDefs()->Items(1)})
        def->CreateField(owner.get(), ds);
    auto* twice = NewComponent<TFloatField>(*owner);
    twice->SetFieldName("DOUBLE");
    twice->SetFieldKind(fkCalculated);
    twice->SetDataSet(ds);
    auto* who = NewComponent<TStringField>(*owner);
    who->SetFieldName("WHO");
    who->SetFieldKind(fkLookup);
    who->SetLookupDataSet(names);
    who->SetKeyFields("PERSON");
    who->SetLookupKeyFields("ID");
    who->SetLookupResultField("NAME");
    who->SetDataSet(ds);
    auto* calc = NewComponent<TCalc>(*owner);
    ds->OnCalcFields = {calc, &TCalc::Calc};
    ds->CreateDataSet();

    ds->Append();
    ds->FieldByName("PERSON")->SetAsInteger(2);
    ds->FieldByName("AMOUNT")->SetAsFloat(4);
    EXPECT_EQ(twice->AsFloat(), 8); // AutoCalcFields recomputes on every change
    EXPECT_EQ(who->AsString(), "Bob");
    ds->Post();
    ds->Append();
    ds->FieldByName("PERSON")->SetAsInteger(1);
    ds->FieldByName("AMOUNT")->SetAsFloat(1);
    ds->Post();
    ds->First();
    EXPECT_EQ(who->AsString(), "Bob");
    EXPECT_EQ(twice->AsFloat(), 8);
    ds->Next();
    EXPECT_EQ(who->AsString(), "Ann");
    EXPECT_EQ(twice->AsFloat(), 2);
    // The dataset is browsing here, so a write to the calculated field raises.
    EXPECT_THROW(twice->SetAsFloat(1), EDatabaseError);
    EXPECT_TRUE(ds->DefaultFields() == false);
}

// --- Scratch values of calculated fields ---

// NOTE takes scratch values (refusing "bad"); SHOUT is computed from NAME.
class TScratchRules : public TComponent {
public:
    using TComponent::TComponent;
    std::vector<std::string> seen;
    // Validate refuses the value 'bad' by aborting, so Change is never reached for it.
    void Validate(TField* f) {
        seen.push_back("validate " + f->AsString());
        if (f->AsString() == "bad")
            Abort();
    }
    void Change(TField* f) { seen.push_back("change " + f->AsString()); }
    void Calc(TDataSet* ds) {
        ds->FieldByName("SHOUT")->SetAsString(ds->FieldByName("NAME")->AsString() + "!");
    }
};

// NOTE and SHOUT are calculated fields, and WHO is a lookup with no lookup dataset set. The setup
// adds two rows and merges them, so no change is pending. Each test then starts on record 1.
class ScratchTest : public DataSetTest {
protected:
    TClientDataSet* ds = NewComponent<TClientDataSet>(*owner);
    TScratchRules* rules = NewComponent<TScratchRules>(*owner);
    TStringField* note = CalculatedField("NOTE");
    TStringField* shout = CalculatedField("SHOUT");
    TStringField* who = NewComponent<TStringField>(*owner); // a lookup without its dataset

    void SetUp() override {
        ds->FieldDefs()->Add("ID", ftInteger);
        ds->FieldDefs()->Add("NAME", ftString, 10);
        ds->FieldDefs()->Add("AMOUNT", ftFloat);
        for (int i = 0; i < 3; ++i)
            ds->FieldDefs()->Items(i)->CreateField(owner.get(), ds);
        note->SetDataSet(ds);
        shout->SetDataSet(ds);
        who->SetFieldName("WHO");
        who->SetFieldKind(fkLookup);
        who->SetDataSet(ds);
        note->OnValidate = {rules, &TScratchRules::Validate};
        note->OnChange = {rules, &TScratchRules::Change};
        ds->OnCalcFields = {rules, &TScratchRules::Calc};
        ds->CreateDataSet();
        for (auto [id, name] : {std::pair{1, "Ann"}, std::pair{2, "Bob"}}) {
            ds->Append();
            ds->FieldByName("ID")->SetAsInteger(id);
            ds->FieldByName("NAME")->SetAsString(name);
            ds->Post();
        }
        ds->MergeChangeLog();
        ds->First();
    }

    TStringField* CalculatedField(const char* name) {
        auto* f = NewComponent<TStringField>(*owner);
        f->SetFieldName(name);
        f->SetFieldKind(fkCalculated);
        return f;
    }
};

// A scratch write runs validate and change but leaves Modified false. A NAME change recalculates
// the record but keeps NOTE. Post clears NOTE. Delta and DataPacket carry only ID, NAME and
// AMOUNT, with 3 values in every row.
TEST_F(ScratchTest, ACalculatedFieldKeepsAWrittenValueWhileItsRecordIsEdited) {
    EXPECT_THROW(note->SetAsString("a"), EDatabaseError); // browsing

    ds->Edit();
    note->SetAsString("a");
    EXPECT_EQ(note->AsString(), "a");
    EXPECT_THAT(rules->seen, ElementsAre("validate a", "change a"));
    EXPECT_FALSE(ds->Modified()); // no data changed

    ds->FieldByName("NAME")->SetAsString("Amy"); // recalculates the record
    EXPECT_EQ(shout->AsString(), "Amy!");
    EXPECT_EQ(note->AsString(), "a");

    rules->seen.clear();
    EXPECT_THROW(note->SetAsString("bad"), EAbort);
    EXPECT_THAT(rules->seen, ElementsAre("validate bad")); // no change event
    EXPECT_EQ(note->AsString(), "a");

    ds->Post();
    EXPECT_TRUE(note->IsNull());
    EXPECT_EQ(shout->AsString(), "Amy!");

    const TDataPacket delta = ds->Delta();
    ASSERT_FALSE(delta.Rows.empty());
    for (const TDataPacket& packet : {delta, ds->DataPacket()}) {
        EXPECT_EQ(packet.Fields.size(), 3u);
        for (const TFieldDesc& d : packet.Fields)
            EXPECT_NE(d.Name, "NOTE");
        for (const TPacketRow& row : packet.Rows)
            EXPECT_EQ(row.Values.size(), 3u);
    }
}

TEST_F(ScratchTest, AScratchValueEndsWithTheEditOfItsRecord) {
    struct Case {
        const char* what;
        bool insert;
        void (*end)(TDataSet*);
    };
    const Case cases[] = {
        {"post", false, [](TDataSet* d) { d->Post(); }},
        {"cancel", false, [](TDataSet* d) { d->Cancel(); }},
        {"scroll", false, [](TDataSet* d) { d->Next(); }},
        {"insert, post", true, [](TDataSet* d) { d->Post(); }},
        {"insert, cancel", true, [](TDataSet* d) { d->Cancel(); }},
        {"insert, scroll", true, [](TDataSet* d) { d->First(); }},
    };
    // Ending the edit in any of these ways, after either Edit or Append, must drop the scratch
    // value. A fresh edit of record 1 must also start without it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ds->First();
        c.insert ? ds->Append() : ds->Edit();
        note->SetAsString("x");
        c.end(ds);
        EXPECT_TRUE(note->IsNull());
        ds->First();
        ds->Edit();
        EXPECT_TRUE(note->IsNull()); // the next edit starts without it
        ds->Cancel();
    }
}

// With two buffers, SetActiveRecord points the fields at another buffered record, as a grid
// drawing rows does. On record 1 (Bob), NOTE reads null and refuses writes. On record 0 the
// scratch value is back.
TEST_F(ScratchTest, OnlyTheEditedRecordReadsItsScratchValue) {
    TDataSource* source = NewComponent<TDataSource>(*owner);
    TDataLink link;
    source->SetDataSet(ds);
    link.SetDataSource(source);
    link.SetBufferCount(2);
    ds->FieldByName("NAME")->SetRequired(true);
    ds->Edit();
    note->SetAsString("x");
    link.SetActiveRecord(1); // a grid reading the other record
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Bob");
    EXPECT_TRUE(note->IsNull());
    EXPECT_THROW(note->SetAsString("y"), EDatabaseError);
    link.SetActiveRecord(0);
    EXPECT_EQ(note->AsString(), "x");

    // A refused post keeps the edit and its scratch values.
    ds->FieldByName("NAME")->Clear();
    EXPECT_THROW(ds->Post(), EDatabaseError);
    EXPECT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(note->AsString(), "x");
    ds->Cancel();
    link.SetDataSource(nullptr);
}

// Even while the record is edited, the lookup field raises on a write.
TEST_F(ScratchTest, ALookupFieldTakesNoWrites) {
    ds->Edit();
    EXPECT_THROW(who->SetAsString("x"), EDatabaseError);
}

// --- Errors of operations ---

class TErrorHandler : public TComponent {
public:
    using TComponent::TComponent;
    TDataAction action = daFail;
    int calls = 0;
    // With daRetry, the first call fills NAME so that the retried post passes the required check.
    // The chosen action goes back through a.
    void OnError(TDataSet* ds, EDatabaseError&, TDataAction& a) {
        ++calls;
        if (action == daRetry && calls == 1)
            ds->FieldByName("NAME")->SetAsString("filled");
        a = action;
    }
};

// Each Post runs with NAME empty and required, so it fails into the handler. daFail rethrows the
// EDatabaseError and daAbort raises EAbort, and both leave the insert pending. daRetry fills NAME
// and then posts.
TEST_F(DataSetTest, PostErrorsGoThroughOnPostError) {
    TClientDataSet* ds = MakePeople(*owner, {});
    ds->FieldByName("NAME")->SetRequired(true);
    auto* handler = NewComponent<TErrorHandler>(*owner);
    ds->OnPostError = {handler, &TErrorHandler::OnError};
    struct Case {
        TDataAction action;
        bool posted;
    };
    for (Case c : {Case{daFail, false}, Case{daAbort, false}, Case{daRetry, true}}) {
        SCOPED_TRACE(static_cast<int>(c.action));
        handler->action = c.action;
        handler->calls = 0;
        // A failed post keeps dsInsert, so a later case reuses the pending record instead of
        // appending another.
        if (ds->State() != dsInsert)
            ds->Append();
        if (c.action == daFail)
            EXPECT_THROW(ds->Post(), EDatabaseError);
        else if (c.action == daAbort)
            EXPECT_THROW(ds->Post(), EAbort);
        else
            ds->Post();
        EXPECT_EQ(ds->State() == dsBrowse, c.posted);
    }
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "filled");
}

// --- Bookmarks, locate, lookup ---

TEST_F(DataSetTest, BookmarksSurviveInsertsAndFailOnDeletedRecords) {
    // Bob starts as record 2. Inserting New before Ann moves him to record 3, yet the bookmark
    // still finds him. Once he is deleted the bookmark is invalid, GotoBookmark raises, and
    // FreeBookmark clears the handle.
    TClientDataSet* ds = MakePeople(*owner, {{1, "Ann", 10}, {2, "Bob", 20}, {3, "Cy", 30}});
    ds->Next();
    TBookmark bob = ds->GetBookmark();
    ds->First();
    ds->Insert();
    ds->FieldByName("NAME")->SetAsString("New");
    ds->Post();
    ds->GotoBookmark(bob);
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Bob");
    EXPECT_EQ(ds->RecNo(), 3);
    // The comma operator moves to the first record before the bookmark is taken.
    TBookmark first = (ds->First(), ds->GetBookmark());
    EXPECT_LT(ds->CompareBookmarks(first, bob), 0);
    EXPECT_GT(ds->CompareBookmarks(bob, first), 0);
    EXPECT_EQ(ds->CompareBookmarks(bob, bob), 0);
    ds->GotoBookmark(bob);
    ds->Delete();
    EXPECT_FALSE(ds->BookmarkValid(bob));
    EXPECT_THROW(ds->GotoBookmark(bob), EDatabaseError);
    ds->FreeBookmark(bob);
    EXPECT_FALSE(bob);
}

TEST_F(DataSetTest, LocateAndLookupMatchOneOrSeveralFields) {
    TClientDataSet* ds =
        MakePeople(*owner, {{1, "Ann", 10}, {2, "Annie", 20}, {3, "Bob", 20}, {4, "bob", 30}});
    struct Case {
        const char* fields;
        Variant key;
        TLocateOptions options;
        int recNo; // 0: not found
    };
    // Matching is exact and case-sensitive unless an option says otherwise. loPartialKey matches a
    // prefix and takes the first match: 'Ann' finds record 1 and 'Anni' finds record 2. ID accepts
    // '4' as text. Several fields are separated by ';' and their keys come as an array in the same
    // order.
    const Case cases[] = {
        {"NAME", Variant("Bob"), {}, 3},
        {"NAME", Variant("BOB"), {}, 0},
        {"NAME", Variant("BOB"), {loCaseInsensitive}, 3},
        {"NAME", Variant("Ann"), {loPartialKey}, 1},
        {"NAME", Variant("Anni"), {loPartialKey}, 2},
        {"ID", Variant(4), {}, 4},
        {"ID", Variant("4"), {}, 4},
        {"AMOUNT;NAME", VarArrayOf({Variant(20), Variant("bob")}), {loCaseInsensitive}, 3},
        {"AMOUNT;NAME", VarArrayOf({Variant(30), Variant("Ann")}), {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fields) + " " + VarToDebugString(c.key));
        ds->First();
        EXPECT_EQ(ds->Locate(c.fields, c.key, c.options), c.recNo != 0);
        // A miss leaves the cursor where First put it, on record 1.
        EXPECT_EQ(ds->RecNo(), c.recNo != 0 ? c.recNo : 1);
    }
    ds->First();
    // Lookup returns one value for one result field, an array for several, and Null when no record
    // matches. It does not move the cursor.
    EXPECT_EQ(VarToStr(ds->Lookup("ID", Variant(3), "NAME")), "Bob");
    Variant both = ds->Lookup("ID", Variant(2), "NAME;AMOUNT");
    EXPECT_EQ(VarToStr(both[0]), "Annie");
    EXPECT_EQ(VarToDouble(both[1]), 20);
    EXPECT_TRUE(VarIsNull(ds->Lookup("ID", Variant(9), "NAME")));
    EXPECT_EQ(ds->RecNo(), 1); // Lookup does not move
    EXPECT_THROW(ds->Locate("NOPE", Variant(1)), EDatabaseError);
}

TEST_F(DataSetTest, FieldValuesReadAndWriteSeveralFields) {
    TClientDataSet* ds = MakePeople(*owner, {{1, "Ann", 10}});
    // FieldValues takes names separated by ';' and returns an array in the same order.
    // SetFieldValues needs the record in edit.
    Variant v = ds->FieldValues("ID;NAME");
    EXPECT_EQ(VarToInt(v[0]), 1);
    EXPECT_EQ(VarToStr(v[1]), "Ann");
    ds->Edit();
    ds->SetFieldValues("NAME;AMOUNT", VarArrayOf({Variant("Zed"), Variant(5.5)}));
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Zed");
    EXPECT_EQ(ds->FieldByName("AMOUNT")->AsFloat(), 5.5);
}

// --- Published members ---

TEST_F(DataSetTest, EventsAndFieldPropertiesArePublished) {
    // Each listed event is published as a method property.
    TClientDataSet* ds = MakePeople(*owner, {});
    for (const char* name :
         {"BeforeOpen",    "AfterOpen",      "BeforeClose",     "AfterClose",  "BeforeInsert",
          "AfterInsert",   "BeforeEdit",     "AfterEdit",       "BeforePost",  "AfterPost",
          "BeforeCancel",  "AfterCancel",    "BeforeDelete",    "AfterDelete", "BeforeScroll",
          "AfterScroll",   "OnNewRecord",    "OnCalcFields",    "OnPostError", "OnEditError",
          "OnDeleteError", "OnFilterRecord", "OnReconcileError"})
        EXPECT_EQ(PropType(ds, name), tkMethod) << name;
    events->Attach(ds);
    {
        // Within its scope TEventsOff silences the named events. After the scope ends, First fires
        // both again.
        TEventsOff off(ds, {"AfterScroll", "BeforeScroll"});
        ds->First();
        EXPECT_TRUE(events->Take().empty());
    }
    ds->First();
    EXPECT_THAT(events->Take(), ElementsAre("BeforeScroll", "AfterScroll"));

    TField* name = ds->FieldByName("NAME");
    // Field properties can be read and written by name. The field classes are registered, so
    // FindClass returns them.
    SetStrProp(name, "DisplayLabel", "Name");
    EXPECT_EQ(name->DisplayLabel(), "Name");
    EXPECT_EQ(GetOrdProp(name, "Size"), 10);
    EXPECT_EQ(GetEnumProp(name, "DataType"), "ftString");
    EXPECT_EQ(FindClass("TStringField"), TStringField::StaticClass());
    EXPECT_EQ(FindClass("TDataSetField"), TDataSetField::StaticClass());
    EXPECT_EQ(PropType(name, "OnValidate"), tkMethod);
    EXPECT_EQ(PropType(name, "OnGetText"), tkMethod);
}

// A list that refuses one line, as a list with its own rules may.
class TRefusingList : public TStringList {
public:
    // Every line except NAME goes through to the base Add.
    int Add(const AnsiString& S) override {
        if (S == "NAME")
            throw EStringListError("refused");
        return TStringList::Add(S);
    }
};

// GetFieldNames raises at NAME, yet the list's update count must be back at 0 afterwards.
TEST_F(DataSetTest, FieldNamesIntoAListThatRefusesOneEndTheListsUpdate) {
    TClientDataSet* ds = MakePeople(*owner, {});
    TRefusingList names;
    EXPECT_THROW(ds->GetFieldNames(&names), EStringListError);
    EXPECT_EQ(names.UpdateCount(), 0);
}

} // namespace
