#include "services/KvConverter.h"

#include "platform/rtl/CodePage.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "testing/product/MachineFixture.h"

#include "platform/vcl/DisplayCodePage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace kv;

using namespace vorx;
using namespace vorxtest;
using ::testing::ElementsAre;

namespace {

AnsiString GB(const char* utf8) {
    return Utf8ToAnsi(utf8, 936);
}
AnsiString BIG5(const char* utf8) {
    return Utf8ToAnsi(utf8, 950);
}

// One phrase in both scripts: the translator converts it word by word (发 of 头发 is 髮).
const char* const Simplified = "采购头发";
const char* const Traditional = "採購頭髮";

std::string Show(const Variant& v) {
    return VarToDebugString(v);
}

class KvConverterTest : public MachineFixture {
protected:
    // A converter of a client on a system of code page `system` with the [CodePage] keys.
    Owned<TCodeConverter> Converter(int system, const std::string& keys) {
        const CodePageScope cp(system);
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        WriteConfigured("C:\\Calvero\\CalveroC.ini", "[CodePage]\r\n" + keys);
        return New<TCodeConverter>(nullptr);
    }
};

TEST_F(KvConverterTest, TheTranslatorExistsWhenTheScreenOrTheDatabaseNeedsIt) {
    const struct {
        int system;
        const char* keys;
        int uiKind;
        int convertMode;
        bool translator;
    } cases[] = {
        {936, "", 0, 0, false},
        {437, "DBCodePage=950\r\n", 0, 0, false},
        {936, "UICodePage=950\r\n", 2, 2, true},
        {950, "UICodePage=936\r\n", 4, 0, true},
        // A Simplified screen over a Traditional database on a Simplified system.
        {936, "DBCodePage=950\r\n", 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.system) + " " + c.keys);
        const auto conv = Converter(c.system, c.keys);
        EXPECT_EQ(conv->UIKind, c.uiKind);
        EXPECT_EQ(conv->ConvertMode, c.convertMode);
        EXPECT_EQ(conv->HasTranslator(), c.translator);
    }
}

TEST_F(KvConverterTest, ASimplifiedScreenStoresTraditionalInATraditionalDatabase) {
    const auto conv = Converter(936, "DBCodePage=950\r\n");
    EXPECT_EQ(conv->UIToDB(GB(Simplified)), Variant(BIG5(Traditional)));
    EXPECT_EQ(conv->DBToUI(BIG5(Traditional)), Variant(GB(Simplified)));
    // Program texts stay as they are on the screen.
    EXPECT_EQ(conv->ToUI(GB(Simplified)), Variant(GB(Simplified)));
    EXPECT_EQ(conv->FromUI(GB(Simplified)), Variant(GB(Simplified)));
}

// Every shape a value can take, built around one text.
Variant Shape(int shape, const Variant& text) {
    switch (shape) {
    case 0:
        return text;
    case 1:
        return Null();
    case 2:
        return Variant();
    case 3:
        return VarArrayOf({text, Null(), Variant(), VarArrayOf({text, Null(), Variant()})});
    default: {
        Variant m = VarArrayCreate({1, 2, 0, 1});
        VarArrayPut(m, text, 1, 0);
        VarArrayPut(m, Null(), 1, 1);
        VarArrayPut(m, VarArrayOf({Variant(), text}), 2, 0);
        VarArrayPut(m, Variant(), 2, 1);
        return m;
    }
    }
}

TEST_F(KvConverterTest, ConvertValueConvertsTextsAtEveryDepthAndKeepsNullAndEmpty) {
    const auto conv = Converter(936, "UICodePage=950\r\n");
    const struct {
        TConvertKind kind;
        AnsiString in;
        AnsiString out;
    } kinds[] = {
        {0, GB(Simplified), GB(Simplified)},    {1, BIG5(Traditional), GB(Simplified)},
        {2, GB(Simplified), BIG5(Traditional)}, {3, GB(Simplified), GB(Simplified)},
        {4, GB(Simplified), GB(Simplified)},
    };
    for (const auto& k : kinds)
        for (int shape = 0; shape < 5; ++shape) {
            SCOPED_TRACE("kind " + std::to_string(k.kind) + " shape " + std::to_string(shape));
            EXPECT_EQ(Show(conv->ConvertValue(k.kind, Shape(shape, k.in))),
                      Show(Shape(shape, k.out)));
        }
    // A number comes back as its text, converted; kinds that convert nothing keep it.
    EXPECT_EQ(Show(conv->ConvertValue(2, 5)), Show(Variant(AnsiString("5"))));
    EXPECT_EQ(Show(conv->ConvertValue(3, 5)), Show(Variant(5)));
    EXPECT_EQ(Show(conv->ConvertValue(1, VarArrayOf({5}))), Show(VarArrayOf({"5"})));
}

