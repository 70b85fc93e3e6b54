// The library's entry code: once every unit is initialised, the business form
// class the controller opens. The purchase-return form takes this place when it
// exists; until then a business form on the root one opens the header data module
// of the program's documents.
#include "framework/BaseCD.h"
#include "framework/DLLMTCtrller.h"
#include "framework/RadicalCF.h"

namespace vorx {

// The program's data module as the library's form creates it: the header layer on
// the application server MarVO07S.Class1 and its document provider "pvdMain".
class TdmVorx52C : public TdmBase {
    KV_CLASS(TdmVorx52C, TdmBase)
public:
    using TdmBase::TdmBase;
};

// The library's business form: it creates the data module before the root form's
// creation (which may already log on and connect it).
class TfrmVorx52C : public TfrmRadical {
    KV_CLASS(TfrmVorx52C, TfrmRadical)
public:
    using TfrmRadical::TfrmRadical;

    void FormCreate(TObject* Sender) {
        if (!DataModule)
            DataModule = NewComponent<TdmVorx52C>(*this);
        TfrmRadical::FormCreate(Sender);
    }
};

KV_IMPLEMENT_CLASS(TdmVorx52C);
KV_IMPLEMENT_CLASS(TfrmVorx52C, [](auto& c) { c.Method("FormCreate", &TfrmVorx52C::FormCreate); });

namespace {

const bool formClassSet = [] {
    frmRadicalClass = TfrmVorx52C::StaticClass();
    return true;
}();

} // namespace

} // namespace vorx
