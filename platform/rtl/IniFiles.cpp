/*
 * Keeps a profile file as an ordered list of parsed lines, so reads look up sections and keys
 * while edits change only the lines they touch, and comments and unknown lines are written back as
 * they were. Loads go through a process-wide cache keyed by file name and checked against the
 * file's stamp. Saves write the whole text to a temporary file beside the target, sync it, rename
 * it over the target and then sync the folder. TIniFile holds one document read when it is built
 * and saves after each write and after each delete that removed lines; a save that throws leaves
 * it marked unsaved for UpdateFile.
 */
#include "platform/rtl/IniFiles.h"

#include "platform/rtl/FileDescriptor.h"
#include "platform/rtl/FileStamp.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

// Every byte up to and including space counts as blank, which covers tab and CR; the cast makes
// bytes above 127 count as text. For example, "\t a=b \r" trims to "a=b".
std::string_view TrimView(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

[[noreturn]] void CannotStore(std::string_view what, std::string_view text) {
    throw EIniFileException("Cannot store " + AnsiString(what) + " '" + AnsiString(text) +
                            "' in a profile file");
}

// A ']' would end the header early when the file is read again, and a name that is blank after
// trimming would read back as a header with an empty name.
void CheckSectionName(std::string_view section) {
    if (HasLineBreak(section) || section.find(']') != std::string_view::npos ||
        TrimView(section).empty())
        CannotStore("section", section);
}

// '=' in a key would split it on reread, and a key starting with ';' or '[' would read back as a
// comment or a header. A value may hold '=' because parsing splits at the first one.
void CheckEntry(std::string_view key, std::string_view value) {
    std::string_view k = TrimView(key);
    if (HasLineBreak(key) || key.find('=') != std::string_view::npos || k.empty() ||
        k.front() == ';' || k.front() == '[')
        CannotStore("key", key);
    if (HasLineBreak(value))
        CannotStore("value", value);
}

// Removes a temporary file unless it was handed over.
class TempFileGuard {
public:
    explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
    // Any throw between creating the temporary file and renaming it unlinks the file here; Release
    // clears the path so a renamed file is left alone.
    ~TempFileGuard() {
        if (!path_.empty())
            ::unlink(path_.c_str());
    }
    TempFileGuard(const TempFileGuard&) = delete;
    TempFileGuard& operator=(const TempFileGuard&) = delete;
    void Release() { path_.clear(); }

private:
    std::string path_;
};

// write may take fewer bytes than offered, so the loop goes on from where it stopped; EINTR
// retries, and any other error gives false.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A new file beside `target`, created with the process's usual permissions.
std::pair<int, std::string> CreateTempBeside(const std::filesystem::path& target) {
    // The counter keeps names distinct between threads and the pid keeps them distinct between
    // processes. O_EXCL never reuses an existing file: on EEXIST the next name is tried, up to 100
    // times, and any other error gives {-1, {}} at once. The file sits in the target's folder so
    // the rename stays within one file system. Example: "/etc/app.ini" gives
    // "/etc/.app.ini.tmp1234.0", and mode 0666 is reduced by the umask.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path dir =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "." + target.filename().string() + ".tmp" + std::to_string(::getpid()) +
                           "." + std::to_string(counter++);
        std::string path = (dir / name).string();
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return {fd, path};
        if (errno != EEXIST)
            break;
    }
    return {-1, {}};
}

// The fsync on the folder makes the rename itself durable; its failure is ignored because the new
// content is already in place.
void SyncDirectoryOf(const std::filesystem::path& target) {
    const std::filesystem::path dir =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    FileDescriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        ::fsync(fd.get());
}

// The file a save replaces: a symbolic link is followed so the link stays.
std::filesystem::path SaveTarget(const AnsiString& fileName) {
    // Renaming over the link itself would replace it with a regular file, so the path it points to
    // is used; if resolving fails, the given path is used.
    std::error_code ec;
    std::filesystem::path p(fileName);
    if (std::filesystem::is_symlink(p, ec)) {
        auto resolved = std::filesystem::weakly_canonical(p, ec);
        if (!ec)
            return resolved;
    }
    return p;
}

} // namespace

// ---------------------------------------------------------------------------------
// IniDocument