TEST_F(KvConverterTest, WithoutATranslatorNothingIsConverted) {
    const auto conv = Converter(936, "");
    for (TConvertKind kind : {1, 2})
        EXPECT_EQ(Show(conv->ConvertValue(kind, Shape(3, GB(Simplified)))),
                  Show(Shape(3, GB(Simplified))));
    EXPECT_EQ(conv->GBToBIG5Text(GB(Simplified)), GB(Simplified));
}

TEST_F(KvConverterTest, OnlyTheDirectionsBackFromTheScreenSwallowErrors) {
    const auto conv = Converter(936, "UICodePage=950\r\n"); // UIKind 2, ConvertMode 2
    // An object has no text: converting it fails.
    const Variant object = DispatchPtr();
    ASSERT_THROW(conv->ConvertValue(2, object), Exception);
    const struct {
        const char* name;
        Variant (TCodeConverter::*direction)(const Variant&) const;
        bool swallows;
    } directions[] = {
        {"ToUI", &TCodeConverter::ToUI, false},
        {"DBToUI", &TCodeConverter::DBToUI, false},
        {"FromUI", &TCodeConverter::FromUI, true},
        {"UIToDB", &TCodeConverter::UIToDB, true},
    };
    for (const auto& d : directions) {
        SCOPED_TRACE(d.name);
        if (d.swallows)
            EXPECT_EQ(Show(((*conv).*d.direction)(object)), Show(object));
        else
            EXPECT_THROW(((*conv).*d.direction)(object), Exception);
    }
    // The screen's text goes back to the program's.
    EXPECT_EQ(conv->FromUI(conv->ToUI(GB(Simplified))), Variant(GB(Simplified)));
}

// A form with one control of each kind the walk knows, all texts in GB.
struct WalkForm {
    explicit WalkForm(const AnsiString& text) {
        form->SetCaption(text);
        form->SetHint(text);
        label->SetName("lblPlain");
        label->SetParent(form.get());
        label->SetCaption(text);
        label->SetHint(text);
        label->SetParentFont(true);
        combo->SetName("cboList");
        combo->SetParent(form.get());
        combo->Items()->SetText(text + "\r\n" + text);
        combo->SetItemIndex(1);
        pick->SetName("cboPick");
        pick->SetParent(form.get());
        pick->SetStyle(csDropDownList);
        pick->Items()->SetText(text);
        list->SetParent(form.get());
        list->Items()->SetText(text);
        memo->SetParent(form.get());
        memo->Lines()->SetText(text);
        edit->SetParent(form.get());
        edit->SetText(text);
        bar->SetParent(form.get());
        bar->Panels()->Add()->SetText(text);
        view->SetParent(form.get());
        view->Columns()->Add()->SetCaption(text);
        view->Columns()->Add()->SetCaption(text);
        TListItem* item = view->Items()->Add();
        item->SetCaption(text);
        item->SubItems()->Add(text);
        item->SubItems()->Add(text); // no column of its own
        grid->SetName("dbgTitles");
        grid->SetParent(form.get());
        grid->SetHint(text);
        cells->SetParent(form.get());
        cells->SetColCount(2);
        cells->SetRowCount(2);
        cells->SetCells(1, 1, text);
    }

    Owned<TForm> form = New<TForm>(nullptr);
    TLabel* label = NewComponent<TLabel>(*form);
    TComboBox* combo = NewComponent<TComboBox>(*form);
    TComboBox* pick = NewComponent<TComboBox>(*form);
    TListBox* list = NewComponent<TListBox>(*form);
    TMemo* memo = NewComponent<TMemo>(*form);
    TEdit* edit = NewComponent<TEdit>(*form);
    TStatusBar* bar = NewComponent<TStatusBar>(*form);
    TListView* view = NewComponent<TListView>(*form);
    TPopupMenu* menu = NewComponent<TPopupMenu>(*form);
    TDBGrid* grid = NewComponent<TDBGrid>(*form);
    TStringGrid* cells = NewComponent<TStringGrid>(*form);
};

