/*
 * Converts GB and BIG5 byte strings pair by pair through two lookup tables that are loaded lazily
 * from the table file into process-wide state. Tables() holds both tables and the folder they came
 * from. LoadTables fills them on the first conversion that finds its table absent, and they then
 * stay until ReleaseLanguageTables resets them. The file is found through FindTableFolder, and a
 * TLanguageFolderScope can redirect that search's executable-folder step; the scope also drops the
 * tables on entry and exit, so the next conversion reads the file again. A pair whose table entry
 * is 0 goes through the code-page conversion instead.
 */
#include "services/Language_Convert.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "services/CalveroINI.h"
#include "services/LibStrs.h"

#include <fstream>
#include <string_view>
#include <vector>

using namespace kv;

namespace vorx {

namespace {

constexpr const char* kTableFile = "Language";
constexpr const char* kMissingTable = "Can't find file Language !!";

constexpr std::uint8_t kGBEuro = 0x80;
constexpr std::uint8_t kBIG5EuroLead = 0xA3;
constexpr std::uint8_t kBIG5EuroTrail = 0xE1;

using Table = std::vector<std::uint16_t>;

// One shared instance is reached through Tables(). An absent optional means not loaded, and each
// converter then calls LoadTables again.
struct LanguageTables {
    std::optional<Table> big5; // BIG5 index -> GB code
    std::optional<Table> gb;   // GB index -> BIG5 code
    AnsiString folder;
};

LanguageTables& Tables() {
    static LanguageTables tables;
    return tables;
}

// The folder that stands for the executable's while a TLanguageFolderScope lives.
std::optional<AnsiString>& ProgramFolderOverride() {
    static std::optional<AnsiString> folder;
    return folder;
}

// An override is used as given with a delimiter appended. Otherwise the folder of ExecutablePath
// is used.
AnsiString ProgramFolder() {
    if (const std::optional<AnsiString>& folder = ProgramFolderOverride())
        return IncludeTrailingPathDelimiter(*folder);
    return IncludeTrailingPathDelimiter(ExtractFilePath(ExecutablePath()));
}

// --- Finding and reading the table file ---------------------------------------------------

bool HasTable(const AnsiString& folder) {
    return !folder.empty() && FileExists(folder + kTableFile);
}

// The client path, then the executable's folder; a client path that is not configured is
// skipped (a bare name would be looked for in the working folder). '' when neither has it.
AnsiString FindTableFolder() {
    const AnsiString client = TCalveroIniC().ClientPath;
    if (HasTable(client))
        return client;
    const AnsiString program = ProgramFolder();
    if (HasTable(program))
        return program;
    return {};
}

bool IsSkipped(const AnsiString& line) {
    // A line is skipped when its very first character is '[' or when it is empty or blank after
    // trimming. A blank before '[' keeps the line.
    return (!line.empty() && line[0] == '[') || Trim(line).empty();
}

struct TableLines {
    std::vector<AnsiString> kept;
    std::size_t big5Rows = 0;
    std::size_t gbRows = 0;
};

// The file is read in binary mode and a trailing '\r' is stripped here, so CRLF and LF endings
// give the same lines. Rows are counted by prefix only. A kept line with neither prefix still
// takes a place in kept, and FillTable indexes kept by position.
TableLines ReadTableLines(const AnsiString& file) {
    TableLines lines;
    std::ifstream in(ResolvePath(file), std::ios::binary);
    for (AnsiString line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (IsSkipped(line))
            continue;
        if (line.starts_with("BIG5"))
            ++lines.big5Rows;
        else if (line.starts_with("GB"))
            ++lines.gbRows;
        lines.kept.push_back(std::move(line));
    }
    return lines;
}

// Only upper-case hexadecimal digits count. A lower-case letter gives -1 and so makes RowCode
// throw.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code of a row: characters 2 to 5 of the text after '='.
std::uint16_t RowCode(const AnsiString& line) {
    // The first character of the value is skipped and the next four are read as hexadecimal, lead
    // byte first: value "XA4A1" gives 0xA4A1. A value shorter than five characters, or one holding
    // a non-digit, raises EConvertError.
    const AnsiString value = GetToken(line, "=", 2);
    unsigned code = 0;
    for (std::size_t i = 1; i <= 4; ++i) {
        const int digit = i < value.size() ? HexDigit(value[i]) : -1;
        if (digit < 0)
            throw EConvertError("'" + value + "' is not a valid hexadecimal code");
        code = code * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<std::uint16_t>(code);
}

// Row i of the table comes from kept[first + i]. The BIG5 table starts at 0 and the GB table right
// after the BIG5 rows.
void FillTable(Table& table, const std::vector<AnsiString>& kept, std::size_t first) {
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = RowCode(kept[first + i]);
}

// Reads the table file. Without one: the message, and the tables stay absent. Both tables
// exist before they are filled, so a malformed row leaves the rows after it unmapped.
void LoadTables() {
    LanguageTables& tables = Tables();
    const AnsiString folder = FindTableFolder();
    // The tables and the folder stay untouched, so each later conversion searches again and shows
    // the message again.
    if (folder.empty()) {
        ShowMessage(kMissingTable);
        return;
    }
    tables.folder = folder;
    const TableLines lines = ReadTableLines(folder + kTableFile);
    // Both tables exist zero-filled before either is filled. An EConvertError from a BIG5 row
    // therefore also leaves the whole GB table at 0, and because both now exist no later
    // conversion reloads until ReleaseLanguageTables.
    tables.big5.emplace(lines.big5Rows, 0);
    tables.gb.emplace(lines.gbRows, 0);
    FillTable(*tables.big5, lines.kept, 0);
    FillTable(*tables.gb, lines.kept, lines.big5Rows);
}

// --- Converting -----------------------------------------------------------------------------

std::uint8_t ByteAt(const AnsiString& s, std::size_t i) {
    return static_cast<std::uint8_t>(s[i]);
}

bool IsGBPair(std::uint8_t lead, std::uint8_t trail) {
    // Any lead from 0x81 up passes here. GBIndex then rejects a pair outside its areas, and such a
    // pair goes to the code-page fallback.
    return lead >= 0x81 && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

bool IsBIG5Pair(std::uint8_t lead, std::uint8_t trail) {
    // Leads 0x80 to 0xA0 pass here, but BIG5Index gives them a negative index, so their pairs take
    // the code-page fallback.
    return lead >= 0x80 && ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE));
}

// The table's code for a row; 0 when the row is missing or unmapped (both bytes blanks or
// control characters).
std::uint16_t TableCode(const std::optional<Table>& table, std::optional<int> index) {
    if (!table || !index || static_cast<std::size_t>(*index) >= table->size())
        return 0;
    const std::uint16_t code = (*table)[static_cast<std::size_t>(*index)];
    // An entry of 0x0000 or 0x2020 counts as unmapped. 0x00A4 is kept because its low byte is
    // above a blank.
    return (code >> 8) > ' ' || (code & 0xFF) > ' ' ? code : 0;
}

void AppendCode(AnsiString& out, std::uint16_t code) {
    // The high byte is written first, matching the order RowCode reads.
    out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
}

AnsiString CodePageBytes(std::string_view pair, int from, int to) {
    // The pair is decoded to UTF-16 in code page `from` and encoded again in code page `to`.
    return WideCharToMultiByte(to, MultiByteToWideChar(from, pair));
}

bool IsBIG5Euro(std::uint8_t lead, std::uint8_t trail) {
    return lead == kBIG5EuroLead && trail == kBIG5EuroTrail;
}

} // namespace

// Leads A1-F7 make 87 rows of 94, so area 3 starts at 87*94 = 8178. Its 32 leads of 191 trails end
// at 14290, where area 4 starts, and area 4's 85 leads of 97 trails end at 22535, where area 5
// starts. Example: B0 A1 gives 15*94 = 1410. A8 and A9 with trails A1-FE fall in the first area;
// with trails 40-A0 they fall in area 5.
std::optional<int> GBIndex(std::uint8_t L, std::uint8_t T) {
    const bool gb2312Lead = (L >= 0xA1 && L <= 0xA9) || (L >= 0xB0 && L <= 0xF7);
    if (gb2312Lead && T >= 0xA1 && T <= 0xFE)
        return (L - 0xA1) * 94 + (T - 0xA1);
    if (L >= 0x81 && L <= 0xA0 && T >= 0x40 && T <= 0xFE)
        return (L - 0x81) * 191 + (T - 0x40) + 8178;
    if (L >= 0xAA && L <= 0xFE && T >= 0x40 && T <= 0xA0)
        return (L - 0xAA) * 97 + (T - 0x40) + 14290;
    if (L >= 0xA8 && L <= 0xA9 && T >= 0x40 && T <= 0xA0)
        return (L - 0xA8) * 97 + (T - 0x40) + 22535;
    return std::nullopt;
}

std::optional<int> BIG5Index(std::uint8_t L, std::uint8_t T) {
    // Both trail ranges share one row of 157 per lead: 0x40-0x7E give 0-62 and 0xA1-0xFE give
    // 63-156. Example: A4 A1 gives 3*157+63 = 534. A lead below A1 can go negative, as A0 FE gives
    // -1, and any other trail leaves -1; both give nullopt.
    int index = -1;
    if (T >= 0x40 && T <= 0x7E)
        index = (L - 0xA1) * 157 + (T - 0x40);
    else if (T >= 0xA1 && T <= 0xFE)
        index = (L - 0xA1) * 157 + (T - 0x62);
    if (index < 0)
        return std::nullopt;
    return index;
}

AnsiString ConvertGBToBIG5(const AnsiString& S) {
    // The table is loaded only when absent. After a failed load it stays absent and every pair
    // takes the code-page fallback.
    if (!Tables().gb)
        LoadTables();
    const std::optional<Table>& table = Tables().gb;
    AnsiString out;
    out.reserve(S.size() + S.size() / 8);
    for (std::size_t i = 0; i < S.size();) {
        const std::uint8_t lead = ByteAt(S, i);
        // This is checked before the pair test, so 0x80 is always the euro sign and never a lead
        // byte.
        if (lead == kGBEuro) {
            out += "\xA3\xE1";
            ++i;
        } else if (i + 1 < S.size() && IsGBPair(lead, ByteAt(S, i + 1))) {
            if (const std::uint16_t code = TableCode(table, GBIndex(lead, ByteAt(S, i + 1))))
                AppendCode(out, code);
            else
                out += CodePageBytes(std::string_view(S).substr(i, 2), 936, 950);
            i += 2;
        } else {
            out += S[i++];
        }
    }
    return out;
}

AnsiString ConvertBIG5ToGB(const AnsiString& S) {
    if (!Tables().big5)
        LoadTables();
    const std::optional<Table>& table = Tables().big5;
    AnsiString out;
    out.reserve(S.size());
    for (std::size_t i = 0; i < S.size();) {
        const std::uint8_t lead = ByteAt(S, i);
        if (i + 1 < S.size() && IsBIG5Pair(lead, ByteAt(S, i + 1))) {
            const std::uint8_t trail = ByteAt(S, i + 1);
            const std::optional<int> index = BIG5Index(lead, trail);
            // The euro mapping needs a loaded table that covers the pair's row. Without one, A3 E1
            // takes the code-page fallback like any other pair.
            const bool inTable = table && index && static_cast<std::size_t>(*index) < table->size();
            if (inTable && IsBIG5Euro(lead, trail))
                out += static_cast<char>(kGBEuro);
            else if (const std::uint16_t code = TableCode(table, index))
                AppendCode(out, code);
            else
                out += CodePageBytes(std::string_view(S).substr(i, 2), 950, 936);
            i += 2;
        } else {
            out += S[i++];
        }
    }
    return out;
}

void ReleaseLanguageTables() {
    // Clears both tables and the folder, so the next conversion searches for and reads the file
    // again.
    Tables() = LanguageTables{};
}

AnsiString LanguageFolder() {
    return Tables().folder;
}

// The previous override is kept, so nested scopes restore the outer folder as they end in reverse
// order.
TLanguageFolderScope::TLanguageFolderScope(const AnsiString& ProgramFolder)
    : previous_(ProgramFolderOverride()) {
    ProgramFolderOverride() = ProgramFolder;
    ReleaseLanguageTables();
}

TLanguageFolderScope::~TLanguageFolderScope() {
    ProgramFolderOverride() = previous_;
    ReleaseLanguageTables();
}

} // namespace vorx
