/*
 * Tests the dataset helpers of KnlBase on the DocFixture pair, where body is nested in head
 * through a dataset field and a provider records queries and applied rows. The tests cover finding
 * nested datasets, cascading and whole nested deletes, reopening with a condition and an order,
 * finding blank required fields, and saving and loading grid layouts in .ugs files under the
 * client data folder. The grid tests read and write files through the fixture's drive.
 */
#include "framework/KnlBase.h"

#include "platform/rtl/Paths.h"
#include "testing/product/DocFixture.h"

#include <gmock/gmock.h>

using namespace kv;

using namespace vorx;
using namespace vorxtest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Counts the delete events it is bound to.
class TDeleteCount : public TComponent {
    // Event has the signature of a dataset event, so one counter can be bound to BeforeDelete and
    // AfterDelete.
    KV_CLASS(TDeleteCount, TComponent)
public:
    using TComponent::TComponent;
    int calls = 0;
    void Event(TDataSet*) { ++calls; }
};
KV_IMPLEMENT_CLASS(TDeleteCount);

class KnlBaseTest : public DocFixture {};

TEST_F(KnlBaseTest, NestedDataSetsAreFoundThroughTheirDataSetFields) {
    EXPECT_FALSE(IsNested(head));
    EXPECT_TRUE(IsNested(body));
    EXPECT_THAT(NestedDataSets(head), ElementsAre(body));
    EXPECT_TRUE(NestedDataSets(body).empty());
    // The body is closed before its dataset field is cleared. After that it is a dataset of its
    // own, and head has no nested datasets.
    body->Close();
    body->SetDataSetField(nullptr);
    EXPECT_FALSE(IsNested(body));
    EXPECT_TRUE(NestedDataSets(head).empty());
}

TEST_F(KnlBaseTest, ACascadingDeleteRemovesTheRowWithAllItsLines) {
    TDeleteCount count(nullptr);
    body->BeforeDelete = {&count, &TDeleteCount::Event};
    head->AfterDelete = {&count, &TDeleteCount::Event};
    ASSERT_EQ(body->RecordCount(), 2);
    // The cascade removes the current head row with both of its lines. Neither bound event fires
    // during the delete, and body's BeforeDelete is bound again afterwards. Applying the updates
    // leaves only row B at the provider.
    EXPECT_TRUE(DeleteRecordCascade(head, false, true));
    EXPECT_EQ(count.calls, 0);
    EXPECT_TRUE(Assigned(body->BeforeDelete));
    EXPECT_EQ(head->RecordCount(), 1);
    EXPECT_EQ(head->FieldByName("K")->AsString(), "B");
    EXPECT_EQ(head->ApplyUpdates(0), 0);
    ASSERT_EQ(provider.Rows().size(), 1u);
    EXPECT_EQ(provider.Rows()[0].Values[0], Variant("B"));
}

TEST_F(KnlBaseTest, AWholeNestedDeleteEmptiesTheLines) {
    // A whole nested delete empties the lines and leaves both head rows.
    EXPECT_TRUE(DeleteRecordCascade(body, true, false));
    EXPECT_TRUE(body->IsEmpty());
    EXPECT_EQ(head->RecordCount(), 2);
}

TEST_F(KnlBaseTest, ReopenAsksTheProviderForTheConditionAndOrder) {
    ReopenWithCondition(head, "PURTI.TI013 = 'N'", "K DESC");
    EXPECT_TRUE(head->Active());
    EXPECT_EQ(provider.LastQuery().Where, "PURTI.TI013 = 'N'");
    EXPECT_EQ(provider.LastQuery().OrderBy, "K DESC");
    // " all ", with its spaces, asks for no condition, so the provider gets an empty Where.
    ReopenWithCondition(head, " all ", "");
    EXPECT_EQ(provider.LastQuery().Where, "");
}

TEST_F(KnlBaseTest, AFailingReopenIsLoggedAndRaised) {
    auto* lonely = kv::NewComponent<kv::TClientDataSet>(*owner);
    // The dataset has no provider, so the reopen throws, the dataset stays closed and an alert is
    // logged under knlBase-103.
    EXPECT_THROW(ReopenWithCondition(lonely, "X = 1", ""), Exception);
    EXPECT_FALSE(lonely->Active());
    EXPECT_FALSE(AlertLog("knlBase-103").empty());
}

TEST_F(KnlBaseTest, TheFirstBlankRequiredFieldOfTheDatasetsEntryIsFound) {
    TField* found = nullptr;
    // Entries are "dataset:field,field" separated by ";". Dataset names match regardless of case,
    // spaces after commas are allowed and entries for other datasets are ignored. TI005 is the
    // first listed field found blank.
    EXPECT_TRUE(FindEmptyRequiredField(head, "cdsBody1:QTY;CDSMAIN:TI004, TI005", found));
    EXPECT_EQ(found, head->FieldByName("TI005"));
    head->FieldByName("TI005")->SetReadOnly(true);
    // Read-only fields and unknown names are skipped. An empty list or a null dataset finds
    // nothing.
    EXPECT_FALSE(FindEmptyRequiredField(head, "cdsMain:TI004,TI005,NOPE", found));
    EXPECT_FALSE(FindEmptyRequiredField(head, "", found));
    EXPECT_FALSE(FindEmptyRequiredField(nullptr, "cdsMain:TI004", found));
}

