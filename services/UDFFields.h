#pragma once
// The user-defined fields of a document whose value the server computes from other
// fields: each names its field, the query that computes it and the fields it
// depends on.
#include "platform/data/DB.h"

#include <vector>

namespace vorx {

using namespace kv;

struct TUDFRelatedField {
    AnsiString Name;
    TField* Field = nullptr;
};

struct TUDFField {
    AnsiString FieldName;
    AnsiString QueryKey;
    std::vector<TUDFRelatedField> RelatedFields;
};

class TUDFFields : public TObject {
    KV_CLASS(TUDFFields, TObject)
public:
    std::vector<TUDFField> Items;
    int Count() const;
};

} // namespace vorx
