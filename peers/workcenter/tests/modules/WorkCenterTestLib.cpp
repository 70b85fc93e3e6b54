// A program library for the host's tests. Its GetController hands out the
// product's controller, which opens this form: an edit for a code, a supplier
// pair filled from the pick window, a day from the date window, a save button
// that asks before it saves, a disabled button, a menu with a print command
// (Ctrl+P), a disabled one and a submenu whose items its opening enables, a
// pop-up menu with a submenu, one that stays shut and one whose opening fails
// (Trail tells in which order the openings and commands ran), a tool bar with a
// copy button and a disabled one, a grid on cdsHead, a status bar whose second
// panel tells what the last command did, and a data module that connects to the
// application server as the configuration says (UserGroup shows the server's
// answer) and holds a dataset, cdsHead, whose CODE the save button fills.
// Read-only properties show what the host handed over and the day by the
// program's clock and by the server's.
#include "framework/AppServer.h"
#include "framework/DLLFunc.h"
#include "framework/DLLMTCtrller.h"
#include "framework/RadicalCF.h"
#include "platform/data/DBClient.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

namespace wctest {

using namespace kv;

class TfrmHostTest : public vorx::TfrmRadical {
    KV_CLASS(TfrmHostTest, vorx::TfrmRadical)
public:
    explicit TfrmHostTest(TComponent* AOwner) : TfrmRadical(AOwner) {
        edCode = Place<TEdit>("edCode", 0);
        edSupplier = Place<TEdit>("edSupplier", 1);
        edName = Place<TEdit>("edName", 2);
        btnSave = Place<TButton>("btnSave", 3);
        btnVoid = Place<TButton>("btnVoid", 4);
        btnSave->SetCaption("&Save");
        btnVoid->SetCaption("&Void");
        btnVoid->SetEnabled(false);
        edCode->OnKeyPress = {this, &TfrmHostTest::edCodeKeyPress};
        edCode->OnExit = {this, &TfrmHostTest::edCodeExit};
        edSupplier->OnKeyDown = {this, &TfrmHostTest::edSupplierKeyDown};
        btnSave->OnClick = {this, &TfrmHostTest::btnSaveClick};
        edDay = Place<TEdit>("edDay", 9);
        edDay->OnKeyDown = {this, &TfrmHostTest::edDayKeyDown};

        mnuMain = NewComponent<TMainMenu>(*this);
        mnuMain->SetName("mnuMain");
        miPrint = Item("miPrint", "&Print", TextToShortCut("Ctrl+P"));
        miPrint->OnClick = {this, &TfrmHostTest::miPrintClick};
        miDelete = Item("miDelete", "&Delete", 0);
        miDelete->SetEnabled(false);
        // Opening miBatch enables miBatchRun, two levels below it.
        miBatch = Item("miBatch", "&Batch", 0);
        miBatch->OnClick = {this, &TfrmHostTest::miBatchClick};
        miMore = SubItem(miBatch, "miMore");
        miBatchRun = SubItem(miMore, "miBatchRun");
        miBatchRun->SetEnabled(false);
        SetMenu(mnuMain);

        pmGrid = NewComponent<TPopupMenu>(*this);
        pmGrid->SetName("pmGrid");
        pmGrid->OnPopup = {this, &TfrmHostTest::Traced};
        miPopParent = SubItem(pmGrid->Items(), "miPopParent");
        miPopItem = SubItem(miPopParent, "miPopItem");
        miPopShut = SubItem(pmGrid->Items(), "miPopShut");
        miPopShut->SetEnabled(false);
        SubItem(miPopShut, "miPopBehind");
        miPopBroken = SubItem(pmGrid->Items(), "miPopBroken");
        miPopBroken->OnClick = {this, &TfrmHostTest::miPopBrokenClick};
        SubItem(miPopBroken, "miPopBeyond");

        tbMain = NewComponent<TToolBar>(*this);
        tbMain->SetName("tbMain");
        tbMain->SetParent(this);
        tbMain->SetAlign(alTop);
        tbCopy = Tool("tbCopy");
        tbCopy->OnClick = {this, &TfrmHostTest::tbCopyClick};
        tbVoid = Tool("tbVoid");
        tbVoid->SetEnabled(false);
        DataModule = NewComponent<vorx::TdmRadical>(*this);
        cdsHead = NewComponent<TClientDataSet>(*DataModule);
        cdsHead->SetName("cdsHead");
        cdsHead->FieldDefs()->Add("CODE", ftString, 10);
        cdsHead->FieldDefs()->Add("NAME", ftString, 20);
        cdsHead->CreateDataSet();
        cdsHead->Append();

        dsHead = NewComponent<TDataSource>(*DataModule);
        dsHead->SetDataSet(cdsHead);
        gdHead = Place<TDBGrid>("gdHead", 5);
        gdHead->SetHeight(80);
        gdHead->SetDataSource(dsHead);

        stbMain = NewComponent<TStatusBar>(*this);
        stbMain->SetName("stbMain");
        stbMain->SetParent(this);
        stbMain->Panels()->Add()->SetText("ready");
        stbMain->Panels()->Add();
    }

