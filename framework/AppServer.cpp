/*
 * Wraps each late-bound call on the application server object in a typed function: OleCall sends
 * the method name and arguments, and VarToInt or VarToStr converts the answer when one is needed.
 * ConnectArgsArray packs the connection identity into a wide-string variant array for Connect, and
 * the WhatIs helpers pass a fixed key. Nothing here catches an error the call raises.
 */
#include "framework/AppServer.h"

#include "platform/automation/ComObj.h"

using namespace kv;

namespace vorx {

namespace {

// Every connect argument goes through this, so ConnectFlag and ServerFlag reach the server as
// strings rather than as booleans.
Variant Wide(const Variant& v) {
    return VarAsType(v, varOleStr);
}

} // namespace

Variant ConnectArgsArray(const TConnectArgs& args) {
    // Bounds 0 and 5 are inclusive, so the array has six slots, one for each entry of values below
    // and each index of the loop.
    Variant a = VarArrayCreate({0, 5}, varOleStr);
    const Variant values[] = {args.ProgramID, args.UserID,      args.CompanyID,
                              args.DBName,    args.ConnectFlag, args.ServerFlag};
    for (int i = 0; i <= 5; ++i)
        VarArrayPut(a, Wide(values[i]), i);
    return a;
}

int AppServerConnect(const Variant& server, const TConnectArgs& args) {
    return VarToInt(OleCall(server, "Connect", {ConnectArgsArray(args)}));
}

AnsiString AppServerSvrData(const Variant& server) {
    return VarToStr(OleCall(server, "SvrData"));
}

Variant AppServerWhatIs(const Variant& server, const AnsiString& key) {
    return OleCall(server, "WhatIs", {key});
}

int AppServerSqlType(const Variant& server) {
    return VarToInt(AppServerWhatIs(server, "SQLTYPE"));
}

AnsiString AppServerToday(const Variant& server) {
    return VarToStr(AppServerWhatIs(server, "TODAY"));
}

AnsiString AppServerSeqNo(const Variant& server) {
    return VarToStr(AppServerWhatIs(server, "SEQNO"));
}

AnsiString AppServerGetFormat(const Variant& server, const AnsiString& companyID,
                              const AnsiString& programID) {
    return VarToStr(OleCall(server, "GetFormat", {companyID, programID}));
}

void AppServerSetTopRow(const Variant& server, int rows) {
    OleCall(server, "SetTopRow", {rows});
}

int AppServerGetRecCount(const Variant& server) {
    return VarToInt(OleCall(server, "GetRecCount"));
}

Variant AppServerGetBaseLimitedRecs(const Variant& server, const AnsiString& levelPrefix,
                                    const AnsiString& keyCondition, int rowCount) {
    return OleCall(server, "GetBaseLimitedRecs", {levelPrefix, keyCondition, rowCount});
}

void AppServerSetIsSeq(const Variant& server, bool autoNumbering) {
    OleCall(server, "SetIsSeq", {autoNumbering});
}

void AppServerLoadTable(const Variant& server, const AnsiString& userID,
                        const AnsiString& programID) {
    // LoadTable takes its user and program as one variant array, while GetFormat takes its two
    // strings as separate arguments.
    OleCall(server, "LoadTable", {VarArrayOf({userID, programID})});
}

void AppServerInsertConTable(const Variant& server, const Variant& plan) {
    OleCall(server, "InsertConTable", {plan});
}

void AppServerDeleteConTable(const Variant& server, const Variant& plan) {
    OleCall(server, "DeleteConTable", {plan});
}

void AppServerChangeConName(const Variant& server, const Variant& plan) {
    OleCall(server, "ChangeConName", {plan});
}

} // namespace vorx
