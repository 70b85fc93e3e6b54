#pragma once
// The user-defined fields of a document whose value the server computes from other
// fields: each names its field, the query that computes it and the fields it
// depends on.
#include "platform/data/DB.h"

#include <vector>

namespace vorx {

struct TUDFRelatedField {
    kv::AnsiString Name;
    kv::TField* Field = nullptr;
};

struct TUDFField {
    kv::AnsiString FieldName;
    kv::AnsiString QueryKey;
    std::vector<TUDFRelatedField> RelatedFields;
};

class TUDFFields : public kv::TObject {
    KV_CLASS(TUDFFields, TObject)
public:
    std::vector<TUDFField> Items;
    int Count() const;
};

} // namespace vorx
