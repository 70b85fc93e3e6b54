/*
 * Makes the next document number for a table. NextDocumentNumber first matches the client's table
 * and key field names to the schema's spelling, converting client text through the code page. It
 * then reads the date in the company's date format, and picks the numbering from the first key
 * value's document type. TakeNumber chooses the running number inside a transaction, taking it
 * from both the KRVSQ record and the table's stored numbers, and records it. The result is the
 * date prefix plus the running number, zero-padded to its digit count.
 */
#include "peers/host/DocumentNumbers.h"

#include "peers/host/HostSql.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"

#include <cstdio>
#include <string>

namespace kvpeer {

namespace {

// prefix plus digits gives the full number length; for example 8 + 3 = 11 for "20250415001".
struct Numbering {
    std::string prefix; // from the date
    int digits = 3;     // of the running number
};

// Doubles each embedded double quote so a name can sit in SQL as an identifier: a"b becomes
// "a""b".
std::string Quoted(const std::string& identifier) {
    std::string quoted = "\"";
    for (char c : identifier) {
        quoted += c;
        if (c == '"')
            quoted += c;
    }
    return quoted + "\"";
}

// The table's name as the schema spells it.
std::optional<std::string> TableOf(const Database& db, const std::string& name) {
    // COLLATE NOCASE lets the client's spelling differ in case, and the schema's own spelling is
    // what gets returned.
    Statement find = db.Prepare(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE");
    find.Bind(1, name);
    if (!find.Step())
        return std::nullopt;
    return find.Text(0);
}

// The key fields as the schema spells them, in order; nullopt when one is missing.
std::optional<std::vector<std::string>> FieldsOf(const Database& db, const std::string& table,
                                                 const std::string& list) {
    // Prepared once and reset for each name in the list.
    Statement find =
        db.Prepare("SELECT name FROM pragma_table_info(?1) WHERE name = ?2 COLLATE NOCASE");
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Using <= lets the piece after the last comma be read. For "TI001,TI002," the pieces are
    // TI001, TI002 and an empty one, which is skipped.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        const std::string name = kv::Trim(list.substr(start, comma - start));
        start = comma + 1;
        if (name.empty())
            continue;
        find.Reset();
        find.BindAll(table, name);
        if (!find.Step())
            return std::nullopt;
        fields.push_back(find.Text(0));
    }
    // A list of nothing but commas and blanks names no field.
    if (fields.empty())
        return std::nullopt;
    return fields;
}

std::string NumberingKind(const Database& db, const std::string& documentType) {
    Statement kind = db.Prepare("SELECT MQ004 FROM CMSMQ WHERE MQ001 = ?1");
    kind.Bind(1, documentType);
    // A document type without a CMSMQ row numbers as kind "1".
    return kind.Step() ? kind.Text(0) : std::string("1");
}

int DateTypeOf(const Database& db, const std::string& database) {
    Statement setting =
        db.Prepare("SELECT ADMNY.NY003 FROM ADMNY JOIN KRVMB ON KRVMB.MB001 = ADMNY.NY001 "
                   "WHERE KRVMB.MB004 = ?1 AND ADMNY.NY002 = 'SYS001'");
    setting.Bind(1, database);
    // No setting row, or a setting that does not read as a number, means date type 1 (YYYYMMDD).
    return setting.Step() ? kv::StrToIntDef(setting.Text(0), 1) : 1;
}

std::string TwoDigits(int n) {
    char text[8];
    // n % 100 keeps the text at two digits for any year.
    std::snprintf(text, sizeof text, "%02d", n % 100);
    return text;
}

// For 2025-04-15, kind "2" gives prefix "2504" with 7 digits, and any other kind except "4" gives
// "20250415" with 3 digits.
std::optional<Numbering> NumberingOf(const std::string& kind, int year, int month, int day) {
    if (kind == "4")
        return std::nullopt;
    if (kind == "2")
        return Numbering{TwoDigits(year % 100) + TwoDigits(month), 7};
    return Numbering{std::to_string(year) + TwoDigits(month) + TwoDigits(day), 3};
}

// Only numbers of exactly prefix + digits characters are considered, and they must start with the
// prefix and end in digits only. ?1 is the prefix, ?2 its length, ?3 where the tail starts and ?4
// the full length; leading key values bind from ?5. With prefix "20250415", ?2 = 8, ?3 = 9 and ?4
// = 11, so "20250415007" counts as 7.
std::int64_t HighestStored(const Database& db, const std::string& table,
                           const std::vector<std::string>& fields,
                           const std::vector<std::string>& leading, const Numbering& numbering) {
    const std::string number = Quoted(fields.back());
    std::string sql = "SELECT MAX(CAST(SUBSTR(" + number + ", ?3) AS INTEGER)) FROM " +
                      Quoted(table) + " WHERE LENGTH(" + number + ") = ?4 AND SUBSTR(" + number +
                      ", 1, ?2) = ?1 AND SUBSTR(" + number + ", ?3) NOT GLOB '*[^0-9]*'";
    for (std::size_t i = 0; i < leading.size(); ++i)
        sql += " AND " + Quoted(fields[i]) + " = ?" + std::to_string(i + 5);
    Statement highest = db.Prepare(sql);
    const int prefixLength = static_cast<int>(numbering.prefix.size());
    highest.BindAll(numbering.prefix, prefixLength, prefixLength + 1,
                    prefixLength + numbering.digits);
    for (std::size_t i = 0; i < leading.size(); ++i)
        highest.Bind(static_cast<int>(i + 5), leading[i]);
    highest.Step();
    // MAX over no rows is NULL, which means nothing is stored yet.
    return highest.IsNull(0) ? 0 : highest.Int64(0);
}

std::optional<std::int64_t> TakeNumber(Database& db, const std::string& table,
                                       const std::vector<std::string>& fields,
                                       const std::vector<std::string>& leading,
                                       const Numbering& numbering) {
    // The leading key values are joined with '|' so each combination of them gets its own KRVSQ
    // row.
    std::string keys;
    for (const std::string& value : leading)
        keys += (keys.empty() ? "" : "|") + value;
    Transaction tx(db);
    Statement last =
        db.Prepare("SELECT SQ004 FROM KRVSQ WHERE SQ001 = ?1 AND SQ002 = ?2 AND SQ003 = ?3");
    last.BindAll(table, keys, numbering.prefix);
    const std::int64_t handedOut = last.Step() ? last.Int64(0) : 0;
    // Taking the larger of the two sources means a number typed straight into the table is never
    // handed out again.
    const std::int64_t next =
        std::max(handedOut, HighestStored(db, table, fields, leading, numbering)) + 1;
    std::int64_t limit = 1;
    // limit is 10^digits; with 3 digits the last number is 999, and 1000 gives nullopt.
    for (int i = 0; i < numbering.digits; ++i)
        limit *= 10;
    if (next >= limit)
        return std::nullopt;
    Statement store =
        db.Prepare("INSERT INTO KRVSQ (SQ001, SQ002, SQ003, SQ004) VALUES (?1, ?2, ?3, ?4) "
                   "ON CONFLICT (SQ001, SQ002, SQ003) DO UPDATE SET SQ004 = excluded.SQ004");
    store.BindAll(table, keys, numbering.prefix, next);
    store.Run();
    tx.Commit();
    return next;
}

} // namespace

// Every non-digit is dropped first, so separators make no difference. A piece that does not read
// becomes -1, and the date check then refuses it.
bool ReadDocumentDate(const kv::AnsiString& text, int dateType, int& year, int& month, int& day) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    auto part = [&](std::size_t at, std::size_t count) {
        return kv::StrToIntDef(digits.substr(at, count), -1);
    };
    switch (dateType) {
    case 2:
    case 3:
        if (digits.size() != 8)
            return false;
        month = part(dateType == 2 ? 0 : 2, 2);
        day = part(dateType == 2 ? 2 : 0, 2);
        year = part(4, 4);
        break;
    case 4:
    case 5:
        if (digits.size() < 6 || digits.size() > 8)
            return false;
        // The ROC year takes whatever digits come before MMDD: "1140415" gives 114 + 1911 = 2025,
        // April 15.
        year = part(0, digits.size() - 4) + 1911;
        month = part(digits.size() - 4, 2);
        day = part(digits.size() - 2, 2);
        break;
    default:
        if (digits.size() != 8)
            return false;
        year = part(0, 4);
        month = part(4, 2);
        day = part(6, 2);
        break;
    }
    // The encoded value is not used; the call only checks the date, rejecting for example month 13
    // or February 30.
    kv::TDateTime unused = 0;
    return kv::TryEncodeDate(year, month, day, unused);
}

