#pragma once
// The application server object, as the data modules and forms call it: one typed
// routine per late-bound call. Exceptions of the server reach the caller.
#include "platform/rtl/Types.h"
#include "platform/rtl/Variants.h"

namespace vorx {

using namespace kv;

// ProgID of the application server class the program's data module names.
inline constexpr const char* AppServerProgID = "MarVO07S.Class1";

// SQL dialects answered by WhatIs("SQLTYPE").
inline constexpr int SqlDialectSubstring = 0; // SUBSTRING, "+" joins, row limits
inline constexpr int SqlDialectBars = 1;      // texts joined with "||"

// The identity a client connects with.
struct TConnectArgs {
    AnsiString ProgramID;
    AnsiString UserID;
    AnsiString CompanyID;
    AnsiString DBName;
    bool ConnectFlag = true;
    bool ServerFlag = false;
};

// The wide-string array [program, user, company, database, ConnectFlag, ServerFlag].
Variant ConnectArgsArray(const TConnectArgs& args);
// 0 when the server accepted the connection.
int AppServerConnect(const Variant& server, const TConnectArgs& args);
// The name=value lines of the server's table settings.
AnsiString AppServerSvrData(const Variant& server);
Variant AppServerWhatIs(const Variant& server, const AnsiString& key);
// WhatIs("SQLTYPE") as an integer.
int AppServerSqlType(const Variant& server);
// WhatIs("TODAY"): the server's date "yyyymmdd".
AnsiString AppServerToday(const Variant& server);
// WhatIs("SEQNO"): the number given to the document just added.
AnsiString AppServerSeqNo(const Variant& server);
// The user-settings XML of a program ('' allowed).
AnsiString AppServerGetFormat(const Variant& server, const AnsiString& companyID,
                              const AnsiString& programID);
// Row limit of the next header query (dialect 0 only).
void AppServerSetTopRow(const Variant& server, int rows);
int AppServerGetRecCount(const Variant& server);
// [0] the number of rows the user may use, [1] their keys.
Variant AppServerGetBaseLimitedRecs(const Variant& server, const AnsiString& levelPrefix,
                                    const AnsiString& keyCondition, int rowCount);
void AppServerSetIsSeq(const Variant& server, bool autoNumbering);
// Makes the saved-condition provider serve this user's plans.
void AppServerLoadTable(const Variant& server, const AnsiString& userID,
                        const AnsiString& programID);
void AppServerInsertConTable(const Variant& server, const Variant& plan);
void AppServerDeleteConTable(const Variant& server, const Variant& plan);
void AppServerChangeConName(const Variant& server, const Variant& plan);

} // namespace vorx
