// The string and memo fields of a data module as a clerk on a Traditional (BIG5)
// screen reads and types them, while the database and the program keep GB.
#include "framework/tests/FrameFixture.h"
#include "testing/product/DocFixture.h"

#include "platform/rtl/CodePage.h"

using namespace kv;

using namespace vorx;
using namespace vorxtest;

namespace {

AnsiString GB(const char* utf8) {
    return Utf8ToAnsi(utf8, 936);
}
AnsiString BIG5(const char* utf8) {
    return Utf8ToAnsi(utf8, 950);
}

// A header NAME, NOTE (memo), CODE (with handlers of its own), AMT and its nested
// lines with ITEM.
kv::TFieldDescs ConvertedFields() {
    kv::TFieldDesc lines = Desc("LINES", kv::ftDataSet);
    lines.Fields = {Desc("K", kv::ftString, 4, true), Desc("LINE", kv::ftString, 4, true),
                    Desc("ITEM", kv::ftString, 20)};
    return {Desc("K", kv::ftString, 4, true), Desc("NAME", kv::ftString, 20),
            Desc("NOTE", kv::ftMemo),         Desc("CODE", kv::ftString, 8),
            Desc("AMT", kv::ftFloat),         lines};
}

kv::TPacketRows ConvertedRows() {
    using kv::Variant;
    kv::TPacketRow a = Row({Variant("A"), Variant(GB("华南电子")), Variant(GB("头发")),
                            Variant("c1"), Variant(1.5), Variant()});
    a.Detail(5) = {Row({Variant("A"), Variant("1"), Variant(GB("贴片电阻"))})};
    return {a};
}

// Stands for a handler the module binds itself: shows and stores the code in brackets.
class TCodeHandlers : public kv::TObject {
public:
    void GetText(kv::TField* Sender, AnsiString& Text, bool) {
        Text = "<" + Sender->AsString() + ">";
    }
    void SetText(kv::TField* Sender, const AnsiString& Text) {
        Sender->SetAsString("<" + Text + ">");
    }
};

// A form of the client configuration's screen code page with a data module holding
// the header and its lines.
class FieldConversionTest : public FrameFixture {
protected:
    void Configure(const char* uiCodePage) {
        WriteConfigured("C:\\Calvero\\CalveroC.ini",
                        std::string("[StandAlone]\r\nUserID=SA\r\nCompanyID=SACO\r\nDBName=SADB\r\n"
                                    "[CodePage]\r\nUICodePage=") +
                            uiCodePage + "\r\n");
        form = kv::New<TfrmFrameDataTest>();
        TdmRadical* dm = form->DataModule;
        head = kv::NewComponent<kv::TClientDataSet>(*dm);
        head->SetName("cdsMain");
        head->SetProvider(&provider);
        head->Open();
        lines = kv::NewComponent<kv::TClientDataSet>(*dm);
        lines->SetName("cdsBody1");
        lines->SetDataSetField(static_cast<kv::TDataSetField*>(head->FieldByName("LINES")));
        lines->Open();
        H("CODE")->OnGetText = {&code, &TCodeHandlers::GetText};
        H("CODE")->OnSetText = {&code, &TCodeHandlers::SetText};
        dm->ConvertFieldTexts();
    }
    kv::TField* H(const char* name) const { return head->FieldByName(name); }

    kvtest::TMemoryProvider provider{"pvdMain", ConvertedFields(), ConvertedRows()};
    TCodeHandlers code;
    kv::Owned<TfrmFrameDataTest> form;
    kv::TClientDataSet* head = nullptr;
    kv::TClientDataSet* lines = nullptr;
};

TEST_F(FieldConversionTest, ATraditionalScreenReadsGBAsBIG5AndStoresWhatIsTypedAsGB) {
    Configure("950");
    EXPECT_EQ(H("NAME")->DisplayText(), BIG5("華南電子"));
    EXPECT_EQ(H("NAME")->Text(), BIG5("華南電子"));
    EXPECT_EQ(H("NOTE")->Text(), BIG5("頭髮"));
    EXPECT_EQ(lines->FieldByName("ITEM")->DisplayText(), BIG5("貼片電阻"));

    head->Edit();
    H("NAME")->SetText(BIG5("採購退貨"));
    H("NOTE")->SetText(BIG5("頭髮"));
    lines->Edit();
    lines->FieldByName("ITEM")->SetText(BIG5("電阻"));
    EXPECT_EQ(H("NAME")->AsString(), GB("采购退货"));
    EXPECT_EQ(H("NOTE")->AsString(), GB("头发"));
    EXPECT_EQ(lines->FieldByName("ITEM")->AsString(), GB("电阻"));

    // A field with handlers of its own keeps them; numbers get none.
    EXPECT_EQ(H("CODE")->DisplayText(), "<c1>");
    H("CODE")->SetText("c2");
    EXPECT_EQ(H("CODE")->AsString(), "<c2>");
    EXPECT_FALSE(Assigned(H("AMT")->OnGetText));
    EXPECT_FALSE(Assigned(H("AMT")->OnSetText));
}

TEST_F(FieldConversionTest, ASimplifiedScreenShowsAndStoresTheTextsAsTheyAre) {
    Configure("936");
    EXPECT_EQ(H("NAME")->DisplayText(), GB("华南电子"));
    head->Edit();
    H("NAME")->SetText(GB("采购退货"));
    EXPECT_EQ(H("NAME")->AsString(), GB("采购退货"));
    EXPECT_EQ(H("NOTE")->Text(), GB("头发"));
}

} // namespace
