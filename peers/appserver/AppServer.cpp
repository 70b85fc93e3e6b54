/*
 * Serves one client connection: the constructor registers each late-bound call as a lambda that
 * forwards to a member, and Connected, run after Connect, builds the document, colour and plan
 * providers from the session's settings. The read-only calls query the admin tables through the
 * session's reader connection while holding the guard that ServerReads returns. The plan calls
 * write DOCUS through the writer connection and answer a reason text, where empty means done.
 * header_ and plans_ stay null until Connected sets them, so calls that use them check for null
 * first. CreatePeerObject picks the class by a case-insensitive ProgID match.
 */
#include "peers/appserver/AppServer.h"

#include "peers/appserver/ColorProvider.h"
#include "peers/appserver/SqlRows.h"
#include "platform/data/DB.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <cctype>

namespace kvpeer {

namespace {

// Eight digits of year, month and day with no separators; used for WhatIs("TODAY") and as
// MODI_DATE in ChangeConName.
std::string Today() {
    return kv::FormatDateTime("yyyymmdd", kv::Date());
}

// A setting's value on one line.
std::string OneLine(std::string value) {
    // Blanks CR and LF so a value cannot break SvrData's name=value CRLF lines: "a\r\nb" becomes
    // "a  b", with two spaces.
    for (char& c : value)
        if (c == '\r' || c == '\n')
            c = ' ';
    return value;
}

// Wraps the text in single quotes and doubles any quote inside, as in an SQL literal: it's becomes
// 'it''s'.
std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// Uses the library's boolean conversion first; if that throws, only a trimmed, case-insensitive
// "Y" or "YES" counts as true, so " yes " is true and "N" is false.
bool ArgBool(const kv::Variant& v) {
    try {
        return kv::VarToBool(v);
    } catch (const kv::Exception&) {
        const kv::AnsiString text = kv::UpperCase(kv::Trim(kv::VarToStr(v)));
        return text == "Y" || text == "YES";
    }
}

// Bounds 0 to -1 give an array with no elements.
kv::Variant EmptyArray() {
    return kv::VarArrayCreate({0, -1});
}

// Pads with blanks on the right up to size and never cuts longer input: ("AB", 4) gives "AB  ",
// and ("ABCDE", 4) stays "ABCDE".
std::string PadBytes(kv::AnsiString bytes, std::size_t size) {
    if (bytes.size() < size)
        bytes.append(size - bytes.size(), ' ');
    return bytes;
}

} // namespace

// --- TAppServer ---

TAppServer::TAppServer(const std::filesystem::path& database) : TPeerServer(database) {
    // In each registration the two trailing numbers equal the count of Arg indices the lambda
    // reads.
    Method(
        "SvrData", [this](kv::AutoArgs) { return SvrData(); }, 0, 0);
    Method(
        "WhatIs", [this](kv::AutoArgs a) { return WhatIs(Arg(a, 0)); }, 1, 1);
    Method(
        "GetFormat", [this](kv::AutoArgs a) { return GetFormat(Arg(a, 0), Arg(a, 1)); }, 2, 2);
    Method(
        "SetTopRow",
        [this](kv::AutoArgs a) {
            // Before Connect, or when M11_TABLE is empty, header_ is null: SetTopRow then does
            // nothing and GetRecCount answers 0.
            if (header_)
                header_->SetTopRow(kv::VarToInt(Arg(a, 0)));
            return kv::Variant();
        },
        1, 1);
    Method(
        "GetRecCount",
        [this](kv::AutoArgs) {
            return kv::Variant(header_ ? static_cast<int>(header_->RecordCount()) : 0);
        },
        0, 0);
    Method(
        "GetBaseLimitedRecs",
        [this](kv::AutoArgs a) { return GetBaseLimitedRecs(Arg(a, 0), Arg(a, 1), Arg(a, 2)); }, 3,
        3);
    Method(
        "SetIsSeq",
        [this](kv::AutoArgs a) {
            Session().SetAutoNumbering(ArgBool(Arg(a, 0)));
            return kv::Variant();
        },
        1, 1);
    Method(
        "LoadTable",
        [this](kv::AutoArgs a) {
            LoadTable(Arg(a, 0));
            return kv::Variant();
        },
        1, 1);
    // Turns a plan call's reason into session code-page text; an empty reason means the call
    // succeeded.
    auto answer = [this](const std::string& reason) {
        return CodePageText(reason, Session().CodePage());
    };
    Method(
        "InsertConTable",
        [this, answer](kv::AutoArgs a) { return answer(InsertConTable(Arg(a, 0))); }, 1, 1);
    Method(
        "DeleteConTable",
        [this, answer](kv::AutoArgs a) { return answer(DeleteConTable(Arg(a, 0))); }, 1, 1);
    Method(
        "ChangeConName",
        [this, answer](kv::AutoArgs a) { return answer(ChangeConName(Arg(a, 0), Arg(a, 1))); }, 2,
        2);
}

TAppServer::~TAppServer() = default;

// Builds the levels as a chain: lines are added only under a head table, and serials only under
// lines. So F11_TABLE set with D11_TABLE empty gives a header with one level.
void TAppServer::Connected() {
    TPeerSession& s = Session();
    TLevelSource head{s.Setting("M11_TABLE"),
                      kv::SplitNames(s.Setting("M11_KEY"), ','),
                      s.Setting("M11_SELECT"),
                      {}};
    TLevelSource lines{s.Setting("D11_TABLE"), kv::SplitNames(s.Setting("D11_KEY"), ','),
                       s.Setting("D11_SELECT"), LinesField};
    TLevelSource serials{s.Setting("F11_TABLE"), kv::SplitNames(s.Setting("F11_KEY"), ','),
                         s.Setting("F11_SELECT"), SerialsField};
    // Cleared first so that a reconnect without M11_TABLE leaves no provider from the earlier
    // connection.
    header_.reset();
    if (!head.Table.empty()) {
        std::vector<TLevelSource> levels{head};
        if (!lines.Table.empty()) {
            levels.push_back(lines);
            if (!serials.Table.empty())
                levels.push_back(serials);
        }
        header_ = std::make_shared<TDocumentProvider>(HeaderProviderName, s, std::move(levels));
        AddProvider(header_);

        // Colour data are an extra: broken rules leave the program without them.
        try {
            // Both the rules query and the provider's construction run inside the try, so any
            // kv::Exception from either drops only the colour provider.
            const TColorRules parsed = ColorRules();
            AddProvider(
                std::make_shared<TColorProvider>(ColorProviderName, s, head, lines, parsed));
        } catch (const kv::Exception&) {
        }
    }
    // Created on every connection, whether or not a header provider exists.
    plans_ = std::make_shared<TConSaveProvider>(PlanProviderName, s);
    AddProvider(plans_);
}

// Looks the rules up by the upper-cased program id; with no row it parses nothing and returns
// default rules. own keeps the ServerReads guard alive until the query ends.
TColorRules TAppServer::ColorRules() const {
    const TPeerSession& s = Session();
    const auto own = s.ServerReads();
    Statement rules = s.Reader().Prepare("SELECT NH003 FROM ADMNH WHERE NH001 = ?");
    rules.Bind(1, kv::UpperCase(s.ProgramId()));
    return rules.Step() ? ParseColorRules(rules.Text(0)) : TColorRules{};
}

// The user's MF004; empty when the user has no ADMMF row.
std::string TAppServer::UserGroup() const {
    const auto own = Session().ServerReads();
    Statement st = Session().Reader().Prepare("SELECT MF004 FROM ADMMF WHERE MF001 = ?");
    st.Bind(1, Session().UserId());
    return st.Step() ? st.Text(0) : std::string();
}

// Answers empty text before Connect. Otherwise it gives every setting, then USER_GROUP,
// GROUP_LIST, POWER_DATA and EX_POWER, each on its own CRLF-terminated line.
kv::Variant TAppServer::SvrData() const {
    const TPeerSession& s = Session();
    if (!s.IsConnected())
        return CodePageText({}, s.CodePage());
    std::string text;
    auto line = [&text](const std::string& name, const std::string& value) {
        text += name + "=" + OneLine(value) + "\r\n";
    };
    for (const auto& [name, value] : s.Settings())
        line(name, value);

    const auto own = s.ServerReads();
    const std::string group = UserGroup();
    line("USER_GROUP", group);

    std::string groups;
    Statement member = s.Reader().Prepare("SELECT MH002 FROM ADMMH WHERE MH001 = ? ORDER BY rowid");
    member.Bind(1, s.UserId());
    // Joins the user's groups in rowid order as quoted names: 'A','B'.
    while (member.Step())
        groups += (groups.empty() ? "" : ",") + Quoted(member.Text(0));
    line("GROUP_LIST", groups);

    // The user's own row for the program wins over the row of the user's group.
    Statement rights = s.Reader().Prepare(
        "SELECT MG003, MG004, MG005, MG006, MG007, MG008, MG010 FROM ADMMG "
        "WHERE MG002 = :program AND ((MG001 = :user AND MG009 = '') OR "
        "(MG001 = '**********' AND MG009 = :grp)) ORDER BY MG009 = ''  DESC LIMIT 1");
    rights.Bind(rights.ParameterIndex(":program"), s.ProgramId());
    rights.Bind(rights.ParameterIndex(":user"), s.UserId());
    rights.Bind(rights.ParameterIndex(":grp"), group);
    std::string power;
    std::string exPower;
    // The first six columns joined by commas, such as "Y,Y,N,N,Y,N", become POWER_DATA and MG010
    // becomes EX_POWER. Both stay empty when neither a user row nor a group row matches.
    if (rights.Step()) {
        for (int i = 0; i < 6; ++i)
            power += (i ? "," : "") + rights.Text(i);
        exPower = rights.Text(6);
    }
    line("POWER_DATA", power);
    line("EX_POWER", exPower);
    return CodePageText(text, s.CodePage());
}

kv::Variant TAppServer::WhatIs(const kv::Variant& key0) const {
    // Trimmed and upper-cased, so " today " also matches; an unknown key answers an Empty variant.
    const kv::AnsiString key = kv::UpperCase(kv::Trim(kv::VarToStr(key0)));
    if (key == "SQLTYPE")
        return kv::Variant(SqlDialect);
    if (key == "TODAY")
        return kv::Variant(Today());
    if (key == "SEQNO")
        return CodePageText(Session().LastDocumentNo(), Session().CodePage());
    return kv::Variant();
}

kv::Variant TAppServer::GetFormat(const kv::Variant& company, const kv::Variant& program) const {
    const TPeerSession& s = Session();
    s.RequireConnected();
    const auto own = s.ServerReads();
    // The user's own NU002 row sorts before the company-wide row, whose NU002 is empty; with
    // neither, the answer is empty wide text.
    Statement st =
        s.Reader().Prepare("SELECT NU004 FROM ADMNU WHERE NU001 = :company AND NU003 = :program "
                           "AND NU002 IN (:user, '') ORDER BY NU002 = :user DESC LIMIT 1");
    st.Bind(st.ParameterIndex(":company"), ArgText(company, s.CodePage()));
    st.Bind(st.ParameterIndex(":program"), ArgText(program, s.CodePage()));
    st.Bind(st.ParameterIndex(":user"), s.UserId());
    return WideText(st.Step() ? st.Text(0) : std::string());
}

kv::Variant TAppServer::GetBaseLimitedRecs(const kv::Variant& level0, const kv::Variant& condition,
                                           const kv::Variant& count) const {
    const TPeerSession& s = Session();
    s.RequireConnected();
    kv::Variant answer = kv::VarArrayCreate({0, 1});
    // The limit applies only when BaseLimited starts with Y in any case ("yes" counts). An empty
    // setting answers [count, empty array] with the caller's count unchanged.
    if (kv::UpperCase(s.Setting("BaseLimited")).rfind('Y', 0) != 0) {
        answer.Item(0) = kv::VarToInt(count);
        answer.Item(1) = EmptyArray();
        return answer;
    }
    std::string level = ArgText(level0, s.CodePage());
    // Normalises the level prefix: "D11" becomes "D11_", so the settings read are D11_TABLE and
    // D11_KEY.
    if (level.empty() || level.back() != '_')
        level += '_';
    // The table, key names and condition are spliced into SQL text, so each passes its check
    // before Prepare; key fields lose any qualifier first.
    const std::string table = CheckedIdentifier(s.Setting(level + "TABLE"));
    std::vector<std::string> keys = kv::SplitNames(s.Setting(level + "KEY"), ',');
    if (keys.empty())
        throw kv::EDatabaseError("No key fields for " + level);
    for (std::string& key : keys)
        key = CheckedIdentifier(UnqualifiedName(key));
    const std::string where = kv::Trim(StripDatabasePrefix(ArgText(condition, s.CodePage())));
    CheckFragment(where, FragmentKind::Where);

    Statement st = s.Reader().Prepare("SELECT " + QualifiedKeys(table, keys) + " FROM " + table +
                                      WhereClause({}, where));
    // Column sizes set the padding width; a negative size counts as 0.
    const kv::TFieldDescs fields = DescribeColumns(st, {});
    std::vector<kv::AnsiString> found;
    std::vector<kv::Variant> values;
    while (st.Step()) {
        ReadRow(st, fields, s.CodePage(), values);
        kv::AnsiString key;
        // With sizes 4 and 3 and values "AB" and 7, the key is "AB  -7  "; a null value becomes
        // all blanks.
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i)
                key += '-';
            key += PadBytes(kv::VarIsNull(values[i]) ? kv::AnsiString() : kv::VarToStr(values[i]),
                            static_cast<std::size_t>(std::max(fields[i].Size, 0)));
        }
        found.push_back(std::move(key));
    }
    // Item 0 is the number of rows found, not the count argument. With no rows, the bounds 0 to -1
    // give an empty list.
    answer.Item(0) = static_cast<int>(found.size());
    kv::Variant list = kv::VarArrayCreate({0, static_cast<int>(found.size()) - 1});
    for (std::size_t i = 0; i < found.size(); ++i)
        list.Item(static_cast<int>(i)) = found[i];
    answer.Item(1) = list;
    return answer;
}