    TEdit* edCode;
    TEdit* edSupplier;
    TEdit* edName;
    TButton* btnSave;
    TButton* btnVoid;
    TEdit* edDay;
    TMainMenu* mnuMain;
    TMenuItem* miPrint;
    TMenuItem* miDelete;
    TMenuItem* miBatch;
    TMenuItem* miMore;
    TMenuItem* miBatchRun;
    TPopupMenu* pmGrid;
    TMenuItem* miPopParent;
    TMenuItem* miPopItem;
    TMenuItem* miPopShut;
    TMenuItem* miPopBroken;
    TToolBar* tbMain;
    TToolButton* tbCopy;
    TToolButton* tbVoid;
    TClientDataSet* cdsHead;
    TDataSource* dsHead;
    TDBGrid* gdHead;
    // Panel 1 shows what the last command did.
    TStatusBar* stbMain;
    // What the last command did.
    AnsiString Status;
    // The menus opened and the menu commands run, in order: "pmGrid miPopParent ".
    AnsiString Trail;

    // A two-row array of names and values as "[0..1,0..n] NAME=VALUE;...", else
    // its debug text.
    AnsiString OpenParamText() const {
        const Variant& p = OpenParam;
        if (!VarIsArray(p) || VarArrayDimCount(p) != 2)
            return VarToDebugString(p);
        const auto bounds = [&p](int dim) {
            return IntToStr(VarArrayLowBound(p, dim)) + ".." + IntToStr(VarArrayHighBound(p, dim));
        };
        AnsiString text = "[" + bounds(1) + "," + bounds(2) + "]";
        const int names = VarArrayLowBound(p, 1);
        for (int j = VarArrayLowBound(p, 2); j <= VarArrayHighBound(p, 2); ++j)
            text += (j == VarArrayLowBound(p, 2) ? " " : ";") + VarToStr(VarArrayGet(p, names, j)) +
                    "=" + VarToStr(VarArrayGet(p, names + 1, j));
        return text;
    }