TEST_F(KvConverterTest, TheFormWalkFollowsTheUserInterfaceKind) {
    const AnsiString gb = GB(Simplified);
    const AnsiString big5 = BIG5(Traditional);
    const struct {
        int system;
        const char* keys;
        bool texts;      // texts become BIG5
        bool caption;    // the form's caption becomes BIG5
        int charset;     // of fonts, 0: left alone
        bool ownerDrawn; // lists, combo boxes and menus
    } cases[] = {
        {936, "DBCodePage=950\r\n", false, false, 0, false},
        {936, "UICodePage=950\r\n", true, false, BIG5Charset, true},
        {950, "", true, true, BIG5Charset, true},
        {950, "UICodePage=936\r\n", false, true, GB2312Charset, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.system) + " " + c.keys);
        const ScreenFontsScope screen;
        const auto conv = Converter(c.system, c.keys);
        WalkForm f(gb);
        const TFontCharset before = f.label->Font()->Charset();
        conv->ConvertForm(f.form.get(), "", true);

        const AnsiString& text = c.texts ? big5 : gb;
        EXPECT_EQ(f.form->Caption(), c.caption ? big5 : gb);
        EXPECT_EQ(f.form->Hint(), text);
        EXPECT_EQ(f.label->Caption(), text);
        EXPECT_EQ(f.label->Hint(), text);
        EXPECT_EQ(f.combo->Items()->Strings(1), text);
        EXPECT_EQ(f.combo->ItemIndex(), 1);
        EXPECT_EQ(f.list->Items()->Strings(0), text);
        EXPECT_EQ(f.memo->Lines()->Strings(0), text);
        EXPECT_EQ(f.edit->Text(), gb);
        EXPECT_EQ(f.bar->Panels()->Items(0)->Text(), text);
        EXPECT_EQ(f.grid->Hint(), text);
        EXPECT_EQ(f.view->Columns()->Items(1)->Caption(), text);
        EXPECT_EQ(f.view->Items()->Item(0)->Caption(), text);
        EXPECT_EQ(f.view->Items()->Item(0)->SubItems()->Strings(0), text);
        EXPECT_EQ(f.view->Items()->Item(0)->SubItems()->Strings(1), gb);
        EXPECT_EQ(f.cells->Cells(1, 1), text);

        const TFontCharset charset = c.charset ? TFontCharset(c.charset) : before;
        EXPECT_EQ(f.label->Font()->Charset(), charset);
        EXPECT_EQ(f.grid->TitleFont()->Charset(), charset);
        if (c.charset) {
            EXPECT_EQ(Screen->HintFont()->Charset(), charset);
        }
        EXPECT_EQ(f.list->Style(), c.ownerDrawn ? lbOwnerDrawFixed : lbStandard);
        EXPECT_EQ(f.menu->OwnerDraw(), c.ownerDrawn);
        if (!c.ownerDrawn) {
            EXPECT_EQ(f.combo->Style(), csDropDown);
            EXPECT_EQ(f.pick->ItemIndex(), -1);
        } else if (c.texts) {
            // The class step makes every combo box owner-drawn with a fixed height and
            // selects the first item where none is.
            EXPECT_EQ(f.combo->Style(), csOwnerDrawFixed);
            EXPECT_EQ(f.pick->ItemIndex(), 0);
        } else {
            EXPECT_EQ(f.combo->Style(), csOwnerDrawVariable);
            EXPECT_EQ(f.pick->Style(), csOwnerDrawFixed);
        }
    }
}

TEST_F(KvConverterTest, ExclusionEntriesLeaveComponentsOrTheirGroupsAlone) {
    const ScreenFontsScope screen;
    const auto conv = Converter(936, "UICodePage=950\r\n");
    const AnsiString gb = GB(Simplified);
    const AnsiString big5 = BIG5(Traditional);
    WalkForm f(gb);
    const TFontCharset before = f.grid->Font()->Charset();
    conv->ConvertFormFiltered(f.form.get(),
                              VarArrayOf({"LBLPLAIN", VarArrayOf({"dbgTitles", "TitleFont"}),
                                          VarArrayOf({"cboList", "Items", "Style"})}),
                              false);
    // A bare name: the component is left whole, but no longer takes its parent's font.
    EXPECT_EQ(f.label->Caption(), gb);
    EXPECT_EQ(f.label->Hint(), gb);
    EXPECT_FALSE(f.label->ParentFont());
    // "TitleFont" holds "Font": both fonts stay, the hint is converted.
    EXPECT_EQ(f.grid->Hint(), big5);
    EXPECT_EQ(f.grid->Font()->Charset(), before);
    EXPECT_EQ(f.grid->TitleFont()->Charset(), before);
    // Items and style stay, the font follows; the class step does not run.
    EXPECT_EQ(f.combo->Items()->Strings(0), gb);
    EXPECT_EQ(f.combo->Style(), csDropDown);
    EXPECT_EQ(f.combo->Font()->Charset(), BIG5Charset);
    // Components without an entry are converted; without Deep grids keep their cells.
    EXPECT_EQ(f.memo->Lines()->Strings(0), big5);
    EXPECT_EQ(f.pick->Style(), csOwnerDrawFixed);
    EXPECT_EQ(f.cells->Cells(1, 1), gb);
}

