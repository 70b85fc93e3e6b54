#pragma once
// A lookup's answer row: the columns the host validator answered for one value,
// read by their 1-based numbers.
#include "platform/rtl/Variants.h"

namespace vorx {

class TLookupRow {
public:
    // No row: the lookup found nothing.
    TLookupRow() = default;
    // The columns of Answer, an array of any lower bound; anything else holds none.
    explicit TLookupRow(const kv::Variant& Answer);

    int Count() const { return count_; }
    // Whether the lookup answered a row with columns.
    bool HasColumns() const { return count_ > 0; }
    // Column N (1 to Count()) as text; '' for any other N.
    kv::AnsiString Column(int N) const;

private:
    kv::Variant answer_;
    int low_ = 0;
    int count_ = 0;
};

} // namespace vorx
