// kv-language-table DATA_DIR OUTPUT: writes the GB/BIG5 table file "Language" from OpenCC's
// character tables in DATA_DIR.
//
// The file holds a [BIG5] section with one row per BIG5 index (leads A1-FE, 157 trails
// each: 40-7E, A1-FE), then a [GB] section with one row per GB index (the GB2312 area with
// its empty rows AA-AF, then the GBK areas 3, 4 and 5), each "<code page><code>=x<code in
// the other code page>", four upper-case hexadecimal digits, 0000 when unmapped.
//
// A row: the character its code stands for; its candidates, the Traditional forms of
// STCharacters (each one's Taiwan variant of TWVariants before it) for a GB character, the
// Simplified forms of TSCharacters of its standard forms (TWVariantsRev) and of itself for a
// BIG5 character, a character a table lacks standing for itself, as in a conversion step;
// the first candidate the other code page has as a double-byte character, else the
// character itself when it has it, else unmapped. Codes without a character of
// their own (the user-defined areas, which the code pages give Private Use characters) and
// single bytes stay unmapped.
#include "platform/rtl/CodePage.h"

#include <MarisaDict.hpp>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kGB = 936;
constexpr int kBIG5 = 950;

using Code = std::uint16_t;

// --- Indexes to codes --------------------------------------------------------------------

constexpr int kBig5Rows = 94 * 157;
constexpr int kGbRows = 22535 + 2 * 97;

Code Big5CodeOf(int index) {
    const int lead = 0xA1 + index / 157;
    const int column = index % 157;
    const int trail = column < 63 ? 0x40 + column : 0xA1 + (column - 63);
    return static_cast<Code>(lead << 8 | trail);
}

// The GB code of an index; none for the empty rows of the GB2312 area.
std::optional<Code> GbCodeOf(int index) {
    auto code = [](int lead, int trail) { return static_cast<Code>(lead << 8 | trail); };
    if (index < 8178) {
        const int lead = 0xA1 + index / 94;
        if (lead >= 0xAA && lead <= 0xAF)
            return std::nullopt;
        return code(lead, 0xA1 + index % 94);
    }
    if (index < 14290)
        return code(0x81 + (index - 8178) / 191, 0x40 + (index - 8178) % 191);
    if (index < 22535)
        return code(0xAA + (index - 14290) / 97, 0x40 + (index - 14290) % 97);
    return code(0xA8 + (index - 22535) / 97, 0x40 + (index - 22535) % 97);
}

// --- Characters --------------------------------------------------------------------------

bool IsPrivate(char16_t c) {
    return c >= 0xE000 && c <= 0xF8FF;
}

bool IsPair(std::uint8_t lead, std::uint8_t trail) {
    return lead >= 0x81 && lead <= 0xFE && trail >= 0x40 && trail <= 0xFE && trail != 0x7F;
}