TEST_F(KvConverterTest, ExclusionsNeedAFilteredWalk) {
    const ScreenFontsScope screen;
    const auto conv = Converter(936, "UICodePage=950\r\n");
    WalkForm f(GB(Simplified));
    // An empty filter text gives no entries: the whole form is converted.
    conv->ConvertFormFiltered(f.form.get(), AnsiString(), true);
    EXPECT_EQ(f.label->Caption(), BIG5(Traditional));
    // A single empty entry matches only components without a name.
    WalkForm g(GB(Simplified));
    conv->ConvertFormFiltered(g.form.get(), VarArrayOf({""}), true);
    EXPECT_EQ(g.label->Caption(), BIG5(Traditional));
    EXPECT_EQ(g.memo->Lines()->Strings(0), GB(Simplified));
}

// The texts a control drew, as the screen shows them: each in the code page of the
// font it was drawn with.
std::vector<std::string> ShownTexts(const TCanvasRecording& Recording) {
    std::vector<std::string> texts;
    for (const TCanvasOp& op : Recording.Ops)
        if (!op.Text.empty())
            texts.push_back(AnsiToUtf8(op.Text, FontCodePage(op.Font)));
    return texts;
}

TEST_F(KvConverterTest, OwnerDrawnListsAndMenusShowTheirTextsInTraditionalAndKeepTheChoice) {
    const ScreenFontsScope screen;
    const auto conv = Converter(936, "UICodePage=950\r\n");
    Owned<TForm> form = New<TForm>(nullptr);
    auto* combo = NewComponent<TComboBox>(*form);
    combo->SetParent(form.get());
    combo->Items()->SetText(GB("采购\r\n头发\r\n发展"));
    combo->SetItemIndex(1);
    auto* list = NewComponent<TListBox>(*form);
    list->SetParent(form.get());
    list->SetBounds(0, 40, 120, 80);
    list->Items()->SetText(GB("采购\r\n头发\r\n发展"));
    auto* menu = NewComponent<TPopupMenu>(*form);
    auto* save = NewComponent<TMenuItem>(*form);
    save->SetCaption(GB("保存(&S)"));
    save->SetShortCut(ShortCut('S', {ssCtrl}));
    auto* back = NewComponent<TMenuItem>(*form);
    back->SetCaption(GB("退货"));
    back->SetEnabled(false);
    menu->Items()->Add(save);
    menu->Items()->Add(back);

    conv->ConvertForm(form.get(), "", true);
    ASSERT_EQ(combo->Style(), csOwnerDrawFixed);
    ASSERT_EQ(list->Style(), lbOwnerDrawFixed);
    ASSERT_TRUE(menu->OwnerDraw());
    EXPECT_EQ(combo->ItemIndex(), 1);
    list->SetItemIndex(2); // a list box's new items come unselected
    form->Show();

    // No drawing handlers: the items' texts in the controls' fonts, which now have
    // the BIG5 character set; the box shows its item, then its open list.
    combo->SetDroppedDown(true);
    {
        const TCanvasRecorder rec(*combo->Canvas());
        combo->Repaint();
        EXPECT_THAT(ShownTexts(rec.Recording()), ElementsAre("頭髮", "採購", "頭髮", "發展"));
    }
    combo->SetDroppedDown(false);
    {
        const TCanvasRecorder rec(*list->Canvas());
        list->Repaint();
        EXPECT_THAT(ShownTexts(rec.Recording()), ElementsAre("採購", "頭髮", "發展"));
    }
    // Menu items by the screen's menu font, a size of their own first.
    TCanvas canvas;
    const TCanvasRecorder rec(canvas);
    int y = 0;
    for (TMenuItem* item : {save, back}) {
        int w = 0, h = 0;
        item->MeasureItem(&canvas, w, h);
        EXPECT_GT(w, canvas.TextWidth(item->Caption()) / 2);
        EXPECT_GT(h, 0);
        item->DrawItem(&canvas, Bounds(0, y, w, h), item == save);
        y += h;
    }
    EXPECT_THAT(ShownTexts(rec.Recording()), ElementsAre("保存(&S)", "Ctrl+S", "退貨"));
    const auto fills = rec.Recording().OfKind(TCanvasOpKind::FillRect);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0]->Brush.Color, clHighlight);
    EXPECT_EQ(rec.Recording().OfKind(TCanvasOpKind::DrawText).back()->Font.Color, clGrayText);

    // The keys still move the choice.
    combo->Perform(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(combo->ItemIndex(), 2);
    list->Perform(WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(list->ItemIndex(), 1);
}

} // namespace
