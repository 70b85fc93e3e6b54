// A program library for the host that opens a gallery of the system's own
// controls on a client dataset of return lines it fills itself: labelled edits
// with the label on each side, a button edit on the item and a lookup button
// beside a plain edit (both ask this form for the F2 action, which opens the
// host's pick window and fills the field), glyph buttons, the amount grid on the
// lines, the check boxes, radio buttons on two panels, check lists in each check
// style, a bound label and the page control.
#include "controls/BtChkBox.h"
#include "controls/ChkList.h"
#include "controls/DBLabel.h"
#include "controls/ExtPage.h"
#include "controls/F2Button.h"
#include "controls/FDBGrid.h"
#include "controls/FDbChkBox.h"
#include "controls/GSpdBtn.h"
#include "controls/KVCheckBox.h"
#include "controls/KrvEdit.h"
#include "controls/KvRadioButton.h"
#include "framework/DLLFunc.h"
#include "framework/DLLMTCtrller.h"
#include "framework/RadicalCF.h"
#include "platform/rtl/CodePage.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/widgets/WwClientDataSet.h"

namespace gallery {

using namespace kv;
using namespace vorx;

// One demo line: the item code, the quantity, the amount and the Y/N value stored in TJ020.
struct TLine {
    const char* item;
    double qty;
    double amount;
    const char* confirmed;
};

// Five lines, among them a negative amount (-0.58) and a nine-digit one (123456789), both shown
// through the grid's currency style.
constexpr TLine kLines[] = {
    {"RM-1001", 200, 4.5, "Y"}, {"RM-1002", 1500, 31.95, "N"},  {"RM-1003", 12, -0.58, "N"},
    {"RM-2001", 3, 37.5, "Y"},  {"RM-1001", 1, 123456789, "N"},
};

class TfrmGallery : public TfrmRadical {
    KV_CLASS(TfrmGallery, TfrmRadical)
public:
    explicit TfrmGallery(TComponent* AOwner) : TfrmRadical(AOwner) {
        // MakeLines must run first, because the edits, the grid and the bound check box all take
        // dsLines, which it creates. The F2 message carries the control that asked in its LParam.
        MakeLines();
        MakeEdits();
        MakeButtons();
        MakeGrid();
        MakeChecks();
        MakePages();
        SetMessageHandler(WM_F2WINDOW,
                          [this](TMessage& m) { PickFor(reinterpret_cast<TControl*>(m.LParam)); });
    }

    TwwClientDataSet* cdsLines = nullptr;
    TDataSource* dsLines = nullptr;
    TKvBtnDBEdit* edItem = nullptr;
    TKvEdit* edSupplier = nullptr;
    TFDBGrid* gdLines = nullptr;

    // Counts the rows appended from kLines plus any added since; it needs the cdsLines made in the
    // constructor.
    int LineCount() const { return cdsLines->RecordCount(); }

protected:
    void DoCreate() override {
        inherited::DoCreate();
        SetName("frmGallery");
        SetClientWidth(820);
        SetClientHeight(560);
    }

private:
    // Makes a control owned by the form, then names, parents and places it from the rectangle's
    // corners; Bounds(70, 10, 100, 21) gives a 100 by 21 control at (70, 10).
    template <class T> T* Put(const char* name, TWinControl* parent, TRect at) {
        T* c = NewComponent<T>(*this);
        c->SetName(name);
        c->SetParent(parent);
        c->SetBounds(at.Left, at.Top, at.Width(), at.Height());
        return c;
    }

    void MakeLines() {
        cdsLines = NewComponent<TwwClientDataSet>(*this);
        cdsLines->SetName("cdsLines");
        cdsLines->FieldDefs()->Add("TJ003", ftString, 4);
        cdsLines->FieldDefs()->Add("TJ004", ftString, 20);
        cdsLines->FieldDefs()->Add("TJ010", ftFloat);
        cdsLines->FieldDefs()->Add("TJ030", ftFloat);
        cdsLines->FieldDefs()->Add("TJ020", ftString, 1);
        cdsLines->CreateDataSet();
        // TJ020 is shown as a check box with Y as its checked value and N as its unchecked one.
        cdsLines->ControlType()->Add("TJ020;CheckBox;Y;N");
        int no = 0;
        for (const TLine& line : kLines) {
            cdsLines->Append();
            // The %.4d format pads to four digits, so the lines are numbered 0001 through 0005.
            cdsLines->FieldByName("TJ003")->SetAsString(Format("%.4d", {++no}));
            cdsLines->FieldByName("TJ004")->SetAsString(line.item);
            cdsLines->FieldByName("TJ010")->SetAsFloat(line.qty);
            cdsLines->FieldByName("TJ030")->SetAsFloat(line.amount);
            cdsLines->FieldByName("TJ020")->SetAsString(line.confirmed);
            cdsLines->Post();
        }
        const std::pair<const char*, const char*> labels[] = {{"TJ003", "序号"},
                                                              {"TJ004", "品号"},
                                                              {"TJ010", "数量"},
                                                              {"TJ030", "金额"},
                                                              {"TJ020", "确认"}};
        for (const auto& [field, label] : labels)
            cdsLines->FieldByName(field)->SetDisplayLabel(Utf8ToAnsi(label));
        cdsLines->First();
        dsLines = NewComponent<TDataSource>(*this);
        dsLines->SetName("dsLines");
        dsLines->SetDataSet(cdsLines);
    }

