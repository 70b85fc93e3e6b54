/*
 * Exercises a module that pairs a header data set (cdsMain) with its lines (cdsBody1). Each test
 * reopens the module on header table PURTI and line table PURTJ, with keys read from server text,
 * then drives it through the fixture's shorthands. The tests cover numbering and key copying on
 * new lines, putting header keys onto the lines of a new header, rounded and filtered totals and
 * their upkeep on each post, status bar counts, sorting by title clicks, base-data limits asked of
 * a fake server, and reporting of refused lines. Module subclasses override the total hooks to
 * steer or count what the totals see.
 */
#include "testing/product/DocumentFixture.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

#include <random>

using namespace kv;

using namespace vorx;
using namespace vorxtest;
using ::testing::HasSubstr;

namespace {

// Reopens the module before each test so that every test starts from the two lines of one header.
template <class TModule> class DoubleFixture : public DocumentFixture<TModule> {
protected:
    void SetUp() override {
        DocumentFixture<TModule>::SetUp();
        // The header is closed before the settings are replaced, so OpenData opens it again under
        // the new table and key text.
        this->dm->cdsMain->Close();
        // The space inside the line keys is kept as written, as the first test shows by comparing
        // the key list verbatim.
        this->broker->ServerData->SetText("M11_TABLE=PURTI\r\nM11_KEY=TI001,TI002\r\n"
                                          "D11_TABLE=PURTJ\r\nD11_KEY=TJ001,TJ002 ,TJ003\r\n");
        // An assertion in SetUp stops the test before its body runs when the reopen fails.
        ASSERT_TRUE(this->dm->OpenData());
    }
    kv::TClientDataSet* Lines() const { return this->dm->cdsBody1; }
    kv::TField* L(const char* name) const { return Lines()->FieldByName(name); }
};

using DoubleModuleTest = DoubleFixture<TdmDouble>;

// The last line key, TJ003, becomes the line number field. The clone follows the lines' two
// records. With auto numbering on, the reported field joins the last header key and the second
// line key with a comma.
TEST_F(DoubleModuleTest, OpeningBindsTheLinesTheirKeysAndTheClone) {
    EXPECT_EQ(dm->BodyKeyFields, "TJ001,TJ002 ,TJ003");
    EXPECT_EQ(dm->LineNoField, "TJ003");
    EXPECT_EQ(Lines()->RecordCount(), 2);
    EXPECT_TRUE(dm->BodyClone->Active());
    EXPECT_EQ(dm->BodyClone->RecordCount(), 2);
    AnsiString name;
    dm->SetAutoNumber(true);
    dm->GetAutoNumberField(name);
    EXPECT_EQ(name, "TI002,TJ002");
}

TEST_F(DoubleModuleTest, ANewLineWhileTheHeaderBrowsesIsCancelled) {
    // Adding a line puts the header into edit first, so only a caller that bypasses
    // the lines' insert meets a browsing header.
    ASSERT_EQ(dm->cdsMain->State(), kv::dsBrowse);
    // The handler is called directly while the header browses, so the abort comes from the handler
    // itself.
    EXPECT_THROW(dm->cdsBody1NewRecord(Lines()), kv::EAbort);
    // After the abort, the current line still shows the first line's number.
    EXPECT_EQ(L("TJ003")->AsString(), "0001");
}

// The existing lines are numbered 0001 and 0003, so the new number is the highest plus one, padded
// to four digits as 0004, not the count plus one. TJ011 takes header value S001 through the copy
// list "TI004->TJ011".
TEST_F(DoubleModuleTest, ANewLineTakesTheHeadKeysTheNextNumberAndCarriedValues) {
    form->BodyCarryOver = "TJ009";
    dm->HeadToBodyCopyList = "TI004->TJ011";
    dm->cdsMain->Edit();
    Lines()->Append();
    EXPECT_EQ(L("TJ001")->AsString(), "3501");
    EXPECT_EQ(L("TJ002")->AsString(), "20250415001");
    EXPECT_EQ(L("TJ003")->AsString(), "0004");
    EXPECT_EQ(L("TJ009")->AsFloat(), 3); // from the last line
    EXPECT_EQ(L("TJ010")->AsFloat(), 0); // null numbers become 0
    EXPECT_EQ(L("TJ011")->AsString(), "S001");
    EXPECT_EQ(L("FLAG")->AsString(), "-1");
}

// Raising the last number to 9999 makes the next one 10000. Five digits do not fit the
// four-character field, so Append throws, and the lines fall back to browse with still two
// records.
TEST_F(DoubleModuleTest, ALineNumberWiderThanItsFieldAddsNoLine) {
    dm->cdsMain->Edit();
    Lines()->Last();
    Lines()->Edit();
    L("TJ003")->SetAsString("9999");
    Lines()->Post();
    EXPECT_THROW(Lines()->Append(), kv::EConvertError);
    EXPECT_EQ(Lines()->State(), kv::dsBrowse);
    EXPECT_EQ(Lines()->RecordCount(), 2);
}

// With EditState 2 and an appended header, new lines get a placeholder key before the header has
// real keys. PropagateHeadKeys later overwrites that placeholder on every line.
TEST_F(DoubleModuleTest, LinesOfANewHeaderGetTheHeadKeysBeforeTheSave) {
    form->EditState = 2;
    dm->cdsMain->Append();
    for (const char* item : {"A", "B"}) {
        Lines()->Append();
        L("TJ011")->SetAsString(item);
        Lines()->Post();
    }
    Lines()->First();
    // The placeholder, cut to each field's size.
    EXPECT_EQ(L("TJ001")->AsString(), "~~~~");
    EXPECT_EQ(L("TJ002")->AsString(), AnsiString(PlaceholderKey).substr(0, 11));
    EXPECT_EQ(L("TJ003")->AsString(), "0001");
    H("TI001")->SetAsString("3502");
    H("TI002")->SetAsString("20250501001");
    // The order is set before the call so that the check afterwards shows it put back.
    Lines()->SetIndexFieldNames("TJ003");
    dm->PropagateHeadKeys();
    EXPECT_EQ(Lines()->IndexFieldNames(), "TJ003");
    for (Lines()->First(); !Lines()->Eof(); Lines()->Next()) {
        EXPECT_EQ(L("TJ001")->AsString(), "3502");
        EXPECT_EQ(L("TJ002")->AsString(), "20250501001");
    }
}

// When one line refuses the copied keys, PropagateHeadKeys raises. The header stays in insert, the
// lines return to browse, and the refused line stays current with its placeholder key.
TEST_F(DoubleModuleTest, ALineThatDoesNotTakeTheHeadKeysStopsTheSaveOnIt) {
    form->EditState = 2;
    dm->cdsMain->Append();
    for (int i = 0; i < 2; ++i) {
        Lines()->Append();
        L("TJ011")->SetAsString("A");
        Lines()->Post();
    }
    // The second line loses a value that becomes required.
    Lines()->Edit();
    L("TJ011")->Clear();
    Lines()->Post();
    // Making the field required only after the post lets the line be stored empty, so the refusal
    // comes from the post done during propagation.
    L("TJ011")->SetRequired(true);
    H("TI001")->SetAsString("3502");
    H("TI002")->SetAsString("20250501001");
    EXPECT_THROW(dm->PropagateHeadKeys(), kv::Exception);
    EXPECT_EQ(dm->cdsMain->State(), kv::dsInsert);
    EXPECT_EQ(Lines()->State(), kv::dsBrowse);
    EXPECT_EQ(L("TJ003")->AsString(), "0002"); // the refused line is current
    EXPECT_EQ(L("TJ001")->AsString(), "~~~~");
}

TEST_F(DoubleModuleTest, TotalsAddLinesRoundedEachAndWriteOnlyADifferentHeadValue) {
    // With 2 decimals each line is rounded before adding, while -1 adds the raw values, giving
    // 3.009.
    EXPECT_DOUBLE_EQ(dm->SumBodyField("TJ010", 2, ""), 3.01); // 1.01 + 2.00
    EXPECT_DOUBLE_EQ(dm->SumBodyField("TJ010", -1, ""), 3.009);
    EXPECT_DOUBLE_EQ(dm->SumBodyField("TJ010", 2, "TJ003=0003"), 2.0);
    // A filter on a field the lines lack filters nothing, so all lines count.
    EXPECT_DOUBLE_EQ(dm->SumBodyField("TJ010", 2, "NOPE=1"), 3.01);
    // An unknown summed field gives 0 rather than an error.
    EXPECT_EQ(dm->SumBodyField("NOPE", 2, ""), 0);

    // The call returns true even though a browsing header is left unwritten.
    EXPECT_TRUE(dm->SetHeadTotal(H("TI010"), "TJ010", 2, "")); // browsing: not written
    EXPECT_EQ(H("TI010")->AsFloat(), 0);
    dm->cdsMain->Edit();
    EXPECT_TRUE(dm->SetHeadTotal(H("TI010"), "TJ010", 2, ""));
    EXPECT_DOUBLE_EQ(H("TI010")->AsFloat(), 3.01);
    // The head value now differs from the total only below the second decimal, so SetHeadTotals
    // treats it as equal and leaves it as is.
    H("TI010")->SetAsFloat(3.01 + 1e-12);
    dm->SetHeadTotals({H("TI010")}, {"TJ010"}, {2}, {""});
    EXPECT_EQ(H("TI010")->AsFloat(), 3.01 + 1e-12);
    dm->SetHeadTotals({H("TI010")}, {"TJ009"}, {0}, {"TJ003=0001"});
    EXPECT_EQ(H("TI010")->AsFloat(), 2);
}

// A module whose totals skip line 0001 and count 10 for every other line.
class TdmFlagged : public TdmDouble {
public:
    using TdmDouble::TdmDouble;
    int FilterTotalValue(const AnsiString&, const AnsiString&, double& Value) override {
        Value = 10;
        return cdsBody1->FieldByName("TJ003")->AsString() == "0001" ? 1 : 2;
    }
    void InitTotalFlags(const std::vector<AnsiString>& FieldNames, TDynamicDoubleArray& Values,
                        TDynamicRecSumArray& Flags, const std::vector<AnsiString>&) override {
        const bool first = cdsBody1->FieldByName("TJ003")->AsString() == "0001";
        // Every field gets the same flag per line, mirroring FilterTotalValue for the multi-field
        // path.
        Flags.assign(FieldNames.size(), first ? 1 : 2);
        Values.assign(FieldNames.size(), 10);
    }
};

using FlaggedTotalsTest = DoubleFixture<TdmFlagged>;

TEST_F(FlaggedTotalsTest, TheModulesFlagsSkipOrReplaceLineValues) {
    EXPECT_EQ(dm->SumBodyField("TJ010", 2, ""), 10);
    TDynamicDoubleArray sums;
    dm->SumBodyFields({"TJ009", "TJ010"}, sums, {"", ""}, {0, 2});
    EXPECT_EQ(sums, (TDynamicDoubleArray{10, 10}));
}

// TExactSum keeps the running sum exactly and rounds only when Value is read. Subtract removes an
// earlier addend exactly, so 4 - 3 - 1 gives exactly 0.
TEST(ExactSumTest, TheSumIsExactRoundedOnceWhateverTheOrder) {
    TExactSum tenths;
    for (int i = 0; i < 10; ++i)
        tenths.Add(0.1);
    EXPECT_EQ(tenths.Value(), 1.0); // added plainly: 0.9999999999999999
    TExactSum cancelled;
    for (double v : {1e16, 1.0, -1e16, 3.0})
        cancelled.Add(v);
    // Adding plainly, 1e16 + 1 loses the 1 before -1e16 cancels the large term.
    EXPECT_EQ(cancelled.Value(), 4.0); // added plainly: 3
    cancelled.Subtract(3.0);
    cancelled.Subtract(1.0);
    EXPECT_EQ(cancelled.Value(), 0.0);
}

// Totals of TJ010 as summed into TI010 and of TJ009 rounded to 2 over the W01 lines;
// counts the lines the totals visit.
class TdmRunningTotals : public TdmDouble {
public:
    using TdmDouble::TdmDouble;
    void UpdateHeadTotals() override {
        TdmDouble::UpdateHeadTotals();
        // The second total has no header field and is passed as nullptr, so only TI010 has a
        // target.
        SetHeadTotals({cdsMain->FieldByName("TI010"), nullptr}, Names, Decimals, Filters);
    }
    void InitTotalFlags(const std::vector<AnsiString>& FieldNames, TDynamicDoubleArray& Values,
                        TDynamicRecSumArray& Flags,
                        const std::vector<AnsiString>& TotalFilters) override {
        // Each call is one line seen by the totals, which lets the test tell one-line updates from
        // full recounts.
        ++LinesVisited;
        TdmDouble::InitTotalFlags(FieldNames, Values, Flags, TotalFilters);
    }
    TDynamicDoubleArray Sums() {
        TDynamicDoubleArray sums;
        SumBodyFields(Names, sums, Filters, Decimals);
        return sums;
    }
    const std::vector<AnsiString> Names{"TJ010", "TJ009"};
    const std::vector<int> Decimals{-1, 2};
    const std::vector<AnsiString> Filters{"", "TJ011=W01"};
    int LinesVisited = 0;
};

using RunningTotalsTest = DoubleFixture<TdmRunningTotals>;

TEST_F(RunningTotalsTest, ALinePostMovesTheTotalsByItsDifferenceToWhatAFullRecountGives) {
    // The fixed seed makes every run draw the same operations.
    std::mt19937 random(20261216);
    const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
    // Amounts with three decimals, which no double holds exactly.
    const auto amount = [&] { return (pick(4'000'001) - 2'000'000) / 1000.0; };
    const auto fill = [&] {
        L("TJ010")->SetAsFloat(amount());
        L("TJ009")->SetAsFloat(amount());
        // pick(3) is nonzero two times in three, so about two thirds of the lines are W01.
        L("TJ011")->SetAsString(pick(3) ? "W01" : "W02");
    };
    const auto editAt = [&](int recNo) {
        Lines()->SetRecNo(recNo);
        Lines()->Edit();
        fill();
        Lines()->Post();
    };
    // Every line walked and summed exactly, as the totals are defined.
    const auto recount = [&] {
        TExactSum amounts, quantities;
        const int at = Lines()->RecNo();
        for (Lines()->First(); !Lines()->Eof(); Lines()->Next()) {
            amounts.Add(GetRoundedValue(L("TJ010"), -1));
            if (L("TJ011")->AsString() == "W01")
                quantities.Add(GetRoundedValue(L("TJ009"), 2));
        }
        // The position is restored only when one was current before the walk.
        if (at > 0)
            Lines()->SetRecNo(at);
        return TDynamicDoubleArray{amounts.Value(), quantities.Value()};
    };
    dm->cdsMain->Edit();
    for (int i = 0; i < 150; ++i) {
        Lines()->Append();
        fill();
        Lines()->Post();
    }
    int posts = 0;
    int followed = 0;
    for (int step = 0; step < 3000; ++step) {
        // Below 20 lines the step always appends and posts, so deletes cannot drain the lines.
        // Otherwise the draws split as 1 in 20 delete, 1 append and post, 1 append and cancel, 1
        // edit and cancel, 1 unfollowed then followed edit, and 15 plain edits.
        const int op = Lines()->RecordCount() < 20 ? 1 : pick(20);
        const int recNo = 1 + pick(Lines()->RecordCount());
        Lines()->SetRecNo(recNo);
        if (op == 0) {
            Lines()->Delete();
        } else if (op <= 2) {
            Lines()->Append();
            fill();
            op == 1 ? Lines()->Post() : Lines()->Cancel();
        } else if (op == 3) {
            Lines()->Edit();
            fill();
            Lines()->Cancel();
        } else if (op == 4) {
            // A line changed while the totals do not follow, then one they follow (as
            // an import does).
            dm->TotalsOnPost = false;
            editAt(recNo);
            dm->TotalsOnPost = true;
            editAt(1 + pick(Lines()->RecordCount()));
        } else {
            const int visited = dm->LinesVisited;
            editAt(recNo);
            ++posts;
            // A post counts as followed when it visited exactly one line.
            followed += dm->LinesVisited - visited == 1;
        }
        const TDynamicDoubleArray expected = recount();
        // The module's sums must match the exact recount bit for bit. The header field is allowed
        // 1e-10.
        ASSERT_EQ(dm->Sums(), expected) << "step " << step;
        ASSERT_NEAR(H("TI010")->AsFloat(), expected[0], 1e-10) << "step " << step;
    }
    // An edited line's post visits that line alone.
    EXPECT_EQ(followed, posts);
}

TEST_F(DoubleModuleTest, TheStatusBarCountsHeadersOnTheBrowsePageElseLines) {
    dm->RecCount = 2;
    dm->cdsMain->Next();
    // On the browse page the panels count headers, bracketed as current/total, and show 0/0
    // without brackets when RecCount is 0.
    EXPECT_EQ(form->Panels[CountCaptionPanel], KV_T("单头笔数"));
    EXPECT_EQ(form->Panels[CountPanel], "[2/2]");
    dm->RecCount = 0;
    dm->cdsMain->First();
    EXPECT_EQ(form->Panels[CountPanel], "0/0");

    form->BrowsePage = false;
    Lines()->Next();
    // Off the browse page the same panels count the lines.
    EXPECT_EQ(form->Panels[CountCaptionPanel], KV_T("单身笔数"));
    EXPECT_EQ(form->Panels[CountPanel], "[2/2]");
}

TEST_F(DoubleModuleTest, LineTitleClicksCycleTheOrder) {
    auto firstNo = [this] {
        Lines()->First();
        return L("TJ003")->AsString();
    };
    // Clicks on the same title cycle ascending, descending through an index named after the field,
    // then ascending again.
    dm->SortBodyByField("TJ003");
    EXPECT_EQ(firstNo(), "0001");
    dm->SortBodyByField("TJ003");
    EXPECT_EQ(Lines()->IndexName(), "TJ003");
    EXPECT_EQ(firstNo(), "0003");
    dm->SortBodyByField("TJ003");
    EXPECT_EQ(firstNo(), "0001");
    dm->DefaultBodyIndexFieldNames = "TJ010";
    // An empty field name falls back to DefaultBodyIndexFieldNames.
    dm->SortBodyByField("");
    EXPECT_EQ(Lines()->IndexFieldNames(), "TJ010");
    EXPECT_TRUE(dm->RestoreBodyIndex());
    EXPECT_EQ(Lines()->IndexFieldNames(), "TJ003"); // the body key after the head keys
}

TEST_F(DoubleModuleTest, RefusedLinesOfTheBaseDataLimitStopTheChange) {
    auto server = FakeServer::Create();
    dm->AppServer = AsVariant(server);
    host.SetMessage("E", "200572", "no lines").SetMessage("E", "200573", "lines:%s");
    // An answer of 0 limited lines shows message 200572 and refuses the change. An answer of 2
    // allows it. Either way the server is asked with the lines' prefix D11_.
    server->Answer("GetBaseLimitedRecs", VarArrayOf({0}));
    dialogs.Answer(kv::mrOk, "no lines");
    EXPECT_FALSE(dm->CanChangeDocument());
    server->Answer("GetBaseLimitedRecs", VarArrayOf({2}));
    EXPECT_TRUE(dm->CanChangeDocument());
    EXPECT_EQ(VarToStr(server->Last("GetBaseLimitedRecs").args.at(0)), "D11_");

    // The level below the lines: every line's serials are asked for.
    auto* serials = kv::NewComponent<kv::TClientDataSet>(*dm);
    serials->SetDataSetField(static_cast<kv::TDataSetField*>(L("SERIALS")));
    serials->Open();
    broker->ServerData->Add("F11_KEY=TK003");
    host.SetMessage("E", "200575", "serials:%s");
    // The server lists S1 and S3, and the dialog names S2, the serial missing from that list,
    // under message 200575. The check is asked with prefix F11_.
    server->Answer("GetBaseLimitedRecs", VarArrayOf({2, VarArrayOf({"S1  ", "S3  "})}));
    Lines()->Last();
    dialogs.Answer(kv::mrOk, "serials:\r\n\r\nS2  ");
    EXPECT_FALSE(dm->CanChangeDocument());
    EXPECT_EQ(VarToStr(server->Last("GetBaseLimitedRecs").args.at(0)), "F11_");
    EXPECT_EQ(L("TJ003")->AsString(), "0003"); // the lines' position is kept
}

} // namespace

