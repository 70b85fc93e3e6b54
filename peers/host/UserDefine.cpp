// GetUserDefine and SetUserDefine: a user's options per company and program, one
// XML text per section (ADMNV). The root element of a section's text is named
// after the section and its child elements hold the keys:
//     <InputSettings003><IsColorManage>True</IsColorManage></InputSettings003>
// Program "********************" holds options that apply to every program.
#include "peers/host/HostContext.h"
#include "peers/host/HostSql.h"
#include "peers/host/ServerFunctions.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Markup.h"
#include "platform/rtl/SysUtils.h"

#include <cctype>
#include <string>

namespace kvpeer {

namespace {

// The program row whose options serve when a program has none of its own; StoredSection falls back
// to it only when anyProgram is set.
constexpr const char* EveryProgram = "********************";

bool IsNameChar(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Any byte from 0x80 up passes, so UTF-8 encoded letters count as name characters.
    return std::isalnum(u) || c == '_' || c == '-' || c == '.' || c == ':' || u >= 0x80;
}

bool IsName(const std::string& s) {
    // The empty text fails here, which is how SetUserDefine refuses a section given with no "/key"
    // part.
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '-' || s[0] == '.')
        return false;
    for (char c : s)
        if (!IsNameChar(c))
            return false;
    return true;
}

// The position of the root element's '<', skipping the declaration, comments
// and other markup before it; npos when there is none.
std::size_t RootStart(const std::string& xml) {
    std::size_t at = 0;
    while (true) {
        at = xml.find('<', at);
        // A '<' as the last character cannot open a root, so it ends the search.
        if (at == std::string::npos || at + 1 >= xml.size())
            return std::string::npos;
        const char next = xml[at + 1];
        if (next == '?' || next == '!') {
            // Comments may hold '>', so they run to "-->"; declarations and processing
            // instructions end at the next '>'.
            const char* close = xml.compare(at, 4, "<!--") == 0 ? "-->" : ">";
            const std::size_t end = xml.find(close, at + 2);
            if (end == std::string::npos)
                return std::string::npos;
            at = end + 1;
            continue;
        }
        return at;
    }
}

std::string NameAt(const std::string& xml, std::size_t at) {
    std::size_t end = at;
    while (end < xml.size() && IsNameChar(xml[end]))
        ++end;
    return xml.substr(at, end - at);
}

std::string RootName(const std::string& xml) {
    const std::size_t at = RootStart(xml);
    // E.g. "<?xml version='1.0'?><Input003 a='1'>" skips the declaration, and the name stops at
    // the blank, giving "Input003".
    return at == std::string::npos ? std::string() : NameAt(xml, at + 1);
}

// The start of the element `name` at or after `from`: "<name" followed by '>',
// '/' or a blank; npos when there is none.
std::size_t ElementAt(const std::string& xml, const std::string& name, std::size_t from) {
    const std::string open = "<" + name;
    for (std::size_t at = xml.find(open, from); at != std::string::npos;
         at = xml.find(open, at + 1)) {
        const std::size_t after = at + open.size();
        // The character after the name must end it, so looking for "<Key" does not stop at
        // "<KeyName>".
        if (after < xml.size() && (xml[after] == '>' || xml[after] == '/' ||
                                   static_cast<unsigned char>(xml[after]) <= ' '))
            return at;
    }
    return std::string::npos;
}

// The section's text with the key's element holding `value` (escaped), added
// before the root's end when the key is missing.
std::string WithKey(const std::string& xml, const std::string& section, const std::string& key,
                    const std::string& value) {
    const std::string element = "<" + key + ">" + kv::MarkupEscaped(value) + "</" + key + ">";
    const std::size_t root = RootStart(xml);
    // With nothing stored, or a root naming another section, the result is a fresh section holding
    // only this key.
    if (root == std::string::npos || NameAt(xml, root + 1) != section)
        return "<" + section + ">" + element + "</" + section + ">";
    const std::size_t rootOpenEnd = xml.find('>', root);
    if (rootOpenEnd == std::string::npos)
        throw kv::EOleError("The stored options of '" + section + "' are not well-formed");
    // E.g. "<S/>" with key K and value 1 becomes "<S><K>1</K></S>".
    if (xml[rootOpenEnd - 1] == '/') // <section/>
        return xml.substr(0, rootOpenEnd - 1) + ">" + element + "</" + section + ">" +
               xml.substr(rootOpenEnd + 1);
    // The search starts after the root's opening tag, so a key named like its section does not
    // match the root itself.
    const std::size_t at = ElementAt(xml, key, rootOpenEnd + 1);
    if (at != std::string::npos) {
        const std::size_t openEnd = xml.find('>', at);
        if (openEnd == std::string::npos)
            throw kv::EOleError("The stored options of '" + section + "' are not well-formed");
        // A self-closing key element is replaced whole by the new element.
        if (xml[openEnd - 1] == '/')
            return xml.substr(0, at) + element + xml.substr(openEnd + 1);
        const std::size_t close = xml.find("</" + key + ">", openEnd);
        if (close == std::string::npos)
            throw kv::EOleError("The stored options of '" + section + "' are not well-formed");
        // The key's opening tag, attributes included, is kept, and only the text up to its closing
        // tag is replaced.
        return xml.substr(0, openEnd + 1) + kv::MarkupEscaped(value) + xml.substr(close);
    }
    // rfind takes the last "</section", the root's end, so a new key goes after all existing
    // children.
    const std::size_t rootClose = xml.rfind("</" + section);
    if (rootClose == std::string::npos || rootClose < rootOpenEnd)
        throw kv::EOleError("The stored options of '" + section + "' are not well-formed");
    return xml.substr(0, rootClose) + element + xml.substr(rootClose);
}

struct OptionKey {
    std::string company, user, program, section; // UTF-8
};

OptionKey KeyOf(const ServerCall& call, int codePage) {
    // Parameters 0 to 3 in order; a missing one is Empty.
    return {TextToUtf8(call.Param(0), codePage), TextToUtf8(call.Param(1), codePage),
            TextToUtf8(call.Param(2), codePage), TextToUtf8(call.Param(3), codePage)};
}

std::string StoredSection(const Database& db, const OptionKey& key, bool anyProgram) {
    Database::KeptStatement read =
        db.PrepareKept("SELECT NV005 FROM ADMNV WHERE NV001 = ?1 AND NV002 = ?2 AND NV004 = ?4 "
                       "AND (NV003 = ?3 OR (?5 AND NV003 = ?6)) ORDER BY NV003 = ?3 DESC LIMIT 1");
    read->BindAll(key.company, key.user, key.program, key.section, anyProgram ? 1 : 0,
                  EveryProgram);
    return read->Step() ? read->Text(0) : std::string();
}

void StoreSection(Database& db, const OptionKey& key, const std::string& xml) {
    // The yyyymmdd date is bound as ?6 into CREATE_DATE, and on a conflict it reaches MODI_DATE
    // through excluded.
    const std::string today = kv::FormatDateTime("yyyymmdd", kv::Now());
    Statement store = db.Prepare(
        "INSERT INTO ADMNV (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, NV001, NV002, NV003, NV004, "
        "NV005) VALUES (?1, ?2, COALESCE((SELECT MF004 FROM ADMMF WHERE MF001 = ?2), ''), ?6, ?1, "
        "?2, ?3, ?4, ?5) ON CONFLICT (NV001, NV002, NV003, NV004) DO UPDATE SET "
        "NV005 = excluded.NV005, MODIFIER = excluded.CREATOR, MODI_DATE = excluded.CREATE_DATE");
    store.BindAll(key.company, key.user, key.program, key.section, xml, today);
    store.Run();
}

kv::Variant GetUserDefine(const ServerCall& call) {
    const int codePage = call.host.DatabaseCodePage();
    const OptionKey key = KeyOf(call, codePage);
    // Reads through the read-only connection, with the every-program fallback; '' when neither row
    // exists.
    return kv::Variant(Utf8ToText(StoredSection(call.host.ReadOnlyData(), key, true), codePage));
}

kv::Variant SetUserDefine(const ServerCall& call) {
    const int codePage = call.host.DatabaseCodePage();
    OptionKey key = KeyOf(call, codePage);
    const std::string value = TextToUtf8(call.Param(4), codePage);
    Database& db = call.host.Data();
    // "." means the value is a whole section whose name comes from its root element, stored as
    // given.
    if (key.section == ".") {
        key.section = RootName(value);
        if (!IsName(key.section))
            throw kv::EOleError("SetUserDefine: the options are not an XML document");
        StoreSection(db, key, value);
        return kv::Variant(kv::AnsiString());
    }
    const std::size_t slash = key.section.find('/');
    const std::string name = key.section.substr(0, slash);
    // E.g. "InputSettings003/IsColorManage" splits into the section and the key. "a/b/c" leaves
    // "b/c", which IsName refuses because '/' is not a name character.
    const std::string option = slash == std::string::npos ? "" : key.section.substr(slash + 1);
    if (!IsName(name) || !IsName(option))
        throw kv::EOleError("SetUserDefine: '" + key.section + "' is not a section/key pair");
    key.section = name;
    // The read and the store happen in one transaction on the read-write connection, so the edited
    // section commits as one step.
    Transaction tx(db);
    // The read passes false, so a key is edited into the program's own row only, never into a copy
    // of the every-program row.
    StoreSection(db, key, WithKey(StoredSection(db, key, false), name, option, value));
    tx.Commit();
    return kv::Variant(kv::AnsiString());
}

} // namespace

void RegisterUserDefine(ServerFunctions& functions) {
    functions.Register("GetUserDefine", GetUserDefine);
    functions.Register("SetUserDefine", SetUserDefine);
}

} // namespace kvpeer
