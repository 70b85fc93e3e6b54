// The line entry rules of the purchase-return module: item entry on both line types
// and both HandlersOn paths, the serial guard, shelf-life dates, warehouse and
// location, lot, the receipt and order pickups and the line scroll's states and hints.
// The module runs on a memory provider built from its own field objects and a
// scripted host that answers the lookups and server functions.
#include "platform/vcl/StdCtrls.h"
#include "purchase_return/Vorx52CD.h"
#include "services/LibStrs.h"
#include "services/LibVCLs.h"
#include "testing/product/DocumentFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using kv::AnsiString;
using kv::VarArrayOf;
using kv::Variant;

// The document form as the line rules read it: the shared flags, the line editors,
// the hint list and the payment button.
class TLineForm : public vorxtest::TDocumentOwner, public vorx::TVorx52FormFlags {
public:
    using TDocumentOwner::TDocumentOwner;
};

// The provider's structure of a dataset: its data fields, nested ones through Nested.
kv::TFieldDescs DescsOf(kv::TDataSet* DataSet, kv::TDataSet* Nested = nullptr,
                        kv::TDataSet* NestedNested = nullptr) {
    // Only data fields become descriptors, so calculated and lookup fields never reach the memory
    // provider. Any nested-dataset field takes Nested's structure, and NestedNested is passed one
    // level down, so two levels of nesting can be described.
    kv::TFieldDescs descs;
    for (kv::TField* f : DataSet->Fields()) {
        if (f->FieldKind() != kv::fkData)
            continue;
        kv::TFieldDesc d = vorxtest::Desc(f->FieldName().c_str(), f->DataType(), f->Size());
        // Every ftDataSet field of DataSet gets the same Nested structure; without Nested such a
        // field keeps an empty field list.
        if (f->DataType() == kv::ftDataSet && Nested)
            d.Fields = DescsOf(Nested, NestedNested);
        descs.push_back(d);
    }
    return descs;
}

// A lookup answer of `count` columns: column n is "n" unless given in `set`.
Variant Answer(int count, std::initializer_list<std::pair<int, const char*>> set) {
    // Each column starts as its own 1-based number in text, so Answer(3, {{2, "x"}}) gives "1",
    // "x", "3". An index in `set` outside 1..count is out of range for `values`.
    std::vector<Variant> values;
    for (int n = 1; n <= count; ++n)
        values.emplace_back(kv::IntToStr(n));
    for (const auto& [n, v] : set)
        values[n - 1] = Variant(v);
    // The array is zero-based, so 1-based column n lands at element n - 1.
    Variant a = kv::VarArrayCreate({0, count - 1});
    for (int i = 0; i < count; ++i)
        kv::VarArrayPut(a, values[i], i);
    return a;
}

// The item master's answer (check "03") of item ITEM1.
Variant ItemAnswer(std::initializer_list<std::pair<int, const char*>> set = {}) {
    // Columns the rules read get readable values. Column 59 "N" keeps the item unblocked, column
    // 35 "N" turns shelf life off, column 7 is the stock unit PCS, 69 the purchase unit BOX and 70
    // the pricing unit KG.
    Variant a =
        Answer(76, {{1, "Bolt"}, {2, "M6"},  {3, "N"},      {4, "0"},     {5, "0"},  {6, "Y"},
                    {7, "PCS"},  {8, "W01"}, {9, ""},       {14, "Main"}, {27, ""},  {28, "N"},
                    {35, "N"},   {37, "N"},  {38, "Maker"}, {39, "A-1"},  {59, "N"}, {69, "BOX"},
                    {70, "KG"},  {72, "1"},  {76, "N"}});
    // Overrides use the same 1-based numbering as Answer, so a test changes one column and keeps
    // the rest.
    for (const auto& [n, v] : set)
        kv::VarArrayPut(a, Variant(v), n - 1);
    return a;
}

