#include "framework/BodyTotals.h"

#include <cmath>
#include <utility>

namespace vorx {

// Shewchuk's exact summation: each addition splits into the rounded sum and its
// error, both kept; the parts never overlap, so their sum is exact.
void TExactSum::Add(double Value) {
    if (!std::isfinite(Value)) {
        special_ += Value;
        hasSpecial_ = true;
        return;
    }
    std::size_t kept = 0;
    for (double part : parts_) {
        if (std::fabs(Value) < std::fabs(part))
            std::swap(Value, part);
        const double high = Value + part;
        const double low = part - (high - Value);
        if (low != 0)
            parts_[kept++] = low;
        Value = high;
    }
    parts_.resize(kept);
    if (Value != 0)
        parts_.push_back(Value);
    if (!std::isfinite(Value)) { // the exact sum left the range of doubles
        parts_.clear();
        special_ += Value;
        hasSpecial_ = true;
    }
}

// The parts rounded once: from the largest down while nothing is lost, then the
// half-way case settled by the sign of what follows.
double TExactSum::Value() const {
    if (hasSpecial_)
        return special_;
    if (parts_.empty())
        return 0;
    std::size_t n = parts_.size();
    double high = parts_[--n];
    double low = 0;
    while (n > 0) {
        const double x = high;
        const double y = parts_[--n];
        high = x + y;
        low = y - (high - x);
        if (low != 0)
            break;
    }
    if (n > 0 && ((low < 0 && parts_[n - 1] < 0) || (low > 0 && parts_[n - 1] > 0))) {
        const double y = low * 2;
        const double x = high + y;
        if (y == x - high)
            high = x;
    }
    return high;
}

void TExactSum::Clear() {
    parts_.clear();
    special_ = 0;
    hasSpecial_ = false;
}

void TBodyTotals::Reset(std::size_t Count) {
    sums_.assign(Count, TExactSum());
    shares_.clear();
    Version = 0;
}

void TBodyTotals::SetLine(std::int64_t RowId, const TShares& Shares) {
    TShares& kept = shares_[RowId];
    kept.resize(sums_.size(), 0);
    for (std::size_t j = 0; j < sums_.size(); ++j) {
        const double now = j < Shares.size() ? Shares[j] : 0;
        if (now == kept[j])
            continue;
        sums_[j].Subtract(kept[j]);
        sums_[j].Add(now);
        kept[j] = now;
    }
}

void TBodyTotals::RemoveLine(std::int64_t RowId) {
    const auto it = shares_.find(RowId);
    if (it == shares_.end())
        return;
    for (std::size_t j = 0; j < sums_.size() && j < it->second.size(); ++j)
        sums_[j].Subtract(it->second[j]);
    shares_.erase(it);
}

std::vector<double> TBodyTotals::Sums() const {
    std::vector<double> sums;
    sums.reserve(sums_.size());
    for (const TExactSum& s : sums_)
        sums.push_back(s.Value());
    return sums;
}

} // namespace vorx