// The character a double-byte code stands for, as UTF-8; none when it stands for no
// character of its own.
std::optional<std::string> CharacterOf(Code code, int codePage) {
    const std::string bytes{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    if (!IsPair(static_cast<std::uint8_t>(bytes[0]), static_cast<std::uint8_t>(bytes[1])))
        return std::nullopt;
    const std::u16string wide = kv::MultiByteToWideChar(codePage, bytes);
    if (wide.size() != 1 || IsPrivate(wide[0]))
        return std::nullopt;
    return kv::AnsiToUtf8(bytes, codePage);
}

// The double-byte code of a character (UTF-8) in a code page; none when the code page has
// no double-byte character for it.
std::optional<Code> CodeOf(const std::string& utf8, int codePage) {
    const std::string bytes = kv::Utf8ToAnsi(utf8, codePage);
    if (bytes.size() != 2)
        return std::nullopt;
    const auto code = static_cast<Code>(static_cast<std::uint8_t>(bytes[0]) << 8 |
                                        static_cast<std::uint8_t>(bytes[1]));
    const std::optional<std::string> back = CharacterOf(code, codePage);
    if (!back || *back != utf8)
        return std::nullopt;
    return code;
}

// --- OpenCC's tables ---------------------------------------------------------------------

class CharacterTable {
public:
    CharacterTable(const std::filesystem::path& folder, const char* name) {
        const std::filesystem::path file = folder / (std::string(name) + ".ocd2");
        std::unique_ptr<FILE, int (*)(FILE*)> fp(std::fopen(file.c_str(), "rb"), &std::fclose);
        if (!fp)
            throw std::runtime_error("cannot open " + file.string());
        dict_ = opencc::MarisaDict::NewFromFile(fp.get());
    }

    // The values of a key, in the table's order; none when the key is not there.
    std::vector<std::string> Values(const std::string& key) const {
        const auto entry = dict_->Match(key.data(), key.size());
        if (entry.IsNull())
            return {};
        return entry.Get()->Values();
    }

private:
    opencc::MarisaDictPtr dict_;
};

struct Tables {
    CharacterTable st;
    CharacterTable ts;
    CharacterTable twVariants;
    CharacterTable twVariantsRev;
};

void Append(std::vector<std::string>& to, const std::vector<std::string>& values) {
    to.insert(to.end(), values.begin(), values.end());
}

// The values of a key, or the key itself when the table does not have it (a conversion
// step leaves such a character as it is).
std::vector<std::string> ValuesOrSelf(const CharacterTable& table, const std::string& key) {
    std::vector<std::string> values = table.Values(key);
    if (values.empty())
        values.push_back(key);
    return values;
}

std::vector<std::string> TraditionalCandidates(const Tables& t, const std::string& c) {
    std::vector<std::string> candidates;
    for (const std::string& traditional : ValuesOrSelf(t.st, c)) {
        Append(candidates, t.twVariants.Values(traditional));
        candidates.push_back(traditional);
    }
    return candidates;
}

std::vector<std::string> SimplifiedCandidates(const Tables& t, const std::string& c) {
    std::vector<std::string> forms = t.twVariantsRev.Values(c);
    forms.push_back(c);
    std::vector<std::string> candidates;
    for (const std::string& form : forms)
        Append(candidates, ValuesOrSelf(t.ts, form));
    return candidates;
}

Code TargetCode(const std::optional<std::string>& c, const std::vector<std::string>& candidates,
                int target) {
    if (!c)
        return 0;
    for (const std::string& candidate : candidates)
        if (const auto code = CodeOf(candidate, target))
            return *code;
    return CodeOf(*c, target).value_or(0);
}

// --- Writing -----------------------------------------------------------------------------

std::string Hex4(Code code) {
    char text[5];
    std::snprintf(text, sizeof text, "%04X", code);
    return text;
}

void WriteBig5Rows(std::ostream& out, const Tables& t) {
    out << "[BIG5]\n";
    for (int index = 0; index < kBig5Rows; ++index) {
        const Code source = Big5CodeOf(index);
        const std::optional<std::string> c = CharacterOf(source, kBIG5);
        const Code target =
            TargetCode(c, c ? SimplifiedCandidates(t, *c) : std::vector<std::string>{}, kGB);
        out << "BIG5" << Hex4(source) << "=x" << Hex4(target) << '\n';
    }
}

void WriteGbRows(std::ostream& out, const Tables& t) {
    out << "[GB]\n";
    for (int index = 0; index < kGbRows; ++index) {
        const std::optional<Code> source = GbCodeOf(index);
        const std::optional<std::string> c = source ? CharacterOf(*source, kGB) : std::nullopt;
        const Code target =
            TargetCode(c, c ? TraditionalCandidates(t, *c) : std::vector<std::string>{}, kBIG5);
        out << "GB" << Hex4(source.value_or(0)) << "=x" << Hex4(target) << '\n';
    }
}

// Writes beside the output first and renames, so a failed run leaves no half file.
void WriteTableFile(const std::filesystem::path& output, const Tables& t) {
    const std::filesystem::path partial = output.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        WriteBig5Rows(out, t);
        WriteGbRows(out, t);
        out.flush();
        if (!out)
            throw std::runtime_error("cannot write " + partial.string());
    }
    std::filesystem::rename(partial, output);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kv-language-table OPENCC_DATA_DIR OUTPUT\n";
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        const Tables tables{{folder, "STCharacters"},
                            {folder, "TSCharacters"},
                            {folder, "TWVariants"},
                            {folder, "TWVariantsRev"}};
        WriteTableFile(argv[2], tables);
    } catch (const std::exception& e) {
        std::cerr << "kv-language-table: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
