#pragma once
// The record of applied updates (table KRVAP, peers/db/applied.sql): the answer
// of each apply that carried an apply id, written in the apply's own
// transaction, so that the same id sent again is answered from here.
//
// A record holds what a retry needs: the answer's rows (the refused rows and the
// values the server stored) with only the columns they use and without the
// delta's field descriptions, which the retried delta brings again, and the
// number a new document got. An answer that only tells the rows of a renumbered
// document their new number keeps the number alone, once, and is rebuilt from
// the retried delta. Records that keep the columns used, or every column, as
// older ones do, are read too. Records are
// kept for the retry window (setting KRV_APPLY_RETRY_SECONDS, a day by default)
// and dropped after it; an apply id that names its creation time and is older
// than the window is refused instead of being applied.
#include "peers/db/Database.h"
#include "platform/data/Provider.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvpeer {

// Who applied: the id is looked for only among the applies of one provider and user.
struct TApplyOwner {
    std::string_view Provider;
    std::string_view User; // UTF-8
};

// What an apply recorded.
struct TAppliedRecord {
    kv::TApplyResult Result;
    std::string DocumentNo; // UTF-8; the number a new document got ("" none)
};

// The longest apply id taken: 128 bits in hexadecimal digits (and its form's mark).
inline constexpr std::size_t MaxApplyIdLength = 32;

// Seconds a record is kept: KRV_APPLY_RETRY_SECONDS when it holds a positive
// number, else a day.
std::int64_t AppliedRetryWindow();

// The record under `applyId`, its rows read with (or rebuilt from) the `delta`
// sent again, or nullopt.
// Raises (before looking) for an id longer than MaxApplyIdLength, and, when none
// is found, for an id made longer ago than the retry window at `now` (seconds
// since 1970): its record may have been dropped.
std::optional<TAppliedRecord> FindAppliedResult(const Database& db, std::string_view applyId,
                                                const TApplyOwner& owner,
                                                const kv::TDataPacket& delta, std::int64_t now);

// Records the answer under `applyId` at `now`, and drops records older than the
// retry window. Given the `delta` applied, an answer rebuilt the same from it and
// the new number is recorded as that number alone. Raises when the id is
// recorded already (for anyone), so the apply that records it rolls back.
void RecordAppliedResult(const Database& db, std::string_view applyId, const TApplyOwner& owner,
                         const TAppliedRecord& record, std::int64_t now,
                         const kv::TDataPacket* delta = nullptr);

// Drops the records made before `now` minus the retry window.
void PruneAppliedRecords(const Database& db, std::int64_t now);

// Seconds since 1970, now.
std::int64_t UnixNow();

} // namespace kvpeer
