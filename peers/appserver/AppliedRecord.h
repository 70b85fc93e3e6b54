#pragma once
// The record of applied updates (table KRVAP, peers/db/applied.sql): the answer
// of each apply that carried an apply id, written in the apply's own
// transaction, so that the same id sent again is answered from here.
#include "peers/db/Database.h"
#include "platform/data/Provider.h"

#include <optional>
#include <string_view>

namespace kvpeer {

// Who applied: the id is looked for only among the applies of one provider and user.
struct TApplyOwner {
    std::string_view Provider;
    std::string_view User; // UTF-8
};

// The answer recorded under `applyId`, or nullopt.
std::optional<kv::TApplyResult> FindAppliedResult(const Database& db, std::string_view applyId,
                                                  const TApplyOwner& owner);

// Records the answer under `applyId`. Raises when the id is recorded already (for
// anyone), so the apply that records it rolls back.
void RecordAppliedResult(const Database& db, std::string_view applyId, const TApplyOwner& owner,
                         const kv::TApplyResult& result);

} // namespace kvpeer
