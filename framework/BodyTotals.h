#pragma once
// The line totals of a head/body document kept as the lines change: each line's
// share of every total, and the totals as exact sums of the shares, so that one
// line's change moves them by its difference and the result is the same as a full
// pass over the lines, whatever the order of the changes.
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace vorx {

// A sum of doubles without rounding error on the way: the exact sum is kept as
// non-overlapping parts, and Value gives it rounded once, to the nearest double. The
// result depends only on the values added (and taken away), not on their order.
class TExactSum {
public:
    void Add(double Value);
    void Subtract(double Value) { Add(-Value); }
    double Value() const;
    void Clear();

private:
    std::vector<double> parts_; // increasing magnitude, non-overlapping
    double special_ = 0;        // infinities and NaNs, summed plainly
    bool hasSpecial_ = false;
};

// The shares of the lines in a set of totals, by line (row id), and the totals. It
// belongs to one state of the lines: `Version` is the lines' version it matches.
class TBodyTotals {
public:
    using TShares = std::vector<double>;

    // Starts over for `Count` totals.
    void Reset(std::size_t Count);
    std::size_t Count() const { return sums_.size(); }
    // The line `RowId` counts `Shares` (one per total) instead of what it counted.
    void SetLine(std::int64_t RowId, const TShares& Shares);
    // The line counts no more.
    void RemoveLine(std::int64_t RowId);
    std::size_t Lines() const { return shares_.size(); }
    std::vector<double> Sums() const;

    std::uint64_t Version = 0;

private:
    std::vector<TExactSum> sums_;
    std::unordered_map<std::int64_t, TShares> shares_;
};

} // namespace vorx
