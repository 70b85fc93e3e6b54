#pragma once
// What saving needs: the FLAG normalisation and the apply wrapper with its log
// tag; the clearing of null fields of a new record; the year-month text reader;
// the shell's file-properties request.
#include "platform/data/DBClient.h"
#include "services/Brokers.h"

namespace vorx {

// The alert log of a failed apply.
inline constexpr const char* ApplyLogName = "Class knlRadical-311";

// Makes negative FLAG values positive: the current row of DataSet and, with Deep,
// every row of every nested dataset below it. Events are detached and controls
// disabled meanwhile. True (also for nil).
bool NormalizeFlag(kv::TDataSet* DataSet, bool Deep);
// Posts a pending row (with its events), normalises FLAG, then applies the
// pending updates with no error tolerated; true when the server reported none.
// A failure is written to the alert log ApplyLogName and raised again. When the
// apply fails (errors or an exception) the rows the normalisation changed get
// their FLAG back, so a save tried again counts the modification once.
bool ApplyDataSet(TBrokers* Broker, kv::TClientDataSet* DataSet);
// Null string fields become '', null small-integer, integer and float fields 0
// (validate handlers detached); other fields stay null.
void ZeroNullFields(kv::TDataSet* DataSet);
// "yyyymm" of a year-month text of the date type ('' for anything that does not
// read as one).
void YMTextToYYYYMM(const kv::AnsiString& Text, int DateType, const kv::AnsiString& Separator,
                    kv::AnsiString& Result);
// The shell's "properties" request for the file.
void ShowFileProperties(const kv::AnsiString& FileName);

} // namespace vorx
