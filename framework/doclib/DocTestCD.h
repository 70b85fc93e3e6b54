#pragma once
// The data module of the document test program: purchase-return headers (PURTI)
// with their lines (PURTJ) from the application server. Type 3501 is numbered
// automatically: a new header of that type takes the next number of its date from
// the form; the type, date and supplier are carried into the next new header.
#include "framework/DoubleCD.h"

namespace doclib {

using namespace vorx;

// The document type numbered automatically, and the one a new header starts with.
inline constexpr const char* NumberedDocType = "3501";

class TdmDocTest : public TdmDouble {
    KV_CLASS(TdmDocTest, TdmDouble)
public:
    explicit TdmDocTest(TComponent* AOwner);

    void InitNewRecord() override;

    // ---- Handlers ----
    void DataModuleCreate(TObject* Sender);
    // The fields are made anew at every opening: their labels and the type's
    // change handler are set each time.
    void cdsMainOpened(kv::TDataSet* DataSet);
    void cdsBody1Opened(kv::TDataSet* DataSet);
    // A new header of the numbered type takes its number; another type is typed.
    void TypeChange(kv::TField* Sender);

private:
    void NumberNewHeader();
    // InitNewRecord is filling the new header: its own numbering follows.
    bool initializing_ = false;
};

} // namespace doclib