class LineEntry : public vorxtest::MachineFixture {
protected:
    void SetUp() override {
        // The broker is fully configured before InitServices, and the ASSERT stops SetUp when the
        // services cannot start.
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        broker->ProgramID = "VORX52";
        broker->UserID = "DS";
        broker->CompanyID = "DEMO";
        broker->DBName = "DEMO";
        broker->Manager = host.Manager();
        ASSERT_TRUE(broker->InitServices());
        dm->Broker = broker;
        // Each message code is registered with text equal to its kind plus code, which is the
        // string Expect later queues, for example "E000001".
        for (const char* code : {"000001", "000005", "100018", "100036", "100061", "100066",
                                 "100287", "200875", "201015", "201075"})
            host.SetMessage("E", code, AnsiString("E") + code);
        for (const char* code : {"100007", "200385"})
            host.SetMessage("W", code, AnsiString("W") + code);
        // The hint memo, the field editors and the payment button must exist before any rule looks
        // them up by name.
        MakeFormParts();
        // The main dataset's structure nests the line dataset and, under it, the serial dataset,
        // so a serial row belongs to the current line.
        const kv::TFieldDescs descs = DescsOf(dm->cdsMain, dm->cdsBody1, dm->cdsFoot);
        kv::TPacketRow header;
        // One header row with one empty value per descriptor lets the main dataset open with
        // exactly one record.
        header.Values.resize(descs.size());
        provider =
            std::make_unique<kvtest::TMemoryProvider>("pvdMain", descs, kv::TPacketRows{header});
        dm->cdsMain->SetProvider(provider.get());
        dm->cdsMain->Open();
        // Nested datasets may already be open once the main dataset opens, so each is opened only
        // when inactive.
        for (kv::TDataSet* nested : std::initializer_list<kv::TDataSet*>{dm->cdsBody1, dm->cdsFoot})
            if (!nested->Active())
                nested->Open();
        dm->cdsMain->Edit();
        // Header values are written without rules, so no lookup is asked while the document is
        // being built.
        Head("TI001", "3501");
        Head("TI002", "20250415001");
        Head("TI004", "S001");
        Head("TI006", "RMB");
        Head("TI009", "1");
        Head("TI014", "20250415");
        Head("TI001C1", "N");
        form->EditState = 2;
        // Every test starts on one appended line of type "2", written without rules.
        dm->cdsBody1->Append();
        vorx::SetFieldValueNoValidate(L("TJC01"), "2", false);
        // Handlers are armed last, so none of the preceding writes fire line rules.
        form->HandlersOn = true;
    }

    void MakeFormParts() {
        auto* memo = kv::NewComponent<kv::TMemo>(*form);
        memo->SetName("MemoHint");
        // The scroll test expects hints joined from these lines with "->", so their order and text
        // must stay as they are.
        for (const char* hint : {"F2 item", "F3 supplier", "F4 receipt", "F11 attr", "F2 eng",
                                 "F2 unit", "F2 project"})
            memo->Lines()->Add(hint);
        for (const char* name : {"cboTJ004", "cboTJ007", "cboTJ012", "cboTJ029G", "cboTJ047G"})
            kv::NewComponent<kv::TEdit>(*form)->SetName(name);
        kv::NewComponent<kv::TButton>(*form)->SetName("btnMoney");
    }

    // Header fields are written without their rules.
    void Head(const char* name, const char* value) {
        // Header fields are written without their rules, so no lookup or message is triggered.
        vorx::SetFieldValueNoValidate(dm->cdsMain->FieldByName(name), value, false);
    }
    kv::TField* L(const char* name) const { return dm->cdsBody1->FieldByName(name); }
    AnsiString V(const char* name) const { return L(name)->AsString(); }
    // Set runs the field's rules, so it can ask the scripted host, show a message and throw
    // EAbort.
    void Set(const char* name, const char* value) { vorx::SetFieldValue(L(name), value, false); }
    void Settings(std::vector<std::pair<AnsiString, AnsiString>> pairs) {
        for (const auto& [n, v] : pairs)
            broker->SetSysParam(n, v);
    }
    kv::TControl* Part(const char* name) const {
        // The result is nullptr when no component has that name or the component is no control.
        return dynamic_cast<kv::TControl*>(form->FindComponent(name));
    }
    // A message of kind E or W with `code` expected next, answered with `result`.
    void Expect(const char* code, kv::TModalResult result = kv::mrOk) {
        // Answers are queued, so a test that expects two messages calls Expect twice in the order
        // they appear.
        dialogs.Answer(result, code);
    }
    void AddSerial(const char* serial) {
        // The serial row goes into the serial dataset nested under the current line, which is what
        // the serial guard and the lot recheck look for.
        dm->cdsFoot->Append();
        vorx::SetFieldValueNoValidate(dm->cdsFoot->FieldByName("MB004"), serial, false);
        dm->cdsFoot->Post();
    }
    void ScriptItem(const Variant& answer, const char* item = "ITEM1") {
        // The item check is keyed by the item code alone; the warehouse name check answers "Main"
        // for any parameters, which is why TJ011C1 reads "Main".
        host.OnCheckValue("INVMB", "03", VarArrayOf({item}), answer);
        host.OnCheckValue("CMSMC", "01", Variant(), VarArrayOf({"Main"}));
    }