IniDocument::IniDocument(std::string_view text) {
    // Lines split at LF with one CR before it dropped, and the loop ends at the end of the text,
    // so a final line break adds no empty line: "a\r\nb\r\n" gives two lines, and empty text gives
    // none.
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines_.push_back(ParseLine(AnsiString(line)));
        start = end + 1;
    }
}

// A header's name is what follows '[' up to the first ']', trimmed, or the rest of the line when
// there is no ']': "[ Main ] ;x" gives "Main". A line is an entry only when there is non-blank
// text before its first '='; "=x", "abc" and ';' lines stay Other. The text is kept unchanged so
// Text reproduces it.
IniDocument::Line IniDocument::ParseLine(AnsiString text) {
    Line line;
    std::string_view t = TrimView(text);
    if (!t.empty() && t.front() == '[') {
        std::size_t close = t.find(']');
        line.kind = LineKind::Section;
        line.name =
            AnsiString(TrimView(t.substr(1, close == std::string_view::npos ? t.npos : close - 1)));
    } else if (!t.empty() && t.front() != ';') {
        std::size_t eq = t.find('=');
        if (eq != std::string_view::npos && !TrimView(t.substr(0, eq)).empty()) {
            line.kind = LineKind::Entry;
            line.name = AnsiString(TrimView(t.substr(0, eq)));
        }
    }
    line.text = std::move(text);
    return line;
}

// Each line gets two bytes for CRLF, the last one included, so the size can be reserved up front.
AnsiString IniDocument::Text() const {
    AnsiString out;
    std::size_t size = 0;
    for (const Line& l : lines_)
        size += l.text.size() + 2;
    out.reserve(size);
    for (const Line& l : lines_) {
        out += l.text;
        out += "\r\n";
    }
    return out;
}

// Only the first matching header counts, compared case-insensitively with the trimmed name. Its
// body runs to the next header of any name or to the end of the document.
std::optional<IniDocument::Range> IniDocument::FindSection(std::string_view section) const {
    std::string_view wanted = TrimView(section);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != LineKind::Section || !SameText(lines_[i].name, wanted))
            continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && lines_[end].kind != LineKind::Section)
            ++end;
        return Range{i, i + 1, end};
    }
    return std::nullopt;
}

// lines_.size() serves as the not-found value: a hit is always below range.end, which never
// exceeds lines_.size().
std::size_t IniDocument::FindEntry(const Range& range, std::string_view key) const {
    std::string_view wanted = TrimView(key);
    for (std::size_t i = range.begin; i < range.end; ++i)
        if (lines_[i].kind == LineKind::Entry && SameText(lines_[i].name, wanted))
            return i;
    return lines_.size();
}

std::vector<AnsiString> IniDocument::Sections() const {
    std::vector<AnsiString> names;
    for (const Line& l : lines_)
        if (l.kind == LineKind::Section)
            names.push_back(l.name);
    return names;
}

bool IniDocument::HasSection(std::string_view section) const {
    return FindSection(section).has_value();
}

// A section already present under any case is left as it is. A blank line is put before the new
// header unless the document is empty or already ends with a blank line.
void IniDocument::AddSection(std::string_view section) {
    CheckSectionName(section);
    if (HasSection(section))
        return;
    if (!lines_.empty() && !TrimView(lines_.back().text).empty())
        lines_.push_back(Line{});
    lines_.push_back(ParseLine("[" + AnsiString(TrimView(section)) + "]"));
}

// Each pass removes the first section of the name, so the loop removes them all. For example,
// erasing B from "[A]","a=1","","[B]","b=2" finds header 3 and end 5, the end of the document;
// from steps back to 2 over the blank line, leaving "[A]","a=1".
bool IniDocument::EraseSection(std::string_view section) {
    bool erased = false;
    while (auto range = FindSection(section)) {
        // A last section leaves no blank separator behind it.
        std::size_t from = range->header;
        while (range->end == lines_.size() && from > 0 && TrimView(lines_[from - 1].text).empty())
            --from;
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(from),
                     lines_.begin() + static_cast<std::ptrdiff_t>(range->end));
        erased = true;
    }
    return erased;
}

std::vector<AnsiString> IniDocument::Keys(std::string_view section) const {
    std::vector<AnsiString> keys;
    if (auto range = FindSection(section))
        for (std::size_t i = range->begin; i < range->end; ++i)
            if (lines_[i].kind == LineKind::Entry)
                keys.push_back(lines_[i].name);
    return keys;
}