    // Letters typed into the code become capitals; "BAD" does not let the focus go.
    void edCodeKeyPress(TObject*, char& Key) {
        if (Key >= 'a' && Key <= 'z')
            Key = static_cast<char>(Key - 'a' + 'A');
    }
    void edCodeExit(TObject*) {
        if (edCode->Text() == "BAD")
            edCode->SetFocus();
    }
    // F2: the supplier from the host's pick window; F6: a message of the catalogue.
    void edSupplierKeyDown(TObject*, Word& Key, TShiftState) {
        if (Key == VK_F2) {
            Variant rows;
            Brokers->F2GetData("PURMA", "01", Variant(), edSupplier->Text(), false, false, "", 0,
                               "", "", "", rows);
            if (VarIsArray(rows)) {
                edSupplier->SetText(VarToStr(rows[0][0]));
                edName->SetText(VarToStr(rows[0][1]));
            }
            Key = 0;
        } else if (Key == VK_F6) {
            Brokers->ShowMsg("E", "000038", {});
            Key = 0;
        }
    }
    void btnSaveClick(TObject*) {
        if (kv::MessageDlg("Save the document?", mtConfirmation, {mbYes, mbNo}, 0) != mrYes) {
            Did("not saved");
            return;
        }
        Did("saved");
        cdsHead->FieldByName("CODE")->SetAsString(edCode->Text());
        cdsHead->Post();
        ResultCode = 7;
        ResultValue = edCode->Text();
    }
    // F2: the day from the host's date window, as it answers ("yyyymmdd").
    void edDayKeyDown(TObject*, Word& Key, TShiftState) {
        if (Key != VK_F2)
            return;
        AnsiString picked;
        Brokers->ShowInputDay(false, edDay->Text(), picked);
        if (picked.empty())
            Did("no day");
        else
            edDay->SetText(picked);
        Key = 0;
    }
    void miBatchClick(TObject* Sender) {
        miBatchRun->SetEnabled(true);
        Traced(Sender);
    }
    void miPopBrokenClick(TObject*) { throw Exception("The submenu cannot open"); }
    void Traced(TObject* Sender) { Trail += static_cast<TComponent*>(Sender)->Name() + " "; }
    void miPrintClick(TObject*) { Did("printed"); }
    void tbCopyClick(TObject*) { Did("copied"); }

protected:
    void DoCreate() override {
        inherited::DoCreate();
        SetName("frmHostTest");
    }

private:
    void Did(const char* what) {
        Status = what;
        stbMain->Panels()->Items(1)->SetText(what);
    }
    template <class T> T* Place(const char* name, int row) {
        T* control = NewComponent<T>(*this);
        control->SetName(name);
        control->SetParent(this);
        control->SetBounds(8, 8 + row * 28, 160, 24);
        return control;
    }
    TToolButton* Tool(const char* name) {
        TToolButton* button = NewComponent<TToolButton>(*this);
        button->SetName(name);
        button->SetParent(tbMain);
        return button;
    }
    TMenuItem* SubItem(TMenuItem* parent, const char* name) {
        TMenuItem* item = NewComponent<TMenuItem>(*this);
        item->SetName(name);
        item->SetCaption(name);
        item->OnClick = {this, &TfrmHostTest::Traced};
        parent->Add(item);
        return item;
    }
    TMenuItem* Item(const char* name, const char* caption, TShortCut shortCut) {
        TMenuItem* item = NewComponent<TMenuItem>(*this);
        item->SetName(name);
        item->SetCaption(caption);
        item->SetShortCut(shortCut);
        mnuMain->Items()->Add(item);
        return item;
    }
};

KV_IMPLEMENT_CLASS(TfrmHostTest, [](auto& c) {
    c.Property("Status", &TfrmHostTest::Status);
    c.Property("Trail", &TfrmHostTest::Trail);
    c.ReadOnly("UserGroup", [](TfrmHostTest& f) { return f.Brokers->UserGroup; });
    c.ReadOnly("GridField", [](TfrmHostTest& f) {
        TField* field = f.gdHead->SelectedField();
        return field ? field->FieldName() : AnsiString();
    });
    // What the host handed over: the locate text, the open mode and its parameters.
    c.ReadOnly("LocateText", [](TfrmHostTest& f) { return f.LocateText; });
    c.ReadOnly("OpenMode", [](TfrmHostTest& f) { return static_cast<int>(f.OpenMode); });
    c.ReadOnly("OpenParamText", [](TfrmHostTest& f) { return f.OpenParamText(); });
    // The day by the program's clock, and by the application server's.
    c.ReadOnly("ClientToday", [](TfrmHostTest&) { return FormatDateTime("yyyymmdd", Date()); });
    c.ReadOnly("ServerToday",
               [](TfrmHostTest& f) { return vorx::AppServerToday(f.DataModule->AppServer); });
});

} // namespace wctest

extern "C" __attribute__((visibility("default"))) vorx::TDLLBaseController* GetController() {
    vorx::frmRadicalClass = wctest::TfrmHostTest::StaticClass();
    return vorx::DLLControllerClass.Create().release();
}