    kvtest::DialogScript dialogs;
    kvtest::ScriptedHost host;
    // Declaration order matters: broker and dm are created with form as their owner, so form must
    // be initialized first.
    kv::Owned<TLineForm> form = kv::New<TLineForm>(nullptr);
    vorx::TBrokers* broker = kv::NewComponent<vorx::TBrokers>(*form);
    vorx::TdmVorx52* dm = kv::NewComponent<vorx::TdmVorx52>(*form);
    std::unique_ptr<kvtest::TMemoryProvider> provider;
};

// ---- Item entry ----

TEST_F(LineEntry, AFormalItemBringsItsFieldsOnBothPaths) {
    struct Case {
        bool handlersOn;
        const char*
            unit; // the editing path ends with the purchase unit, a pickup with the stock unit
    };
    // With handlers on the line ends with the purchase unit BOX (column 69), and with them off
    // with the stock unit PCS (column 7), while TJ049 keeps PCS on both paths.
    for (const Case c : {Case{true, "BOX"}, Case{false, "PCS"}}) {
        SCOPED_TRACE(c.handlersOn);
        ScriptItem(ItemAnswer());
        // The supplier's price of the item in its pricing unit; anything else asked is no number.
        host.OnCounter("PurUnitPrice", [](const Variant& p, const Variant&) {
            const bool asked = kv::VarToStr(p[1]) == "ITEM1" && kv::VarToStr(p[2]) == "KG";
            return asked ? Variant(12.5) : Variant("none");
        });
        form->HandlersOn = c.handlersOn;
        // A lot typed before the item is replaced by vorx::NoLot, and the lot description TJ044 is
        // cleared.
        vorx::SetFieldValueNoValidate(L("TJ012"), "LOT9", false);
        Set("TJ004", "ITEM1");
        EXPECT_EQ(V("TJ005"), "Bolt");
        EXPECT_EQ(V("TJ006"), "M6");
        EXPECT_EQ(V("TJ007"), c.unit);
        EXPECT_EQ(V("TJ049"), "PCS");
        EXPECT_EQ(V("TJ047"), "KG");
        EXPECT_EQ(V("TJ011"), "W01");
        EXPECT_EQ(V("TJ004C1"), "ITEM1");
        EXPECT_EQ(V("TJ004C2"), "Maker");
        EXPECT_EQ(L("TJ008")->AsFloat(), 12.5);
        EXPECT_EQ(V("TJ012"), vorx::NoLot);
        EXPECT_EQ(V("TJ044"), "");
        EXPECT_EQ(V("TJ004CC"), "ITEM1");
        // Cancelling and re-appending gives the next case a fresh line of type "2".
        dm->cdsBody1->Cancel();
        dm->cdsBody1->Append();
        vorx::SetFieldValueNoValidate(L("TJC01"), "2", false);
    }
}

TEST_F(LineEntry, APriceAnswerThatIsNoNumberLeavesTheUnitPrice) {
    ScriptItem(ItemAnswer());
    // The preset price must survive, because an answer that is no number leaves TJ008 alone.
    vorx::SetFieldValueNoValidate(L("TJ008"), "3.25", false);
    host.OnCounter("PurUnitPrice", Variant("n/a"));
    Set("TJ004", "ITEM1");
    EXPECT_EQ(L("TJ008")->AsFloat(), 3.25);
}

TEST_F(LineEntry, AnEngineeringItemOnATypeOneLine) {
    vorx::SetFieldValueNoValidate(L("TJC01"), "1", false);
    // A type-one line reads engineering items: BOMMI gives name, spec, unit and warehouse, and
    // check "14" prices by supplier, item, unit, currency and the header's TI009, answering 7.5 in
    // its second column.
    host.OnCheckValue("BOMMI", "01", VarArrayOf({"ENG-001"}),
                      VarArrayOf({"Frame", "F2", "SET", "W01"}))
        .OnCheckValue("C", "04", VarArrayOf({"ENG-001"}), VarArrayOf({"Frame", "W01", "W01"}))
        .OnCheckValue("C", "14", VarArrayOf({"S001", "ENG-001", "SET", "RMB", "1"}),
                      VarArrayOf({"ENG-001", 7.5}))
        .OnCheckValue("CMSMC", "01", Variant(), VarArrayOf({"Main"}));
    // An engineering item uses one unit for the line, pricing and stock units alike, here SET.
    Set("TJ004", "ENG-001");
    EXPECT_EQ(V("TJ005"), "Frame");
    EXPECT_EQ(V("TJ006"), "F2");
    EXPECT_EQ(V("TJ007"), "SET");
    EXPECT_EQ(V("TJ047"), "SET");
    EXPECT_EQ(V("TJ049"), "SET");
    EXPECT_EQ(V("TJ011"), "W01");
    EXPECT_EQ(L("TJ008")->AsFloat(), 7.5);
    EXPECT_EQ(V("TJ004CC"), "ENG-001");

    // NOPE has no scripted BOMMI answer, so the lookup finds nothing and E000001 aborts the entry.
    Expect("E000001");
    EXPECT_THROW(Set("TJ004", "NOPE"), kv::EAbort);
}

