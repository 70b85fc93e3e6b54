/*
 * Tests the base form and its helpers. MakeDisabledGlyph embosses a glyph's shape in button
 * colours, AddDisabledGlyphToButton appends that image to a one-glyph button, and a built form has
 * given the copy to such buttons it owns. LanguageClassChain lists the classes a form translates
 * from. A test form records whether its converter and language controller existed when its own
 * constructor body ran, and counts ApplyClassLanguages calls. The fixture writes the client's UI
 * code page to the ini file before each form is made, and the message tests read text, caption and
 * charset from a scripted responder.
 */
#include "controls/KVForm.h"
#include "controls/KrvEdit.h"
#include "controls/OwnerForm.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/widgets/KvBtnDBCombo.h"
#include "testing/DialogScript.h"
#include "testing/product/MachineFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kv;

using namespace vorx;
using namespace vorxtest;

namespace {

// A component with an input-method setting.
class TImeHolder : public TComponent {
    KV_CLASS(TImeHolder, TComponent)
public:
    using TComponent::TComponent;
    // Starts non-empty so the description test can see the built form leave it empty.
    AnsiString ImeName = "Chinese (Simplified) - Pinyin";
};

// A form whose owned components exist before its creation handler runs, and which
// counts the translations of its class chain.
class TfrmKVTest : public TKVForm {
    KV_CLASS(TfrmKVTest, TKVForm)
public:
    explicit TfrmKVTest(TComponent* AOwner) : TKVForm(AOwner) {
        // Checked in the body, after the base constructor, so it tells whether the base made both
        // services before this point.
        converterAtCreate = KvConverter != nullptr && LangController != nullptr;
        edit = NewComponent<TEdit>(*this);
        ime = NewComponent<TImeHolder>(*this);
    }
    bool converterAtCreate = false;
    TEdit* edit = nullptr;
    TImeHolder* ime = nullptr;
    int translations = 0;
    // Counts translation passes, so the show test can see when FormShow translated.
    void ApplyClassLanguages(TComponent* Component) override {
        ++translations;
        TKVForm::ApplyClassLanguages(Component);
    }
};

// A second level below TfrmKVTest gives the language chain three form classes.
class TfrmKVDeeper : public TfrmKVTest {
    KV_CLASS(TfrmKVDeeper, TfrmKVTest)
public:
    using TfrmKVTest::TfrmKVTest;
};

// A data module derives from no form class, so its language chain runs up to TObject.
class TdmKVTest : public TDataModule {
    KV_CLASS(TdmKVTest, TDataModule)
public:
    using TDataModule::TDataModule;
};

KV_IMPLEMENT_CLASS(TImeHolder, [](auto& c) { c.Property("ImeName", &TImeHolder::ImeName); });
KV_IMPLEMENT_CLASS(TfrmKVTest);
KV_IMPLEMENT_CLASS(TfrmKVDeeper);
KV_IMPLEMENT_CLASS(TdmKVTest);

// A glyph as rows of letters; each letter a colour.
Owned<TBitmap> Picture(const std::vector<std::string>& rows,
                       const std::vector<std::pair<char, TColor>>& colours) {
    Owned<TBitmap> b = New<TBitmap>();
    // The size comes from the first row's length and the number of rows, so every row has to be as
    // long as the first; a letter not listed leaves its pixel untouched.
    b->SetSize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
    for (int y = 0; y < b->Height(); ++y)
        for (int x = 0; x < b->Width(); ++x)
            for (const auto& [letter, colour] : colours)
                if (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == letter)
                    b->SetPixel(x, y, colour);
    return b;
}

// The bitmap's area as rows of letters of the colours given ('?' for any other).
std::vector<std::string> Letters(const TBitmap& b, int left, int width,
                                 const std::vector<std::pair<char, TColor>>& colours) {
    // Columns left to left + width - 1 of every row are read. Each listed colour goes through
    // ColorToRGB first, so system colours match the stored RGB, and if two map to the same RGB the
    // later letter wins.
    std::vector<std::string> rows;
    for (int y = 0; y < b.Height(); ++y) {
        std::string row;
        for (int x = left; x < left + width; ++x) {
            char c = '?';
            for (const auto& [letter, colour] : colours)
                if (b.Pixel(x, y) == ColorToRGB(colour))
                    c = letter;
            row += c;
        }
        rows.push_back(row);
    }
    return rows;
}

const std::vector<std::pair<char, TColor>> GlyphColours = {
    {'T', clFuchsia}, {'D', clNavy}, {'L', clWhite}};
const std::vector<std::pair<char, TColor>> EmbossColours = {
    {'F', clBtnFace}, {'H', clBtnHighlight}, {'S', clBtnShadow}};

// Dark pixels and light pixels beside the transparent colour (bottom-left) make the
// shape; the light pixels inside it do not.
const std::vector<std::string> Glyph = {"DTTT", "TLLT", "TLLL", "TTLL"};
// The expected letters fit a highlight copy of the shape, moved one pixel right and down, with the
// shape in shadow drawn over it. Beside means sharing an edge with a T, so the shape is the D at
// (0,0) and the L at (1,1), (2,1), (1,2), (3,2) and (2,3). The highlight stays visible only at
// (2,2), and the inner L at (3,3) is plain face.
const std::vector<std::string> Embossed = {"SFFF", "FSSF", "FSHS", "FFSF"};

TEST(DisabledGlyph, IsTheShapeInShadowOverItsHighlightOnTheButtonFace) {
    Owned<TBitmap> glyph = Picture(Glyph, GlyphColours);
    Owned<TBitmap> disabled = MakeDisabledGlyph(*glyph);
    // The disabled glyph keeps the glyph's size.
    ASSERT_EQ(disabled->Width(), 4);
    EXPECT_EQ(Letters(*disabled, 0, 4, EmbossColours), Embossed);
}

TEST(DisabledGlyph, IsAddedBesideTheImageOfAOneGlyphButtonOnly) {
    Owned<TSpeedButton> one = New<TSpeedButton>(nullptr);
    one->Glyph()->Assign(Picture(Glyph, GlyphColours).get());
    ASSERT_EQ(one->NumGlyphs(), 1);
    // A one-glyph button is doubled: its width goes from 4 to 8, columns 0-3 keep the glyph and
    // 4-7 hold the embossed copy. A button already holding two glyphs is left alone, and the call
    // returns false.
    EXPECT_TRUE(AddDisabledGlyphToButton(one.get()));
    EXPECT_EQ(one->NumGlyphs(), 2);
    ASSERT_EQ(one->Glyph()->Width(), 8);
    EXPECT_EQ(Letters(*one->Glyph(), 0, 4, GlyphColours), Glyph);
    EXPECT_EQ(Letters(*one->Glyph(), 4, 4, EmbossColours), Embossed);

    Owned<TBitBtn> two = New<TBitBtn>(nullptr);
    two->Glyph()->Assign(Picture({"DLDL", "LDLD"}, GlyphColours).get());
    two->SetNumGlyphs(2);
    EXPECT_FALSE(AddDisabledGlyphToButton(two.get()));
    EXPECT_EQ(two->Glyph()->Width(), 4);
    EXPECT_EQ(Letters(*two->Glyph(), 0, 4, GlyphColours),
              (std::vector<std::string>{"DLDL", "LDLD"}));
}

// A form with buttons of one and of two glyphs.
class TfrmGlyphs : public TKVForm {
    KV_CLASS(TfrmGlyphs, TKVForm)
public:
    explicit TfrmGlyphs(TComponent* AOwner) : TKVForm(AOwner) {
        // All members exist before this body, so the glyphs are assigned only here; the doubling
        // the test finds therefore happens after this body has run.
        const Owned<TBitmap> glyph = Picture(Glyph, GlyphColours);
        speed->Glyph()->Assign(glyph.get());
        bit->Glyph()->Assign(glyph.get());
        combo->Glyph()->Assign(glyph.get());
        two->Glyph()->Assign(glyph.get());
        two->SetNumGlyphs(2);
        // The lookup edit's button is set to one glyph, so it takes a disabled copy like the
        // others; two is set to two glyphs, so it does not.
        lookup->F2Button()->SetNumGlyphs(1);
        lookup->F2Button()->Glyph()->Assign(glyph.get());
    }
    TKvBtnDBEdit* lookup = NewComponent<TKvBtnDBEdit>(*this);
    TSpeedButton* speed = NewComponent<TSpeedButton>(*this);
    TBitBtn* bit = NewComponent<TBitBtn>(*this);
    TKvBtnDBCombo* combo = NewComponent<TKvBtnDBCombo>(*this);
    TSpeedButton* two = NewComponent<TSpeedButton>(*this);
    TButton* plain = NewComponent<TButton>(*this);
};

KV_IMPLEMENT_CLASS(TfrmGlyphs);

TEST(DisabledGlyph, IsGivenToTheOneGlyphButtonsAndLookupCombosTheFormOwns) {
    Owned<TfrmGlyphs> f = New<TfrmGlyphs>(nullptr);
    for (TObject* button :
         {static_cast<TObject*>(f->speed), static_cast<TObject*>(f->bit),
          static_cast<TObject*>(f->combo), static_cast<TObject*>(f->lookup->F2Button())}) {
        // The buttons are of four classes, so NumGlyphs and Glyph are read as properties by name.
        EXPECT_EQ(GetOrdProp(button, "NumGlyphs"), 2) << button->ClassName();
        EXPECT_EQ(dynamic_cast<TBitmap*>(GetObjectProp(button, "Glyph"))->Width(), 8);
    }
    // two keeps its 4-pixel width because it already had two glyphs.
    EXPECT_EQ(f->two->Glyph()->Width(), 4);
}

TEST(LanguageClassChain, RunsFromTheBasicClassAndStopsBelowTheFormClasses) {
    using Chain = std::vector<AnsiString>;
    // With false the chain starts at TKVForm and runs down to the class; with true TKVForm is left
    // out too.
    EXPECT_EQ(LanguageClassChain(TfrmKVDeeper::StaticClass(), false),
              (Chain{"TKVForm", "TfrmKVTest", "TfrmKVDeeper"}));
    EXPECT_EQ(LanguageClassChain(TfrmKVDeeper::StaticClass(), true),
              (Chain{"TfrmKVTest", "TfrmKVDeeper"}));
    // A data module has no form class to stop below, so its chain starts at TObject and holds at
    // least three names.
    const Chain module = LanguageClassChain(TdmKVTest::StaticClass(), true);
    ASSERT_GE(module.size(), 3u);
    EXPECT_EQ(module.front(), "TObject");
    EXPECT_EQ(module.back(), "TdmKVTest");
}

class KVFormTest : public MachineFixture {
protected:
    // A client whose user-interface code page is CodePage.
    void SetClient(const char* codePage) {
        // Must be called before the form is made, since the form reads the code page as it is
        // built.
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        WriteConfigured("C:\\Calvero\\CalveroC.ini",
                        std::string("[CodePage]\r\nUICodePage=") + codePage + "\r\n");
    }
};

TEST_F(KVFormTest, IsBuiltFromItsDescriptionWithItsServicesBeforeCreation) {
    SetClient("936");
    Owned<TfrmKVTest> f = New<TfrmKVTest>(nullptr);
    EXPECT_TRUE(f->converterAtCreate);
    // The converter is an owned component named KvConverter.
    EXPECT_EQ(f->FindComponent("KvConverter"), f->KvConverter);
    EXPECT_EQ(f->Caption(), "KVForm");
    EXPECT_EQ(f->Font()->Name(), KV_T("宋体"));
    EXPECT_EQ(f->Font()->Height(), -13);
    EXPECT_FALSE(f->Scaled);
    EXPECT_TRUE(f->KeyPreview());
    EXPECT_EQ(f->Position(), poScreenCenter);
    EXPECT_TRUE(f->ShowHint());
    EXPECT_EQ(f->Width(), 400);
    EXPECT_EQ(f->Height(), 191);
    EXPECT_FALSE(f->LangController->Active());
    EXPECT_EQ(f->LangController->DesignType, dtClient);
    // The holder's non-empty ImeName was blanked when the form was built.
    EXPECT_EQ(f->ime->ImeName, "");
    EXPECT_EQ(f->GetUICodePage(), "936");
    // Not an English interface: fonts are left alone.
    EXPECT_NE(f->edit->Font()->Name(), "Tahoma");
}

TEST_F(KVFormTest, AnEnglishInterfaceGivesOwnedComponentsTahomaButNotTheForm) {
    SetClient("437");
    Owned<TfrmKVTest> f = New<TfrmKVTest>(nullptr);
    EXPECT_EQ(f->GetUICodePage(), "437");
    EXPECT_EQ(f->edit->Font()->Name(), "Tahoma");
    // Code page 437 gives the owned edit the English font and charset 134, while the form's own
    // font stays the one described.
    EXPECT_EQ(f->edit->Font()->Charset(), 134);
    EXPECT_EQ(f->Font()->Name(), KV_T("宋体"));
}

TEST_F(KVFormTest, TranslatesOnEveryShowWhileAskedAndConvertsOnce) {
    SetClient("936");
    Owned<TfrmKVTest> f = New<TfrmKVTest>(nullptr);
    // Each FormShow translates while TranslateOnShow is set, so two shows make 2; after it is
    // switched off, a third show adds none.
    f->FormShow(f.get());
    f->FormShow(f.get());
    EXPECT_EQ(f->translations, 2);
    f->TranslateOnShow = false;
    f->FormShow(f.get());
    EXPECT_EQ(f->translations, 2);
    EXPECT_FALSE(f->TextsConverted);
    // ConvertFormTexts sets TextsConverted, and a second call keeps it set.
    f->ConvertFormTexts();
    f->ConvertFormTexts();
    EXPECT_TRUE(f->TextsConverted);
    // No package exists: every class of the chain is skipped.
    EXPECT_FALSE(f->LangController->Active());
    // The package name is the form's own class even though no package was found.
    EXPECT_EQ(f->LangController->LangPackageName(), "TfrmKVTest");
}

TEST_F(KVFormTest, LangTextsFallBackToTheirDefault) {
    SetClient("936");
    Owned<TfrmKVTest> f = New<TfrmKVTest>(nullptr);
    AnsiString text;
    // With no package, the default given is handed back whichever the last flag is; activating the
    // controller then throws LanguageControllerError.
    f->GetLangText("TfrmKVTest", "msgSaved", KV_T("已保存"), true, text);
    EXPECT_EQ(text, KV_T("已保存"));
    f->GetLangText("TfrmKVTest", "moOperators", "=,<>", false, text);
    EXPECT_EQ(text, "=,<>");
    EXPECT_THROW(f->LangController->SetActive(true), LanguageControllerError);
}

TEST_F(KVFormTest, MessageDlgFollowsTheFormAndAnswersZeroForNoText) {
    SetClient("936");
    Owned<TfrmKVTest> f = New<TfrmKVTest>(nullptr);
    f->SetCaption("Returns");
    kvtest::DialogScript script;
    // An empty text shows no box and answers 0.
    EXPECT_EQ(f->MessageDlg("", mtWarning, {mbOK}), 0);
    EXPECT_TRUE(script.Transcript().empty());
    script.Answer(mrYes);
    EXPECT_EQ(f->MessageDlg("Save?", mtConfirmation, {mbYes, mbNo}), mrYes);
    ASSERT_EQ(script.Transcript().size(), 1u);
    // On this client the text gets six trailing blanks, and the box takes the form's caption and
    // charset.
    EXPECT_EQ(script.Transcript()[0].Text, "Save?      ");
    EXPECT_EQ(script.Transcript()[0].Caption, "Returns");
    EXPECT_EQ(script.Transcript()[0].FontCharset, 134);
}

TEST_F(KVFormTest, ControlsShowTheirMessagesThroughTheirForm) {
    SetClient("936");
    Owned<TfrmKVTest> f = New<TfrmKVTest>(nullptr);
    f->SetCaption("Returns");
    kvtest::DialogScript script;
    script.Answer(mrOk);
    // ShowControlError goes through the edit's form, hence the same caption and six blanks.
    ShowControlError(f->edit, "No picture");
    ASSERT_EQ(script.Transcript().size(), 1u);
    EXPECT_EQ(script.Transcript()[0].Text, "No picture      ");
    EXPECT_EQ(script.Transcript()[0].Caption, "Returns");
}

TEST_F(KVFormTest, AControlsMessageReachesATraditionalScreenInBIG5) {
    SetClient("950");
    Owned<TfrmKVTest> f = New<TfrmKVTest>(nullptr);
    const AnsiString gb = KV_T("读取 BMP 发生错误");
    // On code page 950 the converter gives different bytes for the KV_T text; the box shows those,
    // with charset 136.
    const AnsiString big5 = VarToStr(f->KvConverter->ToUI(gb));
    ASSERT_NE(big5, gb);
    kvtest::DialogScript script;
    script.Answer(mrOk);
    ShowControlError(f->edit, gb);
    ASSERT_EQ(script.Transcript().size(), 1u);
    EXPECT_EQ(Trim(script.Transcript()[0].Text), big5);
    EXPECT_EQ(script.Transcript()[0].FontCharset, 136);
}

TEST_F(KVFormTest, MessageDlgAddsNoBlanksOnAnEnglishClient) {
    SetClient("437");
    // The system code page is also 437 while system lives, and the text then comes through without
    // blanks.
    CodePageScope system(437);
    Owned<TfrmKVTest> f = New<TfrmKVTest>(nullptr);
    kvtest::DialogScript script;
    script.Answer(mrOk);
    f->MessageDlg("Saved", mtWarning, {mbOK});
    ASSERT_EQ(script.Transcript().size(), 1u);
    EXPECT_EQ(script.Transcript()[0].Text, "Saved");
}

} // namespace
