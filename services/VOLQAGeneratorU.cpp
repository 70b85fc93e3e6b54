#include "services/VOLQAGeneratorU.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

using namespace kv;

namespace vorx {

namespace {

using Rotation = std::array<int, 8>;

// Rotation amounts by position (position 1 takes the first), used when the machine
// names no schedule of its own.
constexpr const char* DefaultRotation = "31527461";
constexpr const char* RotationValue = "SaRotation";
// What an empty password is stored as (decoded form).
constexpr std::string_view EmptyPasswordMarker = "Calvero-Empty-Database-Password-Text";
static_assert(EmptyPasswordMarker.size() == 36);

constexpr const char* Hyphens = "----------------------------------";

std::optional<Rotation> ParseRotation(std::string_view text) {
    if (text.size() != Rotation{}.size())
        return std::nullopt;
    Rotation r{};
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (text[i] < '0' || text[i] > '7')
            return std::nullopt;
        r[i] = text[i] - '0';
    }
    return r;
}

// The registry value of the configuration key, '' when absent; nothing when the
// registry cannot be read.
std::optional<AnsiString> MachineValue(const char* name) {
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(CalveroRegistryKey))
            return AnsiString();
        return reg.ReadString(name);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

Rotation RotationSchedule() {
    if (auto value = MachineValue(RotationValue))
        if (auto r = ParseRotation(*value))
            return *r;
    return *ParseRotation(DefaultRotation);
}

unsigned char RotateLeft(unsigned char b, int n) {
    return static_cast<unsigned char>(((b << n) | (b >> ((8 - n) & 7))) & 0xFF);
}

unsigned char RotateRight(unsigned char b, int n) {
    return static_cast<unsigned char>(((b >> n) | (b << ((8 - n) & 7))) & 0xFF);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The configured folder under which the generator log goes: ClientPath, else
// ServerPath; '' when neither is set, "C:\Temp" when the registry cannot be read.
AnsiString ConfiguredLogBase() {
    constexpr const char* Unreadable = "C:\\Temp";
    const std::optional<AnsiString> client = MachineValue("ClientPath");
    if (!client)
        return Unreadable;
    if (!client->empty())
        return *client;
    return MachineValue("ServerPath").value_or(Unreadable);
}

// The folder of the generator log as a path of this file system: "Log" under the
// configured folder, else under the user's own state folder (never a shared
// temporary folder, where another user could plant the file first).
AnsiString GeneratorLogFolder() {
    const AnsiString base = ConfiguredLogBase();
    if (base.empty())
        return StateFolder() + "krv/Log";
    return ResolvePath(ExcludeTrailingPathDelimiter(base) + "\\Log");
}

// Appends to the file, creating it readable by its owner only. A symbolic link in
// the file's place is refused, so the log cannot be redirected onto another file.
bool AppendToFile(const AnsiString& path, std::string_view data) {
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return ::close(fd) == 0 && ok;
}

bool IsBlank(const AnsiString& s) {
    return Trim(s).empty();
}

// The lines that describe an exception, with their count.
void ReportException(const Exception& e) {
    WriteGeneratorLog(KV_T("讯息信息:"));
    if (const auto* os = dynamic_cast<const EOSError*>(&e)) {
        WriteGeneratorLog(Format("EWin32Error Error %.2d: Code: %d, Message: %s",
                                 {1, os->ErrorCode, e.Message()}));
    } else if (const auto* io = dynamic_cast<const EInOutError*>(&e)) {
        WriteGeneratorLog(Format("EInOutError Error %.2d: Code: %d, Message: %s",
                                 {1, io->ErrorCode, e.Message()}));
    } else {
        WriteGeneratorLog(
            Format("Exception is %s\r\nMessage %.2d: %s", {e.ClassName(), 1, e.Message()}));
    }
    WriteGeneratorLog(Format("ErrorMessage Count: %d", {1}));
}

} // namespace

bool WriteGeneratorLog(const AnsiString& text) {
    try {
        const AnsiString folder = GeneratorLogFolder();
        ForceDirectories(folder);
        const TDateTime now = Now();
        const AnsiString file =
            folder + "/Alert_VOLQAGenerator_" + FormatDateTime("yyyymmdd", now) + ".log";
        const AnsiString line = "[" + FormatDateTime("yyyy/mm/dd hh:nn:ss", now) + "] " + text;
        return AppendToFile(ResolvePath(file), line + "\r\n");
    } catch (const std::exception&) {
        return false;
    }
}

void WriteErrorReport(const Exception* e, const AnsiString& source, const AnsiString& note) {
    try {
        AnsiString head = Hyphens;
        if (!IsBlank(source))
            head += " on " + source + " ";
        WriteGeneratorLog(head + Hyphens);
        if (e)
            ReportException(*e);
        if (!IsBlank(note))
            WriteGeneratorLog("Programer Message: " + note);
    } catch (const std::exception&) {
        // Reporting is best effort: the caller is already handling a failure.
    }
}

bool DecodeSQLSa(const AnsiString& s, AnsiString& password) {
    password.clear();
    const Rotation rotation = RotationSchedule();
    AnsiString decoded;
    decoded.reserve(s.size() / 2);
    for (std::size_t i = 0; 2 * i + 1 < s.size(); ++i) {
        const int hi = HexDigit(s[2 * i]);
        const int lo = HexDigit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            AnsiString source;
            EncodeSQLSa("DecodeSQLSa", source);
            WriteErrorReport(nullptr, source, KV_T("解析 Sa 时发生错误!"));
            return false;
        }
        const auto byte = static_cast<unsigned char>(hi * 16 + lo);
        decoded.push_back(static_cast<char>(RotateRight(byte, rotation[i % rotation.size()])));
    }
    if (decoded != EmptyPasswordMarker)
        password = std::move(decoded);
    return true;
}

void EncodeSQLSa(const AnsiString& s, AnsiString& stored) {
    static constexpr char Digits[] = "0123456789abcdef";
    const Rotation rotation = RotationSchedule();
    const std::string_view plain = s.empty() ? EmptyPasswordMarker : std::string_view(s);
    AnsiString out;
    out.reserve(plain.size() * 2);
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const unsigned char b =
            RotateLeft(static_cast<unsigned char>(plain[i]), rotation[i % rotation.size()]);
        out.push_back(Digits[b >> 4]);
        out.push_back(Digits[b & 0x0F]);
    }
    stored = std::move(out);
}

} // namespace vorx