TEST_F(LineEntry, ItemRefusals) {
    // A blocked item is refused on both paths; an unknown one while the user edits.
    ScriptItem(ItemAnswer({{59, "Y"}}), "BLOCKED");
    for (bool on : {true, false}) {
        form->HandlersOn = on;
        // The blocked item is refused with E200875 whether handlers are on or off.
        Expect("E200875");
        EXPECT_THROW(Set("TJ004", "BLOCKED"), kv::EAbort);
    }
    form->HandlersOn = true;
    Expect("E000001");
    EXPECT_THROW(Set("TJ004", "NOPE"), kv::EAbort);
    // Done holds only when every queued answer was used, so each refusal showed exactly its one
    // message.
    EXPECT_TRUE(dialogs.Done());
}

TEST_F(LineEntry, TheSerialGuardKeepsTheAcceptedItemAndLineType) {
    ScriptItem(ItemAnswer());
    host.OnCounter("PurUnitPrice", Variant(1.0));
    Set("TJ004", "ITEM1");
    // Once the line holds a serial, the item and the line type can no longer change.
    AddSerial("SN-1");
    Expect("E201075");
    EXPECT_THROW(Set("TJ004", "ITEM2"), kv::EAbort);
    // The refused item is put back in the field and in its editor, and ItemChangeRefused records
    // the refusal.
    EXPECT_EQ(V("TJ004"), "ITEM1");
    EXPECT_TRUE(form->ItemChangeRefused);
    EXPECT_EQ(Part("cboTJ004")->Text(), "ITEM1");

    Expect("E201075");
    // The same guard covers the line type, so TJC01 stays "2" and the item stays ITEM1.
    EXPECT_THROW(Set("TJC01", "1"), kv::EAbort);
    EXPECT_EQ(V("TJ004"), "ITEM1");
    EXPECT_EQ(V("TJC01"), "2");
}

TEST_F(LineEntry, ShelfLifeDatesInDaysAndMonths) {
    struct Case {
        const char* unit;
        const char* expiry;
        const char* recheck;
    };
    // With unit "1" (days), the production date 20250415 plus column 4's 30 gives expiry 20250515
    // and plus column 5's 10 gives recheck 20250425; with unit "2" (months) the same counts give
    // 20271015 and 20260215.
    for (const Case c : {Case{"1", "20250515", "20250425"}, Case{"2", "20271015", "20260215"}}) {
        SCOPED_TRACE(c.unit);
        // Column 35 "Y" turns shelf-life management on.
        ScriptItem(ItemAnswer({{35, "Y"}, {4, "30"}, {5, "10"}, {72, c.unit}}));
        host.OnCounter("PurUnitPrice", Variant(1.0));
        Set("TJ004", "ITEM1");
        // The production date defaults to the header's document date TI014.
        EXPECT_EQ(V("TJ038"), "20250415");
        EXPECT_EQ(V("TJ042"), c.expiry);
        EXPECT_EQ(V("TJ043"), c.recheck);
        EXPECT_FALSE(L("TJ042")->ReadOnly());
        // A production date typed later moves both dates by the item's unit.
        Set("TJ038", "20250501");
        // The expected expiry is computed with the same step, "M" for unit "2" and "D" otherwise,
        // so 20250501 moves by 30 of the item's unit.
        EXPECT_EQ(V("TJ042"),
                  vorx::IncDate8("20250501", c.unit == AnsiString("2") ? "M" : "D", 30));
        dm->cdsBody1->Cancel();
        dm->cdsBody1->Append();
        vorx::SetFieldValueNoValidate(L("TJC01"), "2", false);
    }
    // Without shelf-life management the three dates are cleared and locked.
    ScriptItem(ItemAnswer());
    host.OnCounter("PurUnitPrice", Variant(1.0));
    // A stale expiry written without rules must be cleared once the item has no shelf life.
    vorx::SetFieldValueNoValidate(L("TJ042"), "20250101", false);
    Set("TJ004", "ITEM1");
    EXPECT_EQ(V("TJ042"), "");
    EXPECT_TRUE(L("TJ038")->ReadOnly());
    EXPECT_TRUE(L("TJ043")->ReadOnly());
}

