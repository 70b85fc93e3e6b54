// Path mapping and the file-name routines under arbitrary configured paths, in
// each double-byte code page (a trail byte may look like a backslash).
//
// Input: one byte choosing the system code page (936, 950, 437), one byte of
// flags (bit 0: map relative to a base folder), the base as a short text, then
// the path.
//
// Oracle, for any input:
//   - MapPath raises EInOutError only, and TryMapPath agrees with it;
//   - a mapped path stays under its root: the drive root's "<letter>/", "unc/" or
//     "c/" folder, the mapped base, or "/"; none of its components after that root
//     is empty (but a trailing separator), "." or "..";
//   - mapping is idempotent: the mapped path maps to itself;
//   - ExtractFilePath + ExtractFileName is the path; ExtractFileExt is a suffix of
//     it and ChangeFileExt with it gives the path back; IncludeTrailingPathDelimiter
//     leaves the path ending with a delimiter, and removing the one it added gives
//     the path back.
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Paths.h"

#include <cstdlib>

using namespace kv;

namespace {

bool IsDelimiter(char c) {
    return c == '/' || c == '\\';
}

// Whether the last character (in the system code page) is a path delimiter.
bool EndsWithDelimiter(std::string_view s) {
    bool last = false;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = CharLengthAt(s, i);
        last = n == 1 && IsDelimiter(s[i]);
        i += n;
    }
    return last;
}

// The root a configured path must stay under.
AnsiString RootOf(std::string_view s, const AnsiString& mappedBase) {
    const bool letter =
        s.size() >= 2 && ((s[0] | 0x20) >= 'a' && (s[0] | 0x20) <= 'z') && s[1] == ':';
    if (letter)
        return DriveRoot() + static_cast<char>(s[0] | 0x20) + "/";
    if (s.size() >= 2 && IsDelimiter(s[0]) && IsDelimiter(s[1]))
        return DriveRoot() + "unc/";
    if (!s.empty() && s[0] == '\\')
        return DriveRoot() + "c/";
    if (!s.empty() && s[0] == '/')
        return "/";
    return mappedBase;
}

void CheckComponents(std::string_view mapped, std::size_t from) {
    std::string_view rest = mapped.substr(from);
    if (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size();) {
        const bool end = i == rest.size();
        const std::size_t n = end ? 1 : CharLengthAt(rest, i);
        if (end || (n == 1 && rest[i] == '/')) {
            const std::string_view part = rest.substr(start, i - start);
            const bool trailing = end || i + 1 == rest.size();
            kvfuzz::Check(part != "." && part != ".." && (!part.empty() || trailing),
                          "a mapped path with an empty, '.' or '..' component",
                          kvfuzz::Escaped(mapped));
            start = i + 1;
        }
        i += n;
    }
}

void CheckMapping(const AnsiString& path, const AnsiString& base) {
    AnsiString mapped;
    bool ok = true;
    try {
        mapped = MapPath(path, base);
    } catch (const EInOutError&) {
        ok = false;
    }
    AnsiString tried = "untouched";
    kvfuzz::Check(TryMapPath(path, tried, base) == ok && (!ok || tried == mapped),
                  "TryMapPath disagrees with MapPath");
    if (!ok)
        return;
    AnsiString mappedBase;
    if (!base.empty() && !TryMapPath(base, mappedBase))
        return; // a refused base refuses the path too, checked above
    const AnsiString root = RootOf(path, mappedBase);
    kvfuzz::Check(mapped.starts_with(root), "a mapped path leaves its root",
                  kvfuzz::Escaped(mapped));
    CheckComponents(mapped, root.size());
    kvfuzz::Check(MapPath(mapped) == mapped, "mapping is not idempotent", kvfuzz::Escaped(mapped));
}

void CheckNameParts(const AnsiString& path) {
    kvfuzz::Check(ExtractFilePath(path) + ExtractFileName(path) == path,
                  "file path and name do not make the path");
    const AnsiString ext = ExtractFileExt(path);
    kvfuzz::Check(path.ends_with(ext) && ChangeFileExt(path, ext) == path,
                  "the extension does not give the path back");
    const AnsiString withDelimiter = IncludeTrailingPathDelimiter(path);
    kvfuzz::Check(EndsWithDelimiter(withDelimiter), "no delimiter at the end after adding one",
                  kvfuzz::Escaped(withDelimiter));
    if (!path.empty() && !EndsWithDelimiter(path))
        kvfuzz::Check(ExcludeTrailingPathDelimiter(withDelimiter) == path,
                      "adding and removing a delimiter changes the path", kvfuzz::Escaped(path));
}

} // namespace

void kvfuzz::Init() {
    ::setenv("KRV_DRIVE_ROOT", "/nonexistent/kv-fuzz/drives", 1);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kvfuzz::TInput in(data, size);
    static const int pages[] = {936, 950, 437};
    SetSystemCodePage(pages[in.Below(3)]);
    const bool withBase = in.Flag();
    const AnsiString base(in.ShortText());
    const AnsiString path(in.Rest());
    CheckMapping(path, withBase ? base : AnsiString());
    CheckNameParts(path);
    return 0;
}

std::vector<std::string> kvfuzz::Seeds() {
    const auto seed = [](int cp, bool withBase, std::string_view base, std::string_view path) {
        return kvfuzz::TScript()
            .Byte(static_cast<std::uint8_t>(cp))
            .Byte(withBase)
            .ShortText(base)
            .Raw(path)
            .Done();
    };
    return {
        seed(0, false, "", "C:\\Calvero\\CalveroC.ini"),
        seed(0, false, "", "\\\\srv\\share\\dir\\..\\x.txt"),
        seed(0, false, "", "\\dir\\.\\file"),
        seed(0, true, "C:\\Calvero", "logs\\..\\..\\up"),
        seed(0, true, "d:/base/", "sub/file.ext/"),
        seed(1, false, "", "C:\\\xB3\\\xA5\\\\a\\..\\b.\xA4\\"),
        seed(0, false, "", "/opt/app/../file"),
        seed(2, false, "", "relative\\name.tar.gz"),
    };
}
