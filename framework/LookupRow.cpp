/*
 * Keeps a lookup answer array with its lower bound and length, so Column maps number 1 to the
 * first element whatever the base.
 */
#include "framework/LookupRow.h"

namespace vorx {

TLookupRow::TLookupRow(const kv::Variant& Answer) {
    if (!kv::VarIsArray(Answer))
        return;
    answer_ = Answer;
    low_ = kv::VarArrayLowBound(Answer, 1);
    count_ = kv::VarArrayHighBound(Answer, 1) - low_ + 1;
}

kv::AnsiString TLookupRow::Column(int N) const {
    if (N < 1 || N > count_)
        return {};
    return kv::VarToStr(answer_[low_ + N - 1]);
}

} // namespace vorx