// --- Saved plans ---

std::vector<std::string> TAppServer::Texts(const kv::Variant& array0, std::size_t count) const {
    // Needs a one-dimensional array of at least count elements at any low bound, and converts
    // every element, extras included. The int64 sum keeps hi - lo + 1 from overflowing.
    const kv::Variant& array = kv::VarDeref(array0);
    if (!kv::VarIsArray(array) || kv::VarArrayDimCount(array) != 1)
        throw kv::EDatabaseError("An array of " + std::to_string(count) + " values was expected");
    const int lo = kv::VarArrayLowBound(array, 1);
    const int hi = kv::VarArrayHighBound(array, 1);
    if (std::int64_t{hi} - lo + 1 < static_cast<std::int64_t>(count))
        throw kv::EDatabaseError("An array of " + std::to_string(count) + " values was expected");
    std::vector<std::string> texts;
    for (std::int64_t i = lo; i <= hi; ++i)
        texts.push_back(ArgText(array[static_cast<int>(i)], Session().CodePage()));
    return texts;
}

std::string TAppServer::CheckPlanOwner(const std::string& user) const {
    if (!Session().IsConnected())
        return "Not connected";
    if (user != Session().UserId())
        return "Plans are kept for the connected user only";
    return {};
}

// The limit is in code-page bytes, not characters, so a 21-byte name is refused even if it has
// fewer characters.
std::string TAppServer::CheckPlanName(const std::string& name) const {
    if (kv::Trim(name).empty())
        return "The plan name is empty";
    if (kv::Utf8ToAnsi(name, Session().CodePage()).size() > PlanNameSize)
        return "The plan name is longer than " + std::to_string(PlanNameSize) + " bytes";
    return {};
}

