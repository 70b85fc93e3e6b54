#pragma once
// The lookup combos' own lookup window (TKvBtnDBCombo, TKvDBComboDlg): with
// windows, the host answers it with its pick window. The combo's owner hands the
// lookup's open parameters (the 14-element relay array: table, window number,
// values, 1, text, database, product, three extras, BaseLimited, ...); the host
// asks its pick window with them and hands the chosen rows back as the answer.
#include "platform/classes/Classes.h"
#include "platform/rtl/Dispatch.h"

namespace kvpeer {

// Gives every lookup combo owned by `form` (at any depth) that has no lookup of
// its own the host's pick window, reached through `host` (the host object).
void RouteComboLookups(kv::TComponent& form, const kv::DispatchPtr& host);

// The pick window's 19 arguments for a lookup combo's open parameters.
kv::Variant PickArgsOfComboLookup(const kv::Variant& openParam);

} // namespace kvpeer
