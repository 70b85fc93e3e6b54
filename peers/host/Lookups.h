#pragma once
// Running the host's lookup definitions (table KRVLK, HostLookups.sql).
#include "peers/db/Database.h"
#include "platform/rtl/Variants.h"

#include <optional>
#include <vector>

namespace kvpeer {

enum class LookupKind : char {
    Check = 'V', // the validator's CheckValue and QueryData, by check number
    Pick = 'P',  // the pick window, by window number
};

// The rows (a 0-based array of 0-based rows) that the definition of `table`
// and `number` answers for the parameter values, bound to ?1.. in order; nullopt
// when the host has no such definition. Run on `db` as it is: the host passes
// its read-only connection under the guard for client texts. `titles`, when
// given, receives the names of the answer's columns as the SELECT gives them
// (in `codePage`): what a pick window heads its columns with.
std::optional<kv::Variant> RunLookup(const Database& db, LookupKind kind, const kv::Variant& table,
                                     const kv::Variant& number,
                                     const std::vector<kv::Variant>& params, int codePage,
                                     std::vector<kv::AnsiString>* titles = nullptr);

} // namespace kvpeer
