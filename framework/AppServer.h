#pragma once
// The application server object, as the data modules and forms call it: one typed
// routine per late-bound call. Exceptions of the server reach the caller.
#include "platform/rtl/Types.h"
#include "platform/rtl/Variants.h"

namespace vorx {

// ProgID of the application server class the program's data module names.
inline constexpr const char* AppServerProgID = "MarVO07S.Class1";

// SQL dialects answered by WhatIs("SQLTYPE").
inline constexpr int SqlDialectSubstring = 0; // SUBSTRING, "+" joins, row limits
inline constexpr int SqlDialectBars = 1;      // texts joined with "||"

// The identity a client connects with.
struct TConnectArgs {
    kv::AnsiString ProgramID;
    kv::AnsiString UserID;
    kv::AnsiString CompanyID;
    kv::AnsiString DBName;
    bool ConnectFlag = true;
    bool ServerFlag = false;
};

// The wide-string array [program, user, company, database, ConnectFlag, ServerFlag].
kv::Variant ConnectArgsArray(const TConnectArgs& args);
// 0 when the server accepted the connection.
int AppServerConnect(const kv::Variant& server, const TConnectArgs& args);
// The name=value lines of the server's table settings.
kv::AnsiString AppServerSvrData(const kv::Variant& server);
kv::Variant AppServerWhatIs(const kv::Variant& server, const kv::AnsiString& key);
// WhatIs("SQLTYPE") as an integer.
int AppServerSqlType(const kv::Variant& server);
// WhatIs("TODAY"): the server's date "yyyymmdd".
kv::AnsiString AppServerToday(const kv::Variant& server);
// WhatIs("SEQNO"): the number given to the document just added.
kv::AnsiString AppServerSeqNo(const kv::Variant& server);
// The user-settings XML of a program ('' allowed).
kv::AnsiString AppServerGetFormat(const kv::Variant& server, const kv::AnsiString& companyID,
                                  const kv::AnsiString& programID);
// Row limit of the next header query (dialect 0 only).
void AppServerSetTopRow(const kv::Variant& server, int rows);
int AppServerGetRecCount(const kv::Variant& server);
// [0] the number of rows the user may use, [1] their keys.
kv::Variant AppServerGetBaseLimitedRecs(const kv::Variant& server,
                                        const kv::AnsiString& levelPrefix,
                                        const kv::AnsiString& keyCondition, int rowCount);
void AppServerSetIsSeq(const kv::Variant& server, bool autoNumbering);
// Makes the saved-condition provider serve this user's plans.
void AppServerLoadTable(const kv::Variant& server, const kv::AnsiString& userID,
                        const kv::AnsiString& programID);
void AppServerInsertConTable(const kv::Variant& server, const kv::Variant& plan);
void AppServerDeleteConTable(const kv::Variant& server, const kv::Variant& plan);
void AppServerChangeConName(const kv::Variant& server, const kv::Variant& plan);

} // namespace vorx
