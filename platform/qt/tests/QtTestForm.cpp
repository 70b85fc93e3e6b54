/*
 * Builds the test form entirely in code. The constructor sets the caption, bounds and key preview,
 * places every control through Place, fills the combo box and the list, and then wires handlers.
 * Each handler appends one line to log, so tests can read which events reached the model and in
 * what order. Place creates a component owned by the form, names it, parents it to the given
 * parent or to the form, and sets its bounds.
 */
#include "platform/qt/tests/QtTestForm.h"

#include "platform/rtl/CodePage.h"

namespace kvqt {

using namespace kv;

KV_IMPLEMENT_CLASS(TQtTestForm);

// A null parent means the form itself. Bounds are relative to the parent, so the radio buttons at
// (10, 20) and (10, 44) sit inside grpMode.
template <class C>
C* TQtTestForm::Place(const char* name, int left, int top, int width, int height,
                      TWinControl* parent) {
    C* c = NewComponent<C>(*this);
    c->SetName(name);
    c->SetParent(parent ? parent : this);
    c->SetBounds(left, top, width, height);
    return c;
}

TQtTestForm::TQtTestForm(TComponent* AOwner) : TForm(AOwner) {
    SetName("frmQtTest");
    SetCaption(KV_T("退货单"));
    SetBounds(100, 80, 420, 340);
    // Key preview is turned on together with OnKeyDown, so FormKeyDown is the form-level handler
    // that logs key presses.
    SetKeyPreview(true);
    OnKeyDown = {this, &TQtTestForm::FormKeyDown};

    lblName = Place<TLabel>("lblName", 8, 12, 60, 13);
    lblName->SetCaption("&Name");
    edName = Place<TEdit>("edName", 80, 8, 120, 21);
    edCode = Place<TEdit>("edCode", 80, 36, 120, 21);
    btnOk = Place<TButton>("btnOk", 320, 270, 75, 25);
    btnOk->SetCaption("OK");
    btnOk->SetDefault(true);
    btnOk->SetModalResult(mrOk);
    chkActive = Place<TCheckBox>("chkActive", 8, 64, 120, 17);
    chkActive->SetCaption("Active");
    cboKind = Place<TComboBox>("cboKind", 8, 90, 120, 21);
    // csDropDownList is the list-only style, which the mirror test expects to appear as a
    // non-editable combo box.
    cboKind->SetStyle(csDropDownList);
    cboKind->Items()->Add("Goods");
    cboKind->Items()->Add("Services");
    lstItems = Place<TListBox>("lstItems", 220, 8, 180, 120);
    for (const char* item : {"alpha", "beta", "gamma"})
        lstItems->Items()->Add(item);
    memNote = Place<TMemo>("memNote", 8, 120, 200, 60);
    grpMode = Place<TGroupBox>("grpMode", 220, 140, 180, 80);
    grpMode->SetCaption("Mode");
    rbFast = Place<TRadioButton>("rbFast", 10, 20, 100, 17, grpMode);
    rbFast->SetCaption("Fast");
    rbSafe = Place<TRadioButton>("rbSafe", 10, 44, 100, 17, grpMode);
    rbSafe->SetCaption("Safe");

    // Only edName, edCode and lstItems log entering and leaving.
    for (TWinControl* c : std::initializer_list<TWinControl*>{edName, edCode, lstItems}) {
        c->OnEnter = {this, &TQtTestForm::ControlEnter};
        c->OnExit = {this, &TQtTestForm::ControlExit};
    }
    // btnOk and lstItems share ControlClick; the Sender's Name tells the two apart in the log.
    btnOk->OnClick = {this, &TQtTestForm::ControlClick};
    lstItems->OnClick = {this, &TQtTestForm::ControlClick};
    edName->OnChange = {this, &TQtTestForm::EditChange};
}

void TQtTestForm::FormKeyDown(TObject*, Word& Key, TShiftState Shift) {
    // Produces "KeyDown <key code> <shift set>", for example "KeyDown 113 []" when no shift keys
    // are held.
    log.push_back("KeyDown " + std::to_string(Key) + " " +
                  SetToString(TypeInfo<TShiftState>(), Shift.Bits(), true));
}

void TQtTestForm::ControlClick(TObject* Sender) {
    log.push_back("Click " + static_cast<TComponent*>(Sender)->Name());
}

void TQtTestForm::ControlEnter(TObject* Sender) {
    log.push_back("Enter " + static_cast<TComponent*>(Sender)->Name());
}

void TQtTestForm::ControlExit(TObject* Sender) {
    log.push_back("Exit " + static_cast<TComponent*>(Sender)->Name());
}

void TQtTestForm::EditChange(TObject* Sender) {
    // Logs the edit's text after the change, for example "Change abc".
    log.push_back("Change " + static_cast<TCustomEdit*>(Sender)->Text());
}

} // namespace kvqt
