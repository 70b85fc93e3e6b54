#pragma once
// The next document number (QueryMaxSeq). The number field is the last of the
// key fields; the fields before it keep their values, and the number is a date
// prefix followed by a running number, as the document type's numbering kind
// (CMSMQ.MQ004 of the first key value) says: '1' (and any other kind) YYYYMMDD
// and three digits, '2' YYMM and seven digits, '4' typed by hand (no number).
// The running number is one above both the highest number stored in the table
// and the last one handed out (KRVSQ), decided and recorded in one BEGIN
// IMMEDIATE transaction, so workstations asking at the same time get different
// numbers.
#include "peers/db/Database.h"
#include "platform/rtl/Variants.h"

#include <optional>
#include <vector>

namespace kvpeer {

struct NumberRequest {
    kv::Variant table;                  // e.g. "PURTI"
    kv::Variant keyFields;              // e.g. "TI001,TI002" (a trailing comma is allowed)
    std::vector<kv::Variant> keyValues; // values of the fields before the number field
    kv::Variant dateText; // the date in the company's date format (SYS001), no separator
    kv::Variant database; // the database name, which names the company (KRVMB.MB004)
};

// The number, or nullopt when none can be made: a table or field the database
// does not have, a date that does not read, numbering by hand, or no running
// number left for the prefix.
std::optional<kv::AnsiString> NextDocumentNumber(Database& db, const NumberRequest& request,
                                                 int codePage);

// Reads a date written by date format type 0..5 (with or without separators):
// 0 and 1 YYYYMMDD, 2 MMDDYYYY, 3 DDMMYYYY, 4 and 5 the ROC year (year - 1911)
// followed by MMDD. False when it is not a valid date.
bool ReadDocumentDate(const kv::AnsiString& text, int dateType, int& year, int& month, int& day);

} // namespace kvpeer
