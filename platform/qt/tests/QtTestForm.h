#pragma once
// A form with one control of each standard kind and handlers that record what
// reached them, built in code.
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include <string>
#include <vector>

namespace kvqt {

class TQtTestForm : public kv::TForm {
    KV_CLASS(TQtTestForm, kv::TForm)
public:
    explicit TQtTestForm(kv::TComponent* AOwner);

    kv::TLabel* lblName = nullptr;
    kv::TEdit* edName = nullptr;
    kv::TEdit* edCode = nullptr;
    kv::TButton* btnOk = nullptr;
    kv::TCheckBox* chkActive = nullptr;
    kv::TComboBox* cboKind = nullptr;
    kv::TListBox* lstItems = nullptr;
    kv::TMemo* memNote = nullptr;
    kv::TGroupBox* grpMode = nullptr;
    kv::TRadioButton* rbFast = nullptr;
    kv::TRadioButton* rbSafe = nullptr;

    // What the handlers saw, one line each: "KeyDown 113 []", "Click btnOk", ...
    std::vector<std::string> log;

    void FormKeyDown(kv::TObject* Sender, kv::Word& Key, kv::TShiftState Shift);
    void ControlClick(kv::TObject* Sender);
    void ControlEnter(kv::TObject* Sender);
    void ControlExit(kv::TObject* Sender);
    void EditChange(kv::TObject* Sender);

private:
    template <class C>
    C* Place(const char* name, int left, int top, int width, int height,
             kv::TWinControl* parent = nullptr);
};

} // namespace kvqt