TEST_F(LineEntry, WarehouseAndLocationUnderBothLocationSettings) {
    struct Case {
        const char* sys093;
        const char* warehouse;
        const char* location;
    };
    // W01 has the default location L01, W02 none; with locations off no location is asked.
    const Case cases[] = {{"N", "W01", "##########"},
                          {"Y", "W01", "L01"},
                          {"Y", "W02", "**********"},
                          {"", "W01", "L01"}};
    host.OnCheckValue("CMSMC", "01", Variant(), VarArrayOf({"Main"}))
        .OnCheckValue("INVMC", "01", VarArrayOf({"", "W01"}), Answer(13, {{13, "L01"}}))
        .OnCheckValue("CMSNI", "02", VarArrayOf({"W01", "L01"}), VarArrayOf({"Shelf"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(AnsiString(c.sys093) + c.warehouse);
        Settings({{"SYS093", c.sys093}});
        Set("TJ011", c.warehouse);
        EXPECT_EQ(V("TJ011C1"), "Main");
        EXPECT_EQ(V("TJ046"), c.location);
        // Clearing the warehouse between cases stops the previous location from carrying over.
        Set("TJ011", "");
    }
    // A location not kept in the warehouse is refused; "no location" is never asked.
    Set("TJ011", "W02");
    // Calls are cleared so the count below covers only the location entry.
    host.ClearCalls();
    Set("TJ046", "**********");
    // The no-location value is accepted without any lookup.
    EXPECT_EQ(host.CallCount("CheckValue"), 0);
    Expect("E000001");
    // CMSNI knows only W01/L01, so L99 is refused with E000001.
    EXPECT_THROW(Set("TJ046", "L99"), kv::EAbort);
}

TEST_F(LineEntry, LotDescriptionAndTheSerialRecheck) {
    // The lot description comes from column 7 of the INVME answer.
    host.OnCheckValue("INVME", "01", VarArrayOf({"", "LOT1"}), Answer(7, {{7, "First lot"}}));
    Set("TJ012", "LOT1");
    EXPECT_EQ(V("TJ044"), "First lot");
    // OLDTJ012 keeps the last accepted lot, which is the value a refused lot returns to.
    EXPECT_EQ(V("OLDTJ012"), "LOT1");
    // Changing an accepted lot asks W100007, and answering Cancel aborts the change.
    Expect("W100007", kv::mrCancel);
    EXPECT_THROW(Set("TJ012", "LOT2"), kv::EAbort);

    // A serial number held under another lot refuses the lot and puts the last one back.
    AddSerial("SN-1");
    // PSMMA check "05" reports SN-1 held under LOT1 in its first column, so any other lot on this
    // line clashes with the serial.
    host.OnCheckValue("PSMMA", "05", VarArrayOf({"SN-1", ""}), VarArrayOf({"LOT1", "x"}));
    Expect("E201015");
    EXPECT_THROW(Set("TJ012", "LOT3"), kv::EAbort);
    // The refused lot is put back in the field and in its editor.
    EXPECT_EQ(V("TJ012"), "LOT1");
    EXPECT_EQ(Part("cboTJ012")->Text(), "LOT1");
}

TEST_F(LineEntry, LotStatesFollowLotManagementAndTheLayout) {
    struct Case {
        const char* kind;
        bool lotLocked;
        bool noteLocked;
        bool layoutLot;
    };
    // Lot kinds "Y" and "T" leave lot and note editable, "N" and empty lock both, and "W" with the
    // layout locking the lot locks only the lot.
    for (const Case c : {Case{"Y", false, false, false}, Case{"T", false, false, false},
                         Case{"N", true, true, false}, Case{"", true, true, false},
                         Case{"W", true, false, true}}) {
        SCOPED_TRACE(c.kind);
        form->LotReadOnlyInLayout = c.layoutLot;
        Set("MB022C", c.kind);
        EXPECT_EQ(L("TJ012")->ReadOnly(), c.lotLocked);
        EXPECT_EQ(L("TJ044")->ReadOnly(), c.noteLocked);
    }
}

// ---- Receipt pickup ----

// A receipt line of the formal item ITEM1 as checks "18" and "19" answer it; column n
// is "n" where no field needs a value of its own.
Variant ReceiptAnswer(const char* date) {
    // Column 15 is the receipt date; columns left at their default text, such as 35 or 36, show by
    // their value which column each map copied into the line.
    return Answer(40, {{1, "ITEM1"}, {2, "Bolt (receipt)"},
                       {5, "PCS"},   {6, ""},
                       {9, "W01"},   {10, "********************"},
                       {11, ""},     {12, ""},
                       {13, ""},     {14, "6"},
                       {15, date},   {17, "N"},
                       {20, "Main"}, {21, "ITEM1"},
                       {22, "Y"},    {23, ""},
                       {24, ""},     {26, "0"},
                       {27, ""},     {28, ""},
                       {29, ""},     {31, "0"},
                       {32, "0"},    {33, "0.05"},
                       {39, "2"},    {40, "0"}});
}

class ReceiptPickup : public LineEntry {
protected:
    void SetUp() override {
        LineEntry::SetUp();
        // TI008 "2" is the header value that reaches the receipt check as its fourth parameter.
        Head("TI008", "2");
        ScriptItem(ItemAnswer());
        // The location name answers "Shelf" for any parameters.
        host.OnCheckValue("CMSNI", "02", Variant(), VarArrayOf({"Shelf"}));
    }
    // The receipt 3401-20250401001 line 0001 answered by `check`.
    void ScriptReceipt(const char* check, const Variant& answer) {
        // The parameters are supplier, currency, return date, TI008, TI009, receipt type, number,
        // line and an empty last value, so they must match the header set up above.
        host.OnCheckValue(
            "PURTH", check,
            VarArrayOf({"S001", "RMB", "20250415", "2", "1", "3401", "20250401001", "0001", ""}),
            answer);
    }
    void Pick() {
        // The receipt is looked up once type, number and line are all given, so the line number is
        // set last.
        Set("TJ013", "3401");
        Set("TJ014", "20250401001");
        Set("TJ015", "0001");
    }
};

TEST_F(ReceiptPickup, TheLineTakesTheReceiptLineByEitherColumnMap) {
    struct Case {
        const char* flow;
        const char* check;
        const char* pricingUnit;
        double pricingQty;
        const char* location; // a receipt under a flow leaves the location alone
    };
    // Without a flow (TI035 empty) check "18" is used, and pricing unit and quantity come from
    // columns 35 and 36 and the location from 34; with a flow check "19" is used, they come from
    // 38 and 34, and the location stays empty.
    for (const Case c : {Case{"", "18", "35", 36, "34"}, Case{"01", "19", "38", 34, ""}}) {
        SCOPED_TRACE(c.check);
        Head("TI035", c.flow);
        ScriptReceipt(c.check, ReceiptAnswer("20250401"));
        Pick();
        EXPECT_EQ(V("TJ004"), "ITEM1");
        EXPECT_EQ(V("TJ005"), "Bolt (receipt)");
        EXPECT_EQ(V("TJ007"), "PCS");
        EXPECT_EQ(V("TJ011"), "W01");
        EXPECT_EQ(V("TJ047"), c.pricingUnit);
        EXPECT_EQ(L("TJ048")->AsFloat(), c.pricingQty);
        EXPECT_EQ(V("TJ046"), c.location);
        // Price 7, amount 8 and quantity 6 are the receipt's own columns; quantity 6 also lands in
        // TJ009C.
        EXPECT_EQ(L("TJ008")->AsFloat(), 7);
        EXPECT_EQ(L("TJ010")->AsFloat(), 8);
        EXPECT_EQ(L("TJ009")->AsFloat(), 6);
        EXPECT_EQ(L("TJ009C")->AsFloat(), 6);
        EXPECT_EQ(L("TJ041")->AsFloat(), 0.05);
        EXPECT_EQ(V("TH014C"), "20250401");
        // The pickup ends with handlers armed again and the line number field's mark back at zero.
        EXPECT_TRUE(form->HandlersOn);
        EXPECT_EQ(L("TJ015")->Tag(), 0);
        dm->cdsBody1->Cancel();
        dm->cdsBody1->Append();
        vorx::SetFieldValueNoValidate(L("TJC01"), "2", false);
    }
}

TEST_F(ReceiptPickup, RefusalsArmTheHandlersAndDropTheMark) {
    struct Case {
        Variant answer;
        const char* code;
    };
    // A receipt dated after the return, and no receipt line at all.
    for (const Case& c : {Case{Variant(), "E100061"}, Case{ReceiptAnswer("20250420"), "E100287"}}) {
        SCOPED_TRACE(c.code);
        if (!kv::VarIsEmptyOrNull(c.answer))
            ScriptReceipt("18", c.answer);
        Expect(c.code);
        EXPECT_THROW(Pick(), kv::EAbort);
        // A refused pickup still re-arms the handlers and drops the mark on TJ015.
        EXPECT_TRUE(form->HandlersOn);
        EXPECT_EQ(L("TJ015")->Tag(), 0);
    }
    EXPECT_TRUE(dialogs.Done());
}

// ---- Order pickup ----

class OrderPickup : public LineEntry {
protected:
    void SetUp() override {
        LineEntry::SetUp();
        ScriptItem(ItemAnswer());
        // Check "18" names ITEM1 for any order line, and QtyAdd adds its second and third
        // parameters, counting text that is no number as zero.
        host.OnCheckValue("PURTD", "18", Variant(), VarArrayOf({"ITEM1"}))
            .OnCounter("QtyAdd", [](const Variant& p, const Variant&) {
                double a = 0, b = 0;
                kv::TryStrToFloat(kv::VarToStr(p[1]), a);
                kv::TryStrToFloat(kv::VarToStr(p[2]), b);
                return Variant(a + b);
            });
    }
    void ScriptOrder(const char* qty, const char* ordered, const char* pricing) {
        // The parameters are order type, number and line, then supplier, currency, TI009 and an
        // empty value; column 5 is the quantity, 6 the ordered quantity and 39 the pricing
        // quantity.
        host.OnCheckValue(
            "PURTD", "19", VarArrayOf({"3301", "20250301001", "0001", "S001", "RMB", "1", ""}),
            Answer(40, {{1, "ITEM1"}, {2, "Bolt (order)"}, {3, "M6"},  {4, "W01"}, {5, qty},
                        {6, ordered}, {7, "PCS"},          {8, "2.5"}, {11, "N"},  {14, ""},
                        {22, ""},     {23, "ITEM1"},       {27, ""},   {31, "0"},  {32, "0"},
                        {33, "0"},    {36, "PCS"},         {37, "2"},  {38, "KG"}, {39, pricing},
                        {40, "0"}}));
    }
    void Pick() {
        // The order is looked up once type, number and line are given, so the line number is set
        // last.
        Set("TJ016", "3301");
        Set("TJ017", "20250301001");
        Set("TJ018", "0001");
    }
};

TEST_F(OrderPickup, ThePricingQuantityFollowsUnitModeAndPricingUnits) {
    struct Case {
        const char* sys024;
        const char* sys070;
        const char* ordered;
        double pricingQty;
    };
    // Quantity 10 of an order line of 4 with pricing quantity 2.
    const Case cases[] = {{"3", "Y", "4", 5}, {"1", "Y", "4", 5},  {"1", "Y", "0", 0},
                          {"3", "Y", "", 0},  {"2", "Y", "4", 10}, {"1", "N", "4", 10}};
    host.OnCheckValue("CMSMC", "01", Variant(), VarArrayOf({"Main"}));
    for (const Case& c : cases) {
        SCOPED_TRACE(AnsiString(c.sys024) + c.sys070 + c.ordered);
        // SYS093 "N" turns locations off, which is why every case expects "##########".
        Settings({{"SYS024", c.sys024}, {"SYS070", c.sys070}, {"SYS093", "N"}});
        ScriptOrder("10", c.ordered, "2");
        Pick();
        EXPECT_EQ(L("TJ048")->AsFloat(), c.pricingQty);
        EXPECT_EQ(L("TJ009")->AsFloat(), 10);
        EXPECT_EQ(L("TJ022")->AsFloat(), 10);
        EXPECT_EQ(V("TJ004"), "ITEM1");
        EXPECT_EQ(V("TJ005"), "Bolt (order)");
        EXPECT_EQ(V("TJ011"), "W01");
        EXPECT_EQ(V("TJ011C1"), "Main");
        EXPECT_EQ(V("TJ046"), "##########");
        EXPECT_EQ(V("TJ047"), "KG");
        EXPECT_EQ(L("TJ008")->AsFloat(), 2.5);
        EXPECT_TRUE(form->HandlersOn);
        // Each case starts from a fresh line so the previous pickup does not remain.
        dm->cdsBody1->Cancel();
        dm->cdsBody1->Append();
        vorx::SetFieldValueNoValidate(L("TJC01"), "2", false);
    }
}

TEST_F(OrderPickup, RefusalsLeaveTheHandlersArmed) {
    // No order line; a receipt line of another order.
    Expect("E100036");
    EXPECT_THROW(Pick(), kv::EAbort);
    EXPECT_TRUE(form->HandlersOn);

    ScriptOrder("10", "4", "2");
    // The receipt reference is written without rules, so only the order line entry below runs its
    // check against it.
    for (auto [f, v] : {std::pair{"TJ013", "3401"},
                        {"TJ014", "20250401001"},
                        {"TJ015", "0001"},
                        {"TJ016", "3301"},
                        {"TJ017", "20250301001"}})
        vorx::SetFieldValueNoValidate(L(f), v, false);
    // The receipt line belongs to another order, so E100066 is shown and the handlers stay armed.
    Expect("E100066");
    EXPECT_THROW(Set("TJ018", "0001"), kv::EAbort);
    EXPECT_TRUE(form->HandlersOn);
}

TEST_F(OrderPickup, AnOrderLineOfAnotherItem) {
    // Refused when the document type checks the order, else a warning that drops the reference.
    host.OnCheckValue("PURTD", "18", Variant(), VarArrayOf({"OTHER"}));
    host.OnCounter("PurUnitPrice", Variant(1.0));
    for (const char* c1 : {"Y", "N"}) {
        SCOPED_TRACE(c1);
        Head("TI001C1", c1);
        for (const char* f : {"TJ016", "TJ017", "TJ018"})
            vorx::SetFieldValueNoValidate(L(f), "1", false);
        // TI001C1 "Y" refuses the item with E100018; "N" shows W200385 and keeps the item.
        Expect(c1 == AnsiString("Y") ? "E100018" : "W200385");
        if (c1 == AnsiString("Y")) {
            EXPECT_THROW(Set("TJ004", "ITEM1"), kv::EAbort);
        } else {
            Set("TJ004", "ITEM1");
            // After the warning the order reference is cleared from the line.
            EXPECT_EQ(V("TJ016"), "");
            EXPECT_EQ(V("TJ018"), "");
        }
    }
}

// ---- Line scroll ----

TEST_F(LineEntry, TheLineScrollDecidesStatesAndHintsByLineType) {
    struct Case {
        const char* type;
        const char* sys024;
        const char* shelfLife;
        bool unitLocked;
        bool datesLocked;
        const char* itemHint;
        const char* unitHint;
    };
    // A type-"2" line keeps units editable and locks its dates only without shelf life (TJ004C5);
    // a type-"1" line locks unit, TJ023, lot and dates and shows only the engineering and receipt
    // hints, with an empty unit hint.
    const Case cases[] = {
        {"2", "2", "Y", false, false, "F2 item->F3 supplier->F4 receipt->F11 attr", "F2 unit"},
        {"2", "1", "N", false, true, "F2 item->F3 supplier->F4 receipt->F11 attr", "F2 unit"},
        {"1", "1", "Y", true, true, "F2 eng->F4 receipt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Settings({{"SYS024", c.sys024}});
        for (auto [f, v] : {std::pair{"TJC01", c.type},
                            {"TJ004C1", "ITEM1"},
                            {"TJ004C5", c.shelfLife},
                            {"MB022C", "N"}})
            vorx::SetFieldValueNoValidate(L(f), v, false);
        // The scroll handler is called directly, so the states come from the fields written just
        // above.
        dm->cdsBody1AfterScroll(dm->cdsBody1);
        EXPECT_EQ(L("TJ007")->ReadOnly(), c.unitLocked);
        EXPECT_EQ(L("TJ023")->ReadOnly(), c.unitLocked);
        // MB022C "N" would lock the lot anyway; only the type-"1" case shows whether the line type
        // also controls it.
        EXPECT_EQ(L("TJ012")->ReadOnly(), c.unitLocked); // the line type overrides lot management
        EXPECT_EQ(L("TJ038")->ReadOnly(), c.datesLocked);
        EXPECT_EQ(Part("cboTJ004")->Hint(), c.itemHint);
        EXPECT_EQ(Part("cboTJ007")->Hint(), c.unitHint);
    }
}

TEST_F(LineEntry, ThePaymentButtonOnlyForAConfirmedLineWhileBrowsing) {
    struct Case {
        std::uint8_t editState;
        const char* confirmed;
        const char* nature;
        bool enabled;
    };
    // The button is enabled only while browsing (EditState 0), for a confirmed line (TJ020 "Y")
    // under nature "28"; each other case changes one of the three.
    for (const Case c : {Case{0, "Y", "28", true}, Case{1, "Y", "28", false},
                         Case{0, "N", "28", false}, Case{0, "Y", "29", false}}) {
        SCOPED_TRACE(testing::Message() << int(c.editState) << c.confirmed << c.nature);
        // The button starts enabled, so a false result shows that the scroll disabled it.
        Part("btnMoney")->SetEnabled(true);
        form->EditState = c.editState;
        Head("TI001C2", c.nature);
        vorx::SetFieldValueNoValidate(L("TJ001"), "3501", false);
        vorx::SetFieldValueNoValidate(L("TJ020"), c.confirmed, false);
        dm->cdsBody1AfterScroll(dm->cdsBody1);
        EXPECT_EQ(Part("btnMoney")->Enabled(), c.enabled);
    }
}

} // namespace