namespace {

// The handler shows the refused line's message under the save-error caption, leaves the action at
// raSkip, and writes the error's context and previous error into an alert log.
TEST_F(DoubleModuleTest, ARefusedLineIsShownUnderItsCaptionAndLogged) {
    // Called as the lines' reconcile handler: the platform hands it a refused line.
    kv::EReconcileError refused("line changed by another user", 1, 7, "PURTJ row", 0);
    kv::TReconcileAction action = kv::raSkip;
    dialogs.Answer(kv::mrOk, "line changed by another user");
    dm->cdsBody1ReconcileError(Lines(), refused, kv::ukModify, action);
    ASSERT_FALSE(dialogs.Transcript().empty());
    EXPECT_EQ(dialogs.Transcript().back().Caption, KV_T("保存错误"));
    EXPECT_EQ(action, kv::raSkip);
    const std::string log = AlertLog("保存失败"); // the file name is UTF-8
    EXPECT_THAT(log, HasSubstr("Context :PURTJ row"));
    EXPECT_THAT(log, HasSubstr("PreviousError :7"));
}

} // namespace

namespace {

// Hides line 0003 once `hiding` is set, so the next order of the lines drops it.
class TLineHider : public kv::TComponent {
    KV_CLASS(TLineHider, kv::TComponent)
public:
    using kv::TComponent::TComponent;
    bool hiding = false;
    void Filter(kv::TDataSet* DataSet, bool& Accept) {
        Accept = !hiding || DataSet->FieldByName("TJ003")->AsString() != "0003";
    }
};
KV_IMPLEMENT_CLASS(TLineHider);

// Re-sorting applies the filter, so the count drops to 1. The header stays on its row, the key
// texts are refreshed, and nothing is logged.
TEST_F(DoubleModuleTest, ALineSortThatChangesTheCountResynchronisesTheHeader) {
    auto* hider = kv::NewComponent<TLineHider>(*form);
    Lines()->OnFilterRecord = {hider, &TLineHider::Filter};
    Lines()->SetFiltered(true);
    hider->hiding = true;
    const int keyTexts = form->keyTexts;
    dm->SortBodyByField("TJ003");
    EXPECT_EQ(Lines()->RecordCount(), 1);
    EXPECT_EQ(H("TI002")->AsString(), "20250415001");
    EXPECT_GT(form->keyTexts, keyTexts);
    EXPECT_EQ(AlertLog("VORX52"), "");

    // A header that cannot leave its row: logged, not raised.
    hider->hiding = false;
    // A required field cleared in an edited header keeps the header from leaving its row. The sort
    // then logs DoubleCD-1025 under VORX52 instead of throwing.
    H("TI004")->SetRequired(true);
    dm->cdsMain->Edit();
    H("TI004")->Clear();
    EXPECT_NO_THROW(dm->SortBodyByField("TJ009"));
    EXPECT_THAT(AlertLog("VORX52"), HasSubstr("DoubleCD-1025:"));
}

} // namespace