    void MakeEdits() {
        const std::tuple<const char*, TLabelPosition, TRect> sides[] = {
            {"edLeft", lpLeft, Bounds(70, 10, 100, 21)},
            {"edRight", lpRight, Bounds(200, 10, 100, 21)},
            {"edAbove", lpAbove, Bounds(70, 60, 100, 21)},
            {"edBelow", lpBelow, Bounds(200, 45, 100, 21)},
        };
        for (const auto& [name, side, at] : sides) {
            auto* ed = Put<TKvEdit>(name, this, at);
            // The pointer arithmetic skips the first two characters, so "edLeft" is captioned
            // "Left".
            ed->SetCaption(name + 2);
            ed->SetLabelPosition(side);
        }
        edItem = Put<TKvBtnDBEdit>("edItem", this, Bounds(70, 100, 100, 21));
        edItem->SetDataSource(dsLines);
        edItem->SetDataField("TJ004");
        edItem->SetCaption(KV_T("品号"));
        edSupplier = Put<TKvEdit>("edSupplier", this, Bounds(70, 130, 100, 21));
        edSupplier->SetCaption(KV_T("供应商"));
        auto* lookup = Put<TF2Button>("btnSupplier", this, Bounds(0, 0, 10, 10));
        // PickFor treats any asking control other than edItem as edSupplier and writes the picked
        // code into it.
        lookup->SetF2Control(edSupplier);
        auto* qty = Put<TDBEdit>("edQty", this, Bounds(250, 100, 80, 21));
        qty->SetDataSource(dsLines);
        qty->SetDataField("TJ010");
        auto* bound = Put<TDBLabel>("lblQty", this, Bounds(0, 0, 40, 13));
        // The bound label passes the focus to the quantity edit.
        bound->SetFocusControl(qty);
        Put<TKvComboBox>("cbKind", this, Bounds(250, 130, 80, 21))->SetCaption(KV_T("类别"));
    }

    void MakeButtons() {
        const std::pair<const char*, int> glyphs[] = {
            {"btnClear", 4}, {"btnDelete", 47}, {"btnLookup", 8}, {"btnMissing", 99}};
        // Each button sits 30 pixels right of the one before it, at x = 360, 390, 420 and 450.
        int x = 360;
        for (const auto& [name, number] : glyphs) {
            auto* b = Put<TGSpeedButton>(name, this, Bounds(x, 10, 25, 25));
            b->SetGlyphIndex(number);
            x += 30;
        }
    }

    void MakeGrid() {
        gdLines = Put<TFDBGrid>("gdLines", this, Bounds(10, 170, 520, 220));
        gdLines->SetDataSource(dsLines);
        // The options are copied, changed and set back, so dgEditing is added to whatever the grid
        // already had.
        TDBGridOptions options = gdLines->Options();
        options.Include(dgEditing);
        gdLines->SetOptions(options);
        TCurrencyStyle* amounts = gdLines->CHNCurrencyFields();
        amounts->SetCurrencyNames("TJ010=0;TJ030");
        amounts->SetCurrencySymbol(KV_T("￥"));
        amounts->SetShowNegativeColor(true);
        amounts->Set_Enabled(true);
        // For each of the two fields, every column is scanned by field name; a field without a
        // column is simply skipped.
        for (const char* field : {"TJ010", "TJ030"})
            for (int i = 0; i < gdLines->Columns()->Count(); ++i)
                if (gdLines->Columns()->Items(i)->FieldName() == field)
                    gdLines->Columns()->Items(i)->SetWidth(130);
    }

