#pragma once
// The system settings of a company (GetSysInfo): the company's rows of ADMNY,
// and a default for every setting the clients read that the company lacks.
#include "peers/db/Database.h"
#include "platform/rtl/Variants.h"

#include <span>

namespace kvpeer {

struct SystemSetting {
    const char* name;
    const char* value; // UTF-8
};

// The defaults, in name order. KRV002 (the company's name in captions) is not
// among them: it defaults to the company's name in KRVMB, else its id.
std::span<const SystemSetting> DefaultSystemSettings();

// A two-dimensional array [0..1, 0..n-1]: [0, i] the name, [1, i] the value
// (texts in `codePage`). The company's own settings come first, in name order,
// then the defaults of those it lacks.
kv::Variant SystemInfo(const Database& db, const kv::Variant& company, int codePage);

} // namespace kvpeer