// The value is everything after the first '=' of the original line, trimmed: " url = a=b " gives
// "a=b".
std::optional<AnsiString> IniDocument::Value(std::string_view section, std::string_view key) const {
    auto range = FindSection(section);
    if (!range)
        return std::nullopt;
    std::size_t i = FindEntry(*range, key);
    if (i == lines_.size())
        return std::nullopt;
    const AnsiString& text = lines_[i].text;
    return AnsiString(TrimView(std::string_view(text).substr(text.find('=') + 1)));
}

// Both checks run before any change, so a refused name or value leaves the document as it was. The
// section is searched again after AddSection because that inserts lines.
void IniDocument::SetValue(std::string_view section, std::string_view key, std::string_view value) {
    CheckSectionName(section);
    CheckEntry(key, value);
    auto range = FindSection(section);
    if (!range) {
        AddSection(section);
        range = FindSection(section);
    }
    std::size_t i = FindEntry(*range, key);
    // Only the first line of the key is replaced; it is rebuilt from the stored name, so its
    // spacing is lost, and the value is stored untrimmed.
    if (i != lines_.size()) {
        lines_[i] = ParseLine(lines_[i].name + "=" + AnsiString(value));
        return;
    }
    // After the section's last non-blank line, so blank lines keep separating sections.
    std::size_t at = range->end;
    // Example: "[A]","a=1","","[B]" has body 1 to 3; at steps back from 3 to 2, giving
    // "[A]","a=1","k=v","","[B]".
    while (at > range->begin && TrimView(lines_[at - 1].text).empty())
        --at;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                  ParseLine(AnsiString(TrimView(key)) + "=" + AnsiString(value)));
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
    auto range = FindSection(section);
    if (!range)
        return false;
    bool deleted = false;
    std::size_t i;
    // Each erase moves the later lines up by one, so the end is lowered to keep the search inside
    // the first section.
    while ((i = FindEntry(*range, key)) != lines_.size()) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
        --range->end;
        deleted = true;
    }
    return deleted;
}

// ---------------------------------------------------------------------------------
// Files

namespace {

// Parsed profile files, kept while a file's stamp stays what it was when read.
StampedCache<IniDocument>& KeptDocuments() {
    static StampedCache<IniDocument> documents;
    return documents;
}

// The Holds check avoids a stat for files never parsed. A failed stat or a changed stamp gives
// nullptr, so the file is read again.
std::shared_ptr<const IniDocument> KeptDocument(const AnsiString& fileName) {
    if (!KeptDocuments().Holds(fileName))
        return nullptr;
    const auto stamp = StatStamp(fileName.c_str());
    return stamp ? KeptDocuments().Find(fileName, *stamp) : nullptr;
}

// The time is taken before the file is opened and is handed to the cache together with the stamp.
std::shared_ptr<const IniDocument> ReadDocument(const AnsiString& fileName) {
    const std::int64_t openedNs = RealTimeNs();
    FileDescriptor fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // A missing file gives an empty document and drops any cached copy; any other open failure
        // throws.
        if (errno != ENOENT)
            throw EIniFileException("Unable to read " + fileName);
        KeptDocuments().Forget(fileName);
        return std::make_shared<const IniDocument>();
    }
    struct stat st {};
    const bool stamped = ::fstat(fd.get(), &st) == 0;
    bool complete = false;
    const AnsiString text =
        ReadToEnd(fd.get(), stamped ? static_cast<std::size_t>(st.st_size) : 0, complete);
    if (!complete)
        throw EIniFileException("Unable to read " + fileName);
    auto doc = std::make_shared<const IniDocument>(text);
    // Only regular files with a stamp are cached, so anything else is read on every load.
    if (stamped && S_ISREG(st.st_mode))
        KeptDocuments().Store(fileName, StampOf(st), doc, openedNs);
    return doc;
}

} // namespace

std::shared_ptr<const IniDocument> LoadSharedIniDocument(const AnsiString& fileName) {
    if (auto kept = KeptDocument(fileName))
        return kept;
    return ReadDocument(fileName);
}

IniDocument LoadIniDocument(const AnsiString& fileName) {
    // The shared document is copied, so the caller can edit it without changing the cached one.
    return *LoadSharedIniDocument(fileName);
}