    void MakeChecks() {
        auto* bit = Put<TBitCheckBox>("chkBit", this, Bounds(560, 50, 120, 17));
        bit->SetCaption(KV_T("三态(&B)"));
        bit->SetAllowGrayed(true);
        auto* confirm = Put<TFDbCheckBox>("chkConfirm", this, Bounds(560, 75, 120, 17));
        confirm->SetDataSource(dsLines);
        confirm->SetDataField("TJ020");
        Put<TKVCheckBox>("chkKV", this, Bounds(560, 100, 120, 17))->SetCaption(KV_T("普通"));
        const char* panels[] = {"pnlA", "pnlB"};
        int y = 125;
        // Each panel holds its own pair of radio buttons, so the pairs are grouped apart. The
        // panels are placed at y = 125 and y = 160.
        for (const char* panel : panels) {
            auto* p = Put<TPanel>(panel, this, Bounds(560, y, 240, 30));
            p->SetCaption("");
            for (int i = 1; i <= 2; ++i) {
                // Adding 3 to the panel name skips "pnl", which gives the names rbA1, rbA2, rbB1
                // and rbB2.
                const AnsiString name = AnsiString("rb") + (panel + 3) + std::to_string(i);
                auto* rb =
                    Put<TKvRadioButton>(name.c_str(), p, Bounds(5 + (i - 1) * 115, 6, 110, 17));
                rb->SetCaption(name);
            }
            y += 35;
        }
        for (int style = 1; style <= 4; ++style) {
            const AnsiString name = "lstStyle" + std::to_string(style);
            // Styles 1 to 4 fill a two-by-two grid: style 1 sits at (560, 200), style 2 at (685,
            // 200), style 3 at (560, 280) and style 4 at (685, 280). In each list only the first
            // item is checked.
            auto* list = Put<TFCheckListBox>(
                name.c_str(), this,
                Bounds(560 + (style - 1) % 2 * 125, 200 + (style - 1) / 2 * 80, 120, 75));
            list->SetCheckStyle(style);
            list->Items()->Add("TJ010");
            list->Items()->Add("TJ030");
            list->Items()->Add("TJ020");
            list->SetChecked(0, true);
        }
    }

    void MakePages() {
        auto* pages = Put<TExtPageControl>("pcPages", this, Bounds(10, 400, 520, 150));
        const char* captions[] = {"单头", "单身", "隐藏", "其他"};
        int i = 0;
        for (const char* caption : captions) {
            auto* sheet = NewComponent<TTabSheet>(*this);
            // The sheets are named tsPage1 to tsPage4 in caption order.
            sheet->SetName(("tsPage" + std::to_string(++i)).c_str());
            sheet->SetPageControl(pages);
            sheet->SetCaption(Utf8ToAnsi(caption));
        }
        // Index 2 is the third sheet (tsPage3); its tab is hidden, and the first sheet is made
        // active.
        pages->Pages(2)->SetTabVisible(false);
        pages->SetActivePageIndex(0);
    }

    // The host's pick window for the control that asked, its first column into the field.
    void PickFor(TControl* control) {
        const bool item = control == edItem;
        Variant rows;
        // The item edit looks up in INVMB and any other control in PURMA, with the control's
        // current text passed as the starting value.
        Brokers->F2GetData(item ? "INVMB" : "PURMA", "01", Variant(), control->Text(), false, false,
                           "", 0, "", "", "", rows);
        // When the pick returns no array, nothing is changed.
        if (!VarIsArray(rows))
            return;
        const AnsiString code = VarToStr(rows[0][0]);
        if (item) {
            // Puts the current line into edit state before the item is set; nothing here posts it,
            // so it stays in edit state.
            cdsLines->Edit();
            cdsLines->FieldByName("TJ004")->SetAsString(code);
        } else {
            edSupplier->SetText(code);
        }
    }
};

KV_IMPLEMENT_CLASS(TfrmGallery, [](auto& c) {
    c.ReadOnly("LineCount", &TfrmGallery::LineCount);
    // True only while cdsLines is in insert state.
    c.ReadOnly("Inserting", [](TfrmGallery& f) { return f.cdsLines->State() == dsInsert; });
});

} // namespace gallery

extern "C" __attribute__((visibility("default"))) vorx::TDLLBaseController* GetController() {
    // The form class is stored before the controller is created. The caller takes ownership of the
    // released controller.
    vorx::frmRadicalClass = gallery::TfrmGallery::StaticClass();
    return vorx::DLLControllerClass.Create().release();
}
