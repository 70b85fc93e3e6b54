#pragma once
// The host's message catalogue (table KRVMS, HostMessages.sql).
#include "peers/db/Database.h"
#include "platform/rtl/Variants.h"

namespace kvpeer {

// The text of the message of `kind` and `code` in the language of the
// user-interface code page (936 Simplified Chinese, 950 Traditional Chinese, 437
// English). Chinese texts are GB bytes (code page 936, whose GBK areas hold the
// Traditional characters too): a Traditional screen's program turns them into
// BIG5 itself. English texts are bytes of 437. Kind "T" reads the "E" message; a code
// of fewer than six digits is padded with zeros. A message the catalogue lacks
// answers its kind and code, e.g. "E/000999".
kv::AnsiString HostMessageText(const Database& db, const kv::Variant& kind, const kv::Variant& code,
                               int uiCodePage);

} // namespace kvpeer