class GridViewTest : public DocFixture {
protected:
    std::filesystem::path File(const std::string& rel) const {
        return Drive("c/Calvero/c_Data/" + rel);
    }
};

// A nested body gets "_index" added to its section name when the index is 0 or more, and -1 gives
// the bare name. The head is not nested and ignores the index. Saved lines read
// "field=index;width;format", as in QTY=3;10;#,##0.0.
TEST_F(GridViewTest, LinesAreSavedPerBodyIndexAndReadBack) {
    EXPECT_EQ(GridViewSection(body, 2), "cdsBody1_2");
    EXPECT_EQ(GridViewSection(body, -1), "cdsBody1");
    EXPECT_EQ(GridViewSection(head, 2), "cdsMain");

    auto* qty = static_cast<TNumericField*>(body->FieldByName("QTY"));
    qty->SetDisplayFormat("#,##0.0");
    ASSERT_TRUE(SaveGridView("U1", "VORX52C", body, 2));
    const std::string text = ReadFile(File("U1/VORX52C.ugs"));
    EXPECT_THAT(text, HasSubstr("[cdsBody1_2]"));
    EXPECT_THAT(text, HasSubstr("LINE=1;"));
    EXPECT_THAT(text, HasSubstr("QTY=3;10;#,##0.0"));

    // Another user's layout: the file in the base folder.
    WriteFile(File("VORX52C.ugs"),
              "[cdsBody1]\r\nQTY=0;80;#,##0.00\r\nLINE=3;12;ignored\r\nK=x;1\r\n");
    // U2 has no file of its own, so the base file is read. "K=x;1" has no numeric index and is
    // skipped, while the other lines set the index, width and format.
    ASSERT_TRUE(LoadGridView("U2", "VORX52C", body, -1));
    EXPECT_EQ(qty->Index(), 0);
    EXPECT_EQ(qty->DisplayWidth(), 80);
    EXPECT_EQ(qty->DisplayFormat(), "#,##0.00");
    EXPECT_EQ(body->FieldByName("LINE")->Index(), 3);
    EXPECT_EQ(body->FieldByName("LINE")->DisplayWidth(), 12);
    EXPECT_NE(body->FieldByName("K")->DisplayWidth(), 1); // the line that does not read

    // The user's own file wins over the base one.
    ASSERT_TRUE(LoadGridView("U1", "VORX52C", body, 2));
    EXPECT_EQ(qty->DisplayWidth(), 10);
}

TEST_F(GridViewTest, SeveralDatasetsTakeTheirSectionsOfOneFile) {
    WriteFile(File("VORX52C.ugs"), "[cdsMain]\r\nTI005=0;44\r\n[cdsBody1]\r\nQTY=0;33\r\n");
    auto* unnamed = kv::NewComponent<kv::TClientDataSet>(*owner);
    // Each dataset takes its own section of one file. The unnamed dataset is passed over without
    // failing the load.
    ASSERT_TRUE(LoadGridView("U3", "VORX52C", {head, unnamed, body}, -1));
    EXPECT_EQ(head->FieldByName("TI005")->DisplayWidth(), 44);
    EXPECT_EQ(head->FieldByName("TI005")->Index(), 0);
    EXPECT_EQ(body->FieldByName("QTY")->DisplayWidth(), 33);

    // The user's own file, when there is one, for every dataset.
    WriteFile(File("U3/VORX52C.ugs"), "[cdsBody1]\r\nQTY=0;22\r\n");
    ASSERT_TRUE(LoadGridView("U3", "VORX52C", {head, body}, -1));
    EXPECT_EQ(body->FieldByName("QTY")->DisplayWidth(), 22);
    // A user name that leaves the folder makes the load fail even though the files exist.
    EXPECT_FALSE(LoadGridView("..", "VORX52C", {head, body}, -1));
}

TEST_F(GridViewTest, NamesThatLeaveTheFolderAreRefused) {
    // Names with ".." or a path separator are refused for both the user and the program. No file
    // and no c_Data folder is created.
    for (const char* bad : {"..", "a\\b", "a/b", "..\\x"}) {
        EXPECT_FALSE(SaveGridView(bad, "V", head, -1)) << bad;
        EXPECT_FALSE(SaveGridView("U1", bad, head, -1)) << bad;
        EXPECT_FALSE(LoadGridView(bad, "V", head, -1)) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(Drive("c/Calvero/V.ugs")));
    EXPECT_FALSE(std::filesystem::exists(Drive("c/Calvero/c_Data")));
    auto* unnamed = kv::NewComponent<kv::TClientDataSet>(*owner);
    // A dataset without a name has no section, so it cannot be saved.
    EXPECT_FALSE(SaveGridView("U1", "V", unnamed, -1));
}

} // namespace
