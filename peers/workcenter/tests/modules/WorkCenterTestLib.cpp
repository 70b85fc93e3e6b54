// A program library for the host's tests. Its GetController hands out the
// product's controller, which opens this form: an edit for a code, a supplier
// pair filled from the pick window, a save button that asks before it saves, a
// disabled button, a menu with a print command (Ctrl+P) and a disabled one, a
// tool bar with a copy button and a disabled one, and
// a data module that connects to the application server as the configuration
// says (UserGroup shows the server's answer) and holds a dataset, cdsHead, whose
// CODE the save button fills.
#include "framework/DLLFunc.h"
#include "framework/DLLMTCtrller.h"
#include "framework/RadicalCF.h"
#include "platform/data/DBClient.h"
#include "platform/vcl/ComCtrls.h"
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

        mnuMain = NewComponent<TMainMenu>(*this);
        mnuMain->SetName("mnuMain");
        miPrint = Item("miPrint", "&Print", TextToShortCut("Ctrl+P"));
        miPrint->OnClick = {this, &TfrmHostTest::miPrintClick};
        miDelete = Item("miDelete", "&Delete", 0);
        miDelete->SetEnabled(false);
        SetMenu(mnuMain);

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
        cdsHead->CreateDataSet();
        cdsHead->Append();
    }

    TEdit* edCode;
    TEdit* edSupplier;
    TEdit* edName;
    TButton* btnSave;
    TButton* btnVoid;
    TMainMenu* mnuMain;
    TMenuItem* miPrint;
    TMenuItem* miDelete;
    TToolBar* tbMain;
    TToolButton* tbCopy;
    TToolButton* tbVoid;
    TClientDataSet* cdsHead;
    // What the last command did.
    AnsiString Status;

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
            Status = "not saved";
            return;
        }
        Status = "saved";
        cdsHead->FieldByName("CODE")->SetAsString(edCode->Text());
        cdsHead->Post();
        ResultCode = 7;
        ResultValue = edCode->Text();
    }
    void miPrintClick(TObject*) { Status = "printed"; }
    void tbCopyClick(TObject*) { Status = "copied"; }

protected:
    void DoCreate() override {
        inherited::DoCreate();
        SetName("frmHostTest");
    }

private:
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
    c.ReadOnly("UserGroup", [](TfrmHostTest& f) { return f.Brokers->UserGroup; });
});

} // namespace wctest

extern "C" __attribute__((visibility("default"))) vorx::TDLLBaseController* GetController() {
    vorx::frmRadicalClass = wctest::TfrmHostTest::StaticClass();
    return vorx::DLLControllerClass.Create().release();
}
