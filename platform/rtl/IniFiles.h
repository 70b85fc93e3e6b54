#pragma once
// Configuration files in the profile format: "[Section]" headers, "name=value" lines,
// ';' comments. Section and key names match without regard to ASCII case; values are
// code-page bytes, trimmed of surrounding blanks on read.
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kv {

// A profile file could not be written, or a name or value cannot be stored in one.
KV_EXCEPTION_CLASS(EIniFileException, Exception);

// The lines of a profile file, kept in order with their comments and unknown lines.
// Reads take the first section of a name; edits rewrite only the lines they touch.
class IniDocument {
public:
    IniDocument() = default;
    // Parses text with LF or CRLF line ends.
    explicit IniDocument(std::string_view text);

    // The whole document with CRLF line ends.
    AnsiString Text() const;

    // Names of every section header, in file order.
    std::vector<AnsiString> Sections() const;
    bool HasSection(std::string_view section) const;
    // Adds an empty section at the end unless one of that name exists.
    void AddSection(std::string_view section);
    // Removes every section of that name with all its lines; false when none existed.
    bool EraseSection(std::string_view section);

    // Key names of the section in order (lines without '=' are not keys).
    std::vector<AnsiString> Keys(std::string_view section) const;
    // The trimmed value of the first line of that key, or nothing.
    std::optional<AnsiString> Value(std::string_view section, std::string_view key) const;
    // Replaces the key's line, or adds "key=value" after the section's last entry,
    // or adds the section at the end. Raises EIniFileException for names or values
    // that would change the file's structure (line breaks, '=' in a key, ']' in a
    // section, a key starting with ';' or '[').
    void SetValue(std::string_view section, std::string_view key, std::string_view value);
    // Removes every line of that key in the first section of that name.
    bool DeleteKey(std::string_view section, std::string_view key);

private:
    enum class LineKind { Other, Section, Entry };
    struct Line {
        AnsiString text;
        LineKind kind = LineKind::Other;
        AnsiString name; // section or key name, trimmed
    };
    struct Range {
        std::size_t header, begin, end; // header line, body [begin, end)
    };

    static Line ParseLine(AnsiString text);
    std::optional<Range> FindSection(std::string_view section) const;
    std::size_t FindEntry(const Range& range, std::string_view key) const;

    std::vector<Line> lines_;
};

// Reads a profile file into a document; a missing file gives an empty document.
// Raises EIniFileException when the file exists but cannot be read.
IniDocument LoadIniDocument(const AnsiString& fileName);
// As LoadIniDocument, shared: a file whose stamp (FileStamp.h) is the one it was
// last parsed under is not read again.
std::shared_ptr<const IniDocument> LoadSharedIniDocument(const AnsiString& fileName);
// Writes the document atomically: a temporary file in the same folder, flushed to
// disk, then renamed over `fileName`. Raises EIniFileException on failure.
void SaveIniDocument(const AnsiString& fileName, const IniDocument& doc);

// A profile file: read once when created; every write is saved to disk at once.
class TIniFile {
public:
    explicit TIniFile(const AnsiString& fileName);

    const AnsiString& FileName() const { return fileName_; }

    AnsiString ReadString(std::string_view section, std::string_view ident,
                          const AnsiString& def) const;
    // Decimal, or hex after "$"/"0x"; an absent or bad value gives `def`.
    int ReadInteger(std::string_view section, std::string_view ident, int def) const;
    // Integer value other than 0; an absent or bad value gives `def`.
    bool ReadBool(std::string_view section, std::string_view ident, bool def) const;
    // An absent or bad value gives `def`.
    double ReadFloat(std::string_view section, std::string_view ident, double def) const;

    void WriteString(std::string_view section, std::string_view ident, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view ident, int value);
    // Written as "1" or "0".
    void WriteBool(std::string_view section, std::string_view ident, bool value);

    // True when the section holds at least one key.
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view ident) const;
    // Each list is cleared first.
    void ReadSection(std::string_view section, std::vector<AnsiString>& keys) const;
    void ReadSections(std::vector<AnsiString>& sections) const;
    // "name=value" lines, the values as ReadString gives them.
    void ReadSectionValues(std::string_view section, std::vector<AnsiString>& lines) const;

    void DeleteKey(std::string_view section, std::string_view ident);
    void EraseSection(std::string_view section);
    // Saves changes whose save failed before; nothing to do otherwise.
    void UpdateFile();

private:
    void Save();

    AnsiString fileName_;
    IniDocument doc_;
    bool unsaved_ = false;
};

} // namespace kv
