/*
 * Tests TMT_Doc, which loads form settings held as XML under an MT_User root and applies them to a
 * form's components and grids, along with the LibXml helpers for reading a value by path. Lookups
 * return MissingXmlValue to tell an absent node from an empty one. ApplyToForm sets the properties
 * named by each component's child elements, passes text through Converter, moves controls to a
 * named parent and hides sheets or controls. ApplyToGrid reorders and relabels fields, and the
 * combo-default calls write DefaultText into the bound field of the current row. MTDocFormTest
 * builds the named panels, sheets and edit that the settings refer to.
 */
#include "services/MTDoc.h"

#include "platform/data/DBClient.h"
#include "platform/rtl/CodePage.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/widgets/WwDBComb.h"
#include "platform/widgets/WwDBGrid.h"
#include "services/LibXml.h"

#include <gtest/gtest.h>

using namespace kv;

using namespace vorx;

namespace {

const AnsiString kGbkOnly = "\x81\x40"; // a character GB2312 lacks

TEST(MTDoc, EmptyOrMalformedTextsDoNotLoadAndTheDefaultDocumentIsEmpty) {
    // An empty text, an unclosed root and non-XML text each make the constructor throw EXmlError.
    for (const char* bad : {"", "<MT_User>", "plain text"})
        EXPECT_THROW(TMT_Doc{bad}, EXmlError) << bad;
    // The default document has a root with an empty CompanyID, a ProgID attribute and an empty
    // Components element.
    TMT_Doc def;
    EXPECT_EQ(def.Root().NodeName(), "MT_User");
    EXPECT_EQ(def.Root().Attribute("CompanyID"), "");
    EXPECT_TRUE(def.Root().HasAttribute("ProgID"));
    EXPECT_FALSE(def.Components().IsNull());
    EXPECT_TRUE(def.Components().ChildElements().empty());
    // A document without Components gets one.
    TMT_Doc bare("<MT_User/>");
    EXPECT_EQ(bare.Components().NodeName(), "Components");
}

TEST(MTDoc, LookupsTellMissingFromEmptyAndCompareIDsAsText) {
    const AnsiString text = "<?xml version=\"1.0\" encoding=\"GB2312\"?><MT_User><Components>"
                            "<Component ID=\"edTI001\"><Hint></Hint><Caption>" +
                            kGbkOnly +
                            "</Caption></Component>"
                            "<Component ID=\"ed'q&quot;\"><Hint>quoted</Hint></Component>"
                            "<Component ID=\"other\"><Hint>other</Hint></Component>"
                            "</Components><gdBody1><Field ID=\"TJ004\"><Width>9</Width></Field>"
                            "</gdBody1></MT_User>";
    TMT_Doc doc(text);
    AnsiString v;
    doc.GetComponentValue("edTI001", "Hint", v);
    EXPECT_EQ(v, "");
    doc.GetComponentValue("edTI001", "Caption", v);
    // The document declares GB2312, yet the character outside it comes back unchanged.
    EXPECT_EQ(v, kGbkOnly);
    doc.GetComponentValue("edTI001", "Missing", v);
    // A missing child gives MissingXmlValue, two NUL characters here, unlike the empty text of an
    // empty element.
    EXPECT_EQ(v, AnsiString(2, '\0'));
    doc.GetComponentValue("nobody", "Hint", v);
    EXPECT_EQ(v.size(), 2u);
    // IDs holding quotes are still found, so the ID is compared as text.
    doc.GetComponentValue("ed'q\"", "Hint", v);
    EXPECT_EQ(v, "quoted");
    // An ID written like a path condition matches nothing rather than the component named other.
    doc.GetComponentValue("x' or @ID='other", "Hint", v);
    EXPECT_EQ(v, MissingXmlValue);
    // Field settings are read from an element named after the grid.
    doc.GetFieldValue("gdBody1", "TJ004", "Width", v);
    EXPECT_EQ(v, "9");
    doc.GetFieldValue("gdBody2", "TJ004", "Width", v);
    EXPECT_EQ(v, MissingXmlValue);
}

TEST(MTDoc, RequiredFieldsAreTheLastFiveCharactersOfTheIDs) {
    TMT_Doc doc("<MT_User><Components>"
                "<Component ID=\"edTI004\"><Required>-1</Required></Component>"
                "<Component ID=\"edTI005\"><Required>0</Required></Component>"
                "<Component ID=\"TI9\"><Required>-1</Required></Component>"
                "</Components></MT_User>");
    AnsiString list = "TJ001";
    // The last five characters of each ID whose Required is -1 are appended with commas to the
    // existing list. edTI004 gives TI004, TI9 is shorter than five and is kept whole, and edTI005
    // is skipped because its Required is 0.
    doc.SelectFieldNames("Components/*[Required='-1']", list);
    EXPECT_EQ(list, "TJ001,TI004,TI9");
}

// A form with the panels, pages and controls the settings name.
class MTDocFormTest : public ::testing::Test {
protected:
    template <class T> T* Make(const char* name, TWinControl* parent) {
        auto* c = NewComponent<T>(*form);
        c->SetName(name);
        c->SetParent(parent);
        return c;
    }
    Owned<TForm> form = [] {
        Owned<TForm> f = New<TForm>(nullptr);
        f->SetName("frmTest");
        return f;
    }();
    TPanel* head = Make<TPanel>("pnlHead", form.get());
    TPanel* foot = Make<TPanel>("pnlFoot", form.get());
    TPageControl* pages = Make<TPageControl>("pgHead", form.get());
    TTabSheet* page1 = [this] {
        auto* s = NewComponent<TTabSheet>(*form);
        s->SetName("ts1");
        s->SetPageControl(pages);
        s->SetCaption("Other");
        return s;
    }();
    TTabSheet* page2 = [this] {
        auto* s = NewComponent<TTabSheet>(*form);
        s->SetName("ts2");
        s->SetPageControl(pages);
        s->SetCaption("Money");
        return s;
    }();
    TEdit* edit = Make<TEdit>("edTI004", head);
};

TEST_F(MTDocFormTest, ComponentsTakeTheirProperties) {
    TMT_Doc doc("<MT_User><Components>"
                "<Component ID=\"frmTest\"><Caption>Returns</Caption></Component>"
                "<Component ID=\"edTI004\"><Hint>Supplier</Hint><Width>120</Width>"
                "<Parent>Tail</Parent><CharCase>ecUpperCase</CharCase>"
                "<TabStop></TabStop><ReadOnly>F</ReadOnly></Component>"
                "<Component ID=\"ts1\"><DCVisible>N</DCVisible></Component>"
                "<Component ID=\"nothere\"><Hint>x</Hint></Component>"
                "</Components></MT_User>");
    // Start opposite to the settings so the test can see they were applied.
    edit->SetTabStop(false);
    edit->SetReadOnly(true);
    // Converter rewrites text values before they are set; here it maps only the hint.
    doc.Converter = [](const AnsiString& s) { return s == "Supplier" ? AnsiString("SUP") : s; };
    doc.ApplyToForm(form.get());
    EXPECT_EQ(form->Caption(), "Returns");
    EXPECT_EQ(edit->Hint(), "SUP");
    EXPECT_EQ(edit->Width(), 120);
    // Parent Tail moves the edit onto pnlFoot; below, Parent Money matches the caption of ts2. The
    // component nothere is passed over without error.
    EXPECT_EQ(edit->Parent(), foot);
    EXPECT_EQ(edit->CharCase(), ecUpperCase); // an identifier of a non-Boolean enumeration
    EXPECT_TRUE(edit->TabStop());             // the empty text gives 1
    EXPECT_FALSE(edit->ReadOnly());           // "F" is part of "N||FALSE||0"
    // DCVisible N hides a sheet's tab; on a control it hides the control.
    EXPECT_FALSE(page1->TabVisible());

    TMT_Doc more("<MT_User><Components><Component ID=\"edTI004\"><Parent>Money</Parent>"
                 "<DCVisible>N</DCVisible></Component></Components></MT_User>");
    more.ApplyToForm(form.get());
    EXPECT_EQ(edit->Parent(), page2);
    EXPECT_FALSE(edit->Visible());

    TMT_Doc bad("<MT_User><Components><Component ID=\"edTI004\"><Width>wide</Width>"
                "</Component></Components></MT_User>");
    // Non-numeric text for an integer property throws EConvertError.
    EXPECT_THROW(bad.ApplyToForm(form.get()), EConvertError);
}

TEST_F(MTDocFormTest, GridFieldsTakeTheirSettingsAndIndexesInTextOrder) {
    auto* ds = NewComponent<TClientDataSet>(*form);
    for (const char* f : {"A", "B", "C", "D", "TJUDF01"})
        ds->FieldDefs()->Add(f, ftString, 10);
    ds->CreateDataSet();
    auto* src = NewComponent<TDataSource>(*form);
    src->SetDataSet(ds);
    auto* grid = Make<TwwDBGrid>("gdBody1", form.get());
    grid->SetDataSource(src);
    // Starting from A B C D TJUDF01: D to 1 gives A D B C TJUDF01, B to the end gives A D C
    // TJUDF01 B, and C is already at 2.
    TMT_Doc doc("<MT_User><Components/><gdBody1>"
                "<Field ID=\"D\"><Index>1</Index><DisplayLabel>Dee</DisplayLabel></Field>"
                "<Field ID=\"B\"><Index>10</Index><Visible>N</Visible></Field>"
                "<Field ID=\"C\"><Index>2</Index></Field>"
                "<Field ID=\"TJUDF01\"><ControlType>Combo</ControlType>"
                "<DefaultText>Y</DefaultText></Field>"
                "</gdBody1></MT_User>");
    doc.ApplyToGrid(grid, "gdBody1");
    // Applied in the order "1", "10", "2": D to 1, B to 10 (the end), C to 2.
    std::string order;
    for (TField* f : ds->Fields())
        order += f->FieldName() + " ";
    EXPECT_EQ(order, "A D C TJUDF01 B ");
    EXPECT_EQ(ds->FieldByName("D")->DisplayLabel(), "Dee");
    EXPECT_FALSE(ds->FieldByName("B")->Visible());

    // Defaults go into the current row, so a row is appended first.
    ds->Append();
    doc.SetGridComboDefaults(grid);
    EXPECT_EQ(ds->FieldByName("TJUDF01")->AsString(), "Y");
}

TEST_F(MTDocFormTest, ComboDefaultsGoIntoTheBoundFieldOfVisiblePlacedCombos) {
    auto* ds = NewComponent<TClientDataSet>(*form);
    ds->FieldDefs()->Add("TIUDF01", ftString, 10);
    ds->FieldDefs()->Add("TIUDF02", ftString, 10);
    ds->CreateDataSet();
    auto* src = NewComponent<TDataSource>(*form);
    src->SetDataSet(ds);
    // Only cbUDF01 sits away from Left 0; cbUDF02 at Left 0 leaves its field null.
    auto* placed = Make<TwwDBComboBox>("cbUDF01", head);
    placed->SetDataSource(src);
    placed->SetDataField("TIUDF01");
    placed->SetLeft(10);
    auto* atZero = Make<TwwDBComboBox>("cbUDF02", head);
    atZero->SetDataSource(src);
    atZero->SetDataField("TIUDF02");
    atZero->SetLeft(0);
    TMT_Doc doc("<MT_User><Components>"
                "<Component ID=\"cbUDF01\"><DefaultText>A</DefaultText><Items>A&#13;&#10;B</Items>"
                "</Component>"
                "<Component ID=\"cbUDF02\"><DEFAULTTEXT>B</DEFAULTTEXT></Component>"
                "</Components></MT_User>");
    doc.ApplyToForm(form.get());
    // The CR LF in Items comes back as a tab inside one string.
    EXPECT_EQ(placed->Items()->Strings(0), "A\tB");
    ds->Append();
    doc.SetComboDefaults(form.get());
    EXPECT_EQ(ds->FieldByName("TIUDF01")->AsString(), "A");
    EXPECT_TRUE(ds->FieldByName("TIUDF02")->IsNull());
}

TEST(LibXml, ValuesByPathAndAttributeWithADefault) {
    const AnsiString xml = "<R><Settings Money=\"Y\"><Zero>True</Zero></Settings></R>";
    AnsiString v;
    // The third argument names an attribute, or a space reads the node's text. A missing node,
    // non-XML text or a malformed path gives the default.
    GetXMLValue(xml, "Settings", "Money", "D", v);
    EXPECT_EQ(v, "Y");
    GetXMLValue(xml, "Settings/Zero", " ", "D", v);
    EXPECT_EQ(v, "True");
    GetXMLValue(xml, "Settings/None", "", "D", v);
    EXPECT_EQ(v, "D");
    GetXMLValue("not xml", "Settings", "", "D", v);
    EXPECT_EQ(v, "D");
    GetXMLValue(xml, "Settings[", "", "D", v);
    EXPECT_EQ(v, "D");
    std::unique_ptr<TXmlDocument> doc;
    // Broken text still yields a document object, but one with no document element.
    LoadXMLDoc("<broken", doc);
    ASSERT_TRUE(doc);
    EXPECT_TRUE(doc->DocumentElement().IsNull());
}

} // namespace
