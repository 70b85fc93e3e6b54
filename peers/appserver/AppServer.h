#pragma once
// The application server "MarVO07S.Class1": one object per client connection.
//
// Late-bound members (texts travel in the database code page unless noted):
//   Connect(args)             [program, user, company, database, flag, flag] -> 0 or a
//   TConnectResult SvrData                   the program's settings as name=value lines, plus
//   USER_GROUP,
//                             GROUP_LIST, POWER_DATA, EX_POWER of the user ("" before Connect)
//   WhatIs(key)               "SQLTYPE" 1 (texts join with ||), "TODAY" yyyymmdd, "SEQNO" the
//                             number of the last saved new document; Empty for other keys
//   GetFormat(company, program)  the user's settings XML (wide text), else the company's, else ""
//   SetTopRow(n)              at most n rows in the next header selection
//   GetRecCount               rows of the last header selection
//   GetBaseLimitedRecs(level, condition, count)
//                             [allowed rows, keys]: without base-data limits (BaseLimited not
//                             "Y") [count, no keys]; with them the rows of the level's table that
//                             the condition selects, each key the key fields padded with blanks
//                             to their size and joined by '-'
//   SetIsSeq(on)              automatic numbering of the documents saved next
//   LoadTable([user, program])  "pvdConSave" serves that user's plans of the program
//   InsertConTable([name, user, date, program, content, page, replace]),
//   DeleteConTable([name, user, program]),
//   ChangeConName([old name, user, program], [new name, user, program])
//                             "" when done, else the reason
// Providers after Connect: "pvdMain" (the program's documents), "pvdColor",
// "pvdConSave".
//
// Plans belong to the connected user: the plan calls refuse another user id.
#include "peers/appserver/ConSaveProvider.h"
#include "peers/appserver/DocumentProvider.h"

namespace kvpeer {

struct TColorRules;

inline constexpr const char* AppServerProgId = "MarVO07S.Class1";
inline constexpr const char* HeaderProviderName = "pvdMain";
inline constexpr const char* ColorProviderName = "pvdColor";
inline constexpr const char* PlanProviderName = "pvdConSave";
inline constexpr const char* LinesField = "qryBody";
inline constexpr const char* SerialsField = "qryFoot";
// The SQL dialect the server speaks: texts joined by "||", RPAD, SUBSTR.
inline constexpr int SqlDialect = 1;
// Longest plan name, in bytes of the database code page.
inline constexpr std::size_t PlanNameSize = 20;

class TAppServer : public TPeerServer {
public:
    explicit TAppServer(const std::filesystem::path& database);
    ~TAppServer() override;

protected:
    void Connected() override;

private:
    kv::Variant SvrData() const;
    kv::Variant WhatIs(const kv::Variant& key) const;
    kv::Variant GetFormat(const kv::Variant& company, const kv::Variant& program) const;
    kv::Variant GetBaseLimitedRecs(const kv::Variant& level, const kv::Variant& condition,
                                   const kv::Variant& count) const;
    void LoadTable(const kv::Variant& owner);
    std::string InsertConTable(const kv::Variant& plan);
    std::string DeleteConTable(const kv::Variant& key);
    std::string ChangeConName(const kv::Variant& oldKey, const kv::Variant& newKey);

    std::vector<std::string> Texts(const kv::Variant& array, std::size_t count) const;
    TColorRules ColorRules() const;
    std::string UserGroup() const;
    std::string CheckPlanOwner(const std::string& user) const;
    std::string CheckPlanName(const std::string& name) const;
    bool PlanExists(const std::string& user, const std::string& program,
                    const std::string& name) const;

    std::shared_ptr<TDocumentProvider> header_;
    std::shared_ptr<TConSaveProvider> plans_;
};

// The lookup-data server "Helvixor.Class1": created and connected like the
// application server (Connect); it serves no providers yet.
inline constexpr const char* LookupServerProgId = "Helvixor.Class1";

class TLookupDataServer : public TPeerServer {
public:
    explicit TLookupDataServer(const std::filesystem::path& database);
    ~TLookupDataServer() override;
};

// A new object of one of the two classes on `database`; null for another ProgID.
kv::DispatchPtr CreatePeerObject(const kv::AnsiString& progId,
                                 const std::filesystem::path& database);

} // namespace kvpeer