std::optional<kv::AnsiString> NextDocumentNumber(Database& db, const NumberRequest& request,
                                                 int codePage) {
    const std::optional<std::string> table =
        TableOf(db, kv::Trim(TextToUtf8(request.table, codePage)));
    if (!table)
        return std::nullopt;
    const auto fields = FieldsOf(db, *table, TextToUtf8(request.keyFields, codePage));
    if (!fields)
        return std::nullopt;
    // There is one leading value for each key field except the last. Missing values become empty
    // strings, and extra ones are ignored.
    std::vector<std::string> leading;
    for (std::size_t i = 0; i + 1 < fields->size(); ++i)
        leading.push_back(i < request.keyValues.size() ? TextToUtf8(request.keyValues[i], codePage)
                                                       : std::string());
    int year = 0, month = 0, day = 0;
    const int dateType = DateTypeOf(db, TextToUtf8(request.database, codePage));
    if (!ReadDocumentDate(kv::VarToStr(request.dateText), dateType, year, month, day))
        return std::nullopt;
    // A table with only the number field has no document type to look up, so it uses kind "1".
    const std::string kind = leading.empty() ? std::string("1") : NumberingKind(db, leading[0]);
    const std::optional<Numbering> numbering = NumberingOf(kind, year, month, day);
    if (!numbering)
        return std::nullopt;
    const std::optional<std::int64_t> next = TakeNumber(db, *table, *fields, leading, *numbering);
    if (!next)
        return std::nullopt;
    std::string running = std::to_string(*next);
    // next is below 10^digits, so the padding count never goes negative; for next 7 and 3 digits
    // the running part is "007", giving "20250415007".
    running.insert(0, static_cast<std::size_t>(numbering->digits) - running.size(), '0');
    return Utf8ToText(numbering->prefix + running, codePage);
}

} // namespace kvpeer
