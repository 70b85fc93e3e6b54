#pragma once
// The form of the document test program (program id VORX52): a header page with
// the return's type, number, date, supplier and remark, the lines in gdBody1
// (line number, item, quantity, price, amount), TI013 as confirm field, the date
// and supplier required in the header and the item in every line.
#include "framework/DoubleCF.h"

namespace kv {
class TDBEdit;
}

namespace vorx {
class TKvDBEdit;
class TKvBtnDBEdit;
} // namespace vorx

namespace doclib {

using namespace vorx;

inline constexpr const char* DocTestProgramID = "VORX52";

class TfrmDocTest : public TfrmDouble {
    KV_CLASS(TfrmDocTest, TfrmDouble)
public:
    explicit TfrmDocTest(TComponent* AOwner);

    TKvBtnDBEdit* edTI001 = nullptr;
    TKvDBEdit* edTI002 = nullptr;
    TKvDBEdit* edTI003 = nullptr;
    TKvBtnDBEdit* edTI004 = nullptr;
    TKvDBEdit* edTI012 = nullptr;

    void GetProgramID(kv::AnsiString& ID) override;
    void LoadConfig() override;

    // The data module first, then the forms' own creation.
    void FormCreate(TObject* Sender);

    // ---- What a script reads ----
    // "CONFIRM", "INVALID", "NOGOOD" or "" for the stamp shown.
    kv::AnsiString StampName() const;
    // The name of the focused control, "" when none.
    kv::AnsiString FocusedName() const;
    // The field of the current column of gdBody1.
    kv::AnsiString BodyFieldName() const;
    kv::AnsiString ActivePageName() const;

private:
    void BindHeaderEdits();
};

} // namespace doclib