void SaveIniDocument(const AnsiString& fileName, const IniDocument& doc) {
    // Dropping the cached copy first makes later loads read the file from disk, whether or not
    // this save succeeds.
    KeptDocuments().Forget(fileName);
    const std::filesystem::path target = SaveTarget(fileName);
    auto [rawFd, tempPath] = CreateTempBeside(target);
    if (rawFd < 0)
        throw EIniFileException("Unable to write to " + fileName);
    FileDescriptor fd(rawFd);
    TempFileGuard guard(tempPath);
    struct stat existing {};
    // The replacement takes the permission bits of the file it replaces; a new file keeps the
    // umask mode, and a failed fchmod is ignored.
    if (::stat(target.c_str(), &existing) == 0)
        ::fchmod(fd.get(), existing.st_mode & 07777);
    // The data is synced and the descriptor's close checked before the rename, so a crash leaves
    // either the old content or the whole new content.
    if (!WriteAll(fd.get(), doc.Text()) || ::fsync(fd.get()) != 0 || !fd.Close() ||
        ::rename(tempPath.c_str(), target.c_str()) != 0)
        throw EIniFileException("Unable to write to " + fileName);
    // After the rename the temporary path no longer exists, so the guard must not unlink it.
    guard.Release();
    SyncDirectoryOf(target);
}

// ---------------------------------------------------------------------------------
// TIniFile

TIniFile::TIniFile(const AnsiString& fileName)
    : fileName_(fileName), doc_(LoadIniDocument(fileName)) {}

// An absent section or key gives def, but a present empty value gives "".
AnsiString TIniFile::ReadString(std::string_view section, std::string_view ident,
                                const AnsiString& def) const {
    std::optional<AnsiString> v = doc_.Value(section, ident);
    return v ? std::move(*v) : def;
}

int TIniFile::ReadInteger(std::string_view section, std::string_view ident, int def) const {
    int v = 0;
    // An absent key reaches TryStrToInt as an empty string; when conversion fails, def is
    // returned.
    return TryStrToInt(ReadString(section, ident, ""), v) ? v : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const {
    // def is passed as 1 or 0, so an absent value comes back as def; any other integer is true,
    // for example "2".
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view ident, double def) const {
    double v = 0;
    return TryStrToFloat(ReadString(section, ident, ""), v) ? v : def;
}

void TIniFile::WriteString(std::string_view section, std::string_view ident,
                           std::string_view value) {
    doc_.SetValue(section, ident, value);
    Save();
}

void TIniFile::WriteInteger(std::string_view section, std::string_view ident, int value) {
    WriteString(section, ident, IntToStr(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

// A header with no entries counts as absent here, unlike IniDocument::HasSection.
bool TIniFile::SectionExists(std::string_view section) const {
    return !doc_.Keys(section).empty();
}

bool TIniFile::ValueExists(std::string_view section, std::string_view ident) const {
    return doc_.Value(section, ident).has_value();
}

void TIniFile::ReadSection(std::string_view section, std::vector<AnsiString>& keys) const {
    keys = doc_.Keys(section);
}

void TIniFile::ReadSections(std::vector<AnsiString>& sections) const {
    sections = doc_.Sections();
}

// With a duplicated key, Value finds the first line each time: "k=1","k=2" gives "k=1" twice.
void TIniFile::ReadSectionValues(std::string_view section, std::vector<AnsiString>& lines) const {
    lines.clear();
    for (const AnsiString& key : doc_.Keys(section))
        lines.push_back(key + "=" + doc_.Value(section, key).value_or(""));
}

void TIniFile::DeleteKey(std::string_view section, std::string_view ident) {
    // Nothing is saved when no line was removed.
    if (doc_.DeleteKey(section, ident))
        Save();
}

void TIniFile::EraseSection(std::string_view section) {
    if (doc_.EraseSection(section))
        Save();
}

void TIniFile::UpdateFile() {
    if (unsaved_)
        Save();
}

// If SaveIniDocument throws, the flag stays true and the document keeps the edit, so UpdateFile
// tries again.
void TIniFile::Save() {
    unsaved_ = true;
    SaveIniDocument(fileName_, doc_);
    unsaved_ = false;
}

} // namespace kv