bool TAppServer::PlanExists(const std::string& user, const std::string& program,
                            const std::string& name) const {
    // Runs on the writer connection, which is the same one the callers open their transaction on.
    Statement st = Session().Writer().Prepare(
        "SELECT 1 FROM DOCUS WHERE CREATOR = ? AND PROGRAMME = ? AND NCONDITION = ?");
    st.BindAll(user, program, name);
    return st.Step();
}

// Unlike the other plan calls, refusals here throw instead of being returned. Only the user and
// program elements are used.
void TAppServer::LoadTable(const kv::Variant& owner) {
    Session().RequireConnected();
    const std::vector<std::string> t = Texts(owner, 2);
    if (const std::string refused = CheckPlanOwner(t[0]); !refused.empty())
        throw kv::EDatabaseError(refused);
    if (plans_)
        plans_->Load(t[0], t[1]);
}

std::string TAppServer::InsertConTable(const kv::Variant& plan) {
    try {
        const std::vector<std::string> t = Texts(plan, 7);
        const std::string &name = t[0], &user = t[1], &date = t[2], &program = t[3],
                          &content = t[4];
        const kv::Variant& a = kv::VarDeref(plan);
        const int lo = kv::VarArrayLowBound(a, 1);
        // A page that is not a number becomes 0. replace is read from the raw element at low bound
        // + 6, because ArgBool needs the variant rather than its text.
        const int page = kv::StrToIntDef(kv::Trim(t[5]), 0);
        const bool replace = ArgBool(a[lo + 6]);
        if (std::string refused = CheckPlanOwner(user); !refused.empty())
            return refused;
        if (std::string refused = CheckPlanName(name); !refused.empty())
            return refused;
        const Database& db = Session().Writer();
        // The existence check and the write share one transaction; an early return skips the
        // Commit.
        Transaction tx(db);
        if (PlanExists(user, program, name)) {
            if (!replace)
                return "A plan of this name exists";
            Statement st = db.Prepare(
                "UPDATE DOCUS SET VCONDITION = ?, ActivePage = ?, MODIFIER = ?, MODI_DATE = ? "
                "WHERE CREATOR = ? AND PROGRAMME = ? AND NCONDITION = ?");
            // Replacing keeps the creator and sets MODIFIER to the same user and MODI_DATE to the
            // client's date.
            st.BindAll(content, page, user, date, user, program, name);
            st.Run();
        } else {
            Statement st = db.Prepare(
                "INSERT INTO DOCUS (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, NCONDITION, "
                "PROGRAMME, VCONDITION, ActivePage) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
            // A new plan also records the session's company and the user's group from UserGroup.
            st.BindAll(Session().CompanyId(), user, UserGroup(), date, name, program, content,
                       page);
            st.Run();
        }
        tx.Commit();
        return {};
    } catch (const kv::Exception& e) {
        return e.Message();
    }
}

std::string TAppServer::DeleteConTable(const kv::Variant& key) {
    try {
        // Elements are name, user and program, in that order.
        const std::vector<std::string> t = Texts(key, 3);
        if (std::string refused = CheckPlanOwner(t[1]); !refused.empty())
            return refused;
        Statement st = Session().Writer().Prepare(
            "DELETE FROM DOCUS WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?");
        st.BindAll(t[0], t[1], t[2]);
        // Run's count of affected rows tells whether any plan matched.
        return st.Run() > 0 ? std::string() : "No plan of this name";
    } catch (const kv::Exception& e) {
        return e.Message();
    }
}

std::string TAppServer::ChangeConName(const kv::Variant& oldKey, const kv::Variant& newKey) {
    try {
        const std::vector<std::string> from = Texts(oldKey, 3);
        const std::vector<std::string> to = Texts(newKey, 3);
        if (std::string refused = CheckPlanOwner(from[1]); !refused.empty())
            return refused;
        // Only the name may change; a different user or program is refused.
        if (to[1] != from[1] || to[2] != from[2])
            return "A plan keeps its user and program";
        if (std::string refused = CheckPlanName(to[0]); !refused.empty())
            return refused;
        const Database& db = Session().Writer();
        Transaction tx(db);
        // Renaming a plan to its own name also lands here, because it finds itself.
        if (PlanExists(to[1], to[2], to[0]))
            return "A plan of this name exists";
        Statement st = db.Prepare("UPDATE DOCUS SET NCONDITION = ?, MODIFIER = ?, MODI_DATE = ? "
                                  "WHERE NCONDITION = ? AND CREATOR = ? AND PROGRAMME = ?");
        // MODI_DATE is the server's date here, not one sent by the client.
        st.BindAll(to[0], from[1], Today(), from[0], from[1], from[2]);
        if (st.Run() == 0)
            return "No plan of this name";
        tx.Commit();
        return {};
    } catch (const kv::Exception& e) {
        return e.Message();
    }
}

// --- TLookupDataServer ---

TLookupDataServer::TLookupDataServer(const std::filesystem::path& database)
    : TPeerServer(database) {}

TLookupDataServer::~TLookupDataServer() = default;

kv::DispatchPtr CreatePeerObject(const kv::AnsiString& progId,
                                 const std::filesystem::path& database) {
    // Matches the ProgID without regard to case; any other ProgID gives null.
    if (kv::SameText(progId, AppServerProgId))
        return std::make_shared<TAppServer>(database);
    if (kv::SameText(progId, LookupServerProgId))
        return std::make_shared<TLookupDataServer>(database);
    return nullptr;
}

} // namespace kvpeer
