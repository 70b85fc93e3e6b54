#include "platform/rtl/CodePage.h"

#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace kv {
namespace {

// ---------------------------------------------------------------------------------------------
// Code pages

enum class Layout { SingleByte, DoubleByte, Utf8 };

// A run of trail bytes [first, last].
struct TrailRun {
    std::uint8_t first;
    std::uint8_t last;
};

// A user-defined area: lead bytes [leadFirst, leadLast], each with the trail bytes of `trails`
// in order, mapped row by row onto Private Use characters from `base`.
struct UserArea {
    std::uint8_t leadFirst;
    std::uint8_t leadLast;
    std::span<const TrailRun> trails;
    char32_t base;
};

struct PageInfo {
    int number;
    const char* iconvName;
    Layout layout;
    std::span<const UserArea> userAreas;
    std::size_t slot; // index in the descriptor cache
};

constexpr TrailRun kHighTrails[] = {{0xA1, 0xFE}};
constexpr TrailRun kLowTrails[] = {{0x40, 0x7E}, {0x80, 0xA0}};
constexpr TrailRun kBig5Trails[] = {{0x40, 0x7E}, {0xA1, 0xFE}};

// The user-defined areas that glibc leaves unmapped, placed where Windows places them.
constexpr UserArea kGbUserAreas[] = {
    {0xAA, 0xAF, kHighTrails, 0xE000},
    {0xF8, 0xFE, kHighTrails, 0xE234},
    {0xA1, 0xA7, kLowTrails, 0xE4C6},
};
constexpr UserArea kBig5UserAreas[] = {
    {0xFA, 0xFE, kBig5Trails, 0xE000},
    {0x8E, 0xA0, kBig5Trails, 0xE311},
    {0x81, 0x8D, kBig5Trails, 0xEEB8},
};

constexpr PageInfo kPages[] = {
    {936, "CP936", Layout::DoubleByte, kGbUserAreas, 0},
    {950, "CP950", Layout::DoubleByte, kBig5UserAreas, 1},
    {437, "CP437", Layout::SingleByte, {}, 2},
    {65001, "UTF-8", Layout::Utf8, {}, 3},
};
constexpr std::size_t kPageCount = std::size(kPages);

std::atomic<int> g_systemCodePage{936};

const PageInfo* FindPage(int codePage) {
    for (const PageInfo& page : kPages)
        if (page.number == codePage)
            return &page;
    return nullptr;
}

[[noreturn]] void RaiseUnsupported(int codePage) {
    throw EConvertError("Code page " + std::to_string(codePage) + " is not supported");
}

const PageInfo& ResolvePage(int codePage) {
    const PageInfo* page = FindPage(codePage == 0 ? SystemCodePage() : codePage);
    if (!page)
        RaiseUnsupported(codePage);
    return *page;
}

// ---------------------------------------------------------------------------------------------
// Double-byte structure, the same for 936 and 950. Every lead byte is also a valid trail byte,
// and a byte outside the lead range always ends a character.

constexpr bool IsLead(std::uint8_t b) {
    return b >= 0x81 && b <= 0xFE;
}
constexpr bool IsTrail(std::uint8_t b) {
    return b >= 0x40 && b <= 0xFE && b != 0x7F;
}

std::uint8_t ByteAt(std::string_view s, std::size_t i) {
    return static_cast<std::uint8_t>(s[i]);
}

bool IsPairAt(std::string_view s, std::size_t i) {
    return i + 1 < s.size() && IsLead(ByteAt(s, i)) && IsTrail(ByteAt(s, i + 1));
}

// ---------------------------------------------------------------------------------------------
// Private Use characters for codes without a character of their own

constexpr char32_t kByteBase = 0xF0000; // U+F0000 + byte, U+F0000 + lead * 256 + trail
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kInvalid = 0xFFFFFFFF;

std::size_t RunsLength(std::span<const TrailRun> runs) {
    std::size_t n = 0;
    for (const TrailRun& r : runs)
        n += r.last - r.first + 1u;
    return n;
}

std::optional<std::size_t> TrailIndex(std::span<const TrailRun> runs, std::uint8_t trail) {
    std::size_t index = 0;
    for (const TrailRun& r : runs) {
        if (trail >= r.first && trail <= r.last)
            return index + (trail - r.first);
        index += r.last - r.first + 1u;
    }
    return std::nullopt;
}

std::uint8_t TrailAt(std::span<const TrailRun> runs, std::size_t index) {
    for (const TrailRun& r : runs) {
        const std::size_t n = r.last - r.first + 1u;
        if (index < n)
            return static_cast<std::uint8_t>(r.first + index);
        index -= n;
    }
    return 0;
}

char32_t PairToPrivate(const PageInfo& page, std::uint8_t lead, std::uint8_t trail) {
    for (const UserArea& area : page.userAreas) {
        if (lead < area.leadFirst || lead > area.leadLast)
            continue;
        if (const auto index = TrailIndex(area.trails, trail))
            return area.base + static_cast<char32_t>(
                                   (lead - area.leadFirst) * RunsLength(area.trails) + *index);
    }
    return kByteBase + (static_cast<char32_t>(lead) << 8) + trail;
}

// The bytes a Private Use character of this page stands for; empty when it stands for none.
std::string_view PrivateToBytes(const PageInfo& page, char32_t c, char (&buf)[2]) {
    if (page.layout != Layout::DoubleByte)
        return {};
    if (c >= kByteBase + 0x80 && c <= kByteBase + 0xFF) {
        buf[0] = static_cast<char>(c - kByteBase);
        return {buf, 1};
    }
    if (c >= kByteBase + 0x8100 && c <= kByteBase + 0xFEFF) {
        const auto lead = static_cast<std::uint8_t>((c - kByteBase) >> 8);
        const auto trail = static_cast<std::uint8_t>(c - kByteBase);
        if (!IsLead(lead) || !IsTrail(trail))
            return {};
        buf[0] = static_cast<char>(lead);
        buf[1] = static_cast<char>(trail);
        return {buf, 2};
    }
    for (const UserArea& area : page.userAreas) {
        const std::size_t row = RunsLength(area.trails);
        const std::size_t count = row * (area.leadLast - area.leadFirst + 1u);
        if (c < area.base || c >= area.base + count)
            continue;
        const std::size_t offset = c - area.base;
        buf[0] = static_cast<char>(area.leadFirst + offset / row);
        buf[1] = static_cast<char>(TrailAt(area.trails, offset % row));
        return {buf, 2};
    }
    return {};
}

// What a byte sequence that iconv rejects at `pos` becomes, and how many bytes it takes.
struct DecodeFallback {
    char32_t code;
    std::size_t length;
};

DecodeFallback FallbackForBytes(const PageInfo& page, std::string_view in, std::size_t pos) {
    if (page.layout == Layout::Utf8)
        return {kReplacement, 1};
    if (page.layout == Layout::DoubleByte && IsPairAt(in, pos))
        return {PairToPrivate(page, ByteAt(in, pos), ByteAt(in, pos + 1)), 2};
    return {kByteBase + ByteAt(in, pos), 1};
}

// ---------------------------------------------------------------------------------------------
// Unicode forms on the other side of a conversion. iconv itself always converts between the
// code page and UCS-4 (glibc's internal form, so a single conversion step; a step more doubles
// the cost and makes every rejected character expensive); UTF-16 and UTF-8 are done here.

struct DecodedChar {
    char32_t code; // kInvalid for an ill-formed unit or sequence
    std::size_t units;
};

struct Utf16Form {
    using Unit = char16_t;
    using String = std::u16string;
    static constexpr std::size_t kMaxUnits = 2;

    static std::size_t Append(Unit* out, std::size_t used, char32_t c) {
        if (c < 0x10000) {
            out[used] = static_cast<char16_t>(c);
            return used + 1;
        }
        c -= 0x10000;
        out[used] = static_cast<char16_t>(0xD800 + (c >> 10));
        out[used + 1] = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        return used + 2;
    }

    static bool IsWholeCharacter(char16_t u) { return (u & 0xF800) != 0xD800; }

    static DecodedChar DecodeAt(std::u16string_view s, std::size_t i) {
        const char16_t u = s[i];
        if (u < 0xD800 || u > 0xDFFF)
            return {u, 1};
        if (u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            return {0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00), 2};
        return {kInvalid, 1};
    }
};

struct Utf8Form {
    using Unit = char;
    using String = std::string;
    static constexpr std::size_t kMaxUnits = 4;

    static std::size_t Append(Unit* out, std::size_t used, char32_t c) {
        auto put = [&](std::uint32_t v) { out[used++] = static_cast<char>(v); };
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
        return used;
    }

    static bool IsWholeCharacter(char u) { return static_cast<std::uint8_t>(u) < 0x80; }

    // One well-formed UTF-8 sequence at i, or kInvalid for the single byte at i.
    static DecodedChar DecodeAt(std::string_view s, std::size_t i) {
        const std::uint8_t b = ByteAt(s, i);
        if (b < 0x80)
            return {b, 1};
        std::size_t n = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            n = 2, c = b & 0x1F, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3, c = b & 0x0F, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4, c = b & 0x07, min = 0x10000;
        } else {
            return {kInvalid, 1};
        }
        if (i + n > s.size())
            return {kInvalid, 1};
        for (std::size_t k = 1; k < n; ++k) {
            const std::uint8_t t = ByteAt(s, i + k);
            if ((t & 0xC0) != 0x80)
                return {kInvalid, 1};
            c = (c << 6) | (t & 0x3F);
        }
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return {kInvalid, 1};
        return {c, n};
    }
};

// ---------------------------------------------------------------------------------------------
// iconv descriptors, opened once per thread, code page and direction

static_assert(sizeof(wchar_t) == sizeof(char32_t), "WCHAR_T is glibc's UCS-4 form");
constexpr const char* kUcs4 = "WCHAR_T";

enum class Direction : std::size_t { ToUnicode = 0, FromUnicode = 1 };

class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : cd_(::iconv_open(to, from)) {}
    ~IconvHandle() {
        if (valid())
            ::iconv_close(cd_);
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// A descriptor in its initial state.
iconv_t Descriptor(const PageInfo& page, Direction direction) {
    thread_local std::array<std::unique_ptr<IconvHandle>, kPageCount * 2> cache;
    auto& handle = cache[page.slot * 2 + static_cast<std::size_t>(direction)];
    if (!handle) {
        handle = direction == Direction::ToUnicode
                     ? std::make_unique<IconvHandle>(kUcs4, page.iconvName)
                     : std::make_unique<IconvHandle>(page.iconvName, kUcs4);
        if (!handle->valid()) {
            handle.reset();
            throw EConvertError("Code page " + std::to_string(page.number) +
                                " is not available on this system");
        }
    }
    ::iconv(handle->get(), nullptr, nullptr, nullptr, nullptr);
    return handle->get();
}

// ---------------------------------------------------------------------------------------------
// The conversion loops: one iconv pass over the whole text through a UCS-4 chunk, resumed after
// each sequence that iconv rejects once the fallback for that sequence is written.

constexpr std::size_t kIconvFailed = static_cast<std::size_t>(-1);
constexpr std::size_t kChunk = 4096; // UCS-4 characters per iconv call
using Ucs4Chunk = std::array<char32_t, kChunk>;

template <class Unit> bool IsAscii(std::basic_string_view<Unit> s) {
    const Unit* p = s.data();
    const Unit* end = p + s.size();
    if constexpr (sizeof(Unit) == 1) {
        for (; end - p >= 8; p += 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (word & 0x8080808080808080ull)
                return false;
        }
    }
    for (; p != end; ++p)
        if (static_cast<std::make_unsigned_t<Unit>>(*p) >= 0x80)
            return false;
    return true;
}

// Makes room for `more` units after `used`.
template <class Out> void Reserve(Out& out, std::size_t used, std::size_t more) {
    if (out.size() - used < more)
        out.resize(std::max(used + more, out.size() + out.size() / 2));
}

template <class Form>
std::size_t AppendCodes(typename Form::String& out, std::size_t used,
                        std::span<const char32_t> codes) {
    Reserve(out, used, codes.size() * Form::kMaxUnits);
    typename Form::Unit* data = out.data();
    for (const char32_t c : codes)
        used = Form::Append(data, used, c);
    return used;
}

// UTF-8 is read here rather than by iconv, which lets code points above U+10FFFF through.
template <class Form> typename Form::String DecodeUtf8(std::string_view in) {
    typename Form::String out;
    out.resize(in.size() + 8);
    std::size_t used = 0;
    for (std::size_t pos = 0; pos < in.size();) {
        const DecodedChar d = Utf8Form::DecodeAt(in, pos);
        const char32_t code = d.code == kInvalid ? kReplacement : d.code;
        used = AppendCodes<Form>(out, used, {&code, 1});
        pos += d.units;
    }
    out.resize(used);
    return out;
}

template <class Form> typename Form::String Decode(const PageInfo& page, std::string_view in) {
    typename Form::String out;
    if (IsAscii(in)) {
        out.assign(in.begin(), in.end());
        return out;
    }
    if (page.layout == Layout::Utf8)
        return DecodeUtf8<Form>(in);
    iconv_t cd = Descriptor(page, Direction::ToUnicode);
    // Enough for the common case, where a byte gives at most one UTF-16 unit and a pair three
    // UTF-8 bytes, with room for one more chunk.
    out.resize(in.size() * (Form::kMaxUnits == 2 ? 2 : 3) / 2 +
               std::min(in.size(), kChunk) * Form::kMaxUnits);
    std::size_t used = 0;
    Ucs4Chunk chunk;
    char* ip = const_cast<char*>(in.data());
    std::size_t left = in.size();
    while (left > 0) {
        char* op = reinterpret_cast<char*>(chunk.data());
        std::size_t room = sizeof(chunk);
        const std::size_t r = ::iconv(cd, &ip, &left, &op, &room);
        const auto produced =
            static_cast<std::size_t>(op - reinterpret_cast<char*>(chunk.data())) / sizeof(char32_t);
        used = AppendCodes<Form>(out, used, {chunk.data(), produced});
        if (r != kIconvFailed || errno == E2BIG)
            continue;
        // EILSEQ, or EINVAL for a lead byte at the end: keep the bytes as a Private Use character.
        const DecodeFallback fb =
            FallbackForBytes(page, in, static_cast<std::size_t>(ip - in.data()));
        used = AppendCodes<Form>(out, used, {&fb.code, 1});
        ip += fb.length;
        left -= fb.length;
    }
    out.resize(used);
    return out;
}

// Positions in the output of lead bytes written alone (a Private Use character that stands
// for one byte); what follows them is only known later.
using LoneLeads = std::vector<std::size_t>;

// Writes what a character that the target page rejects becomes there.
std::size_t AppendEncodeFallback(const PageInfo& page, char32_t code, std::string& out,
                                 std::size_t used, LoneLeads& loneLeads) {
    char buf[2];
    std::string_view bytes =
        code == kInvalid ? std::string_view{} : PrivateToBytes(page, code, buf);
    if (bytes.empty() && page.layout == Layout::Utf8)
        bytes = "\xEF\xBF\xBD";
    if (bytes.empty())
        bytes = (code != kInvalid && code >= 0x10000) ? "??" : "?"; // one per UTF-16 unit
    if (bytes.size() == 1 && IsLead(ByteAt(bytes, 0)))
        loneLeads.push_back(used);
    Reserve(out, used, bytes.size());
    std::memcpy(out.data() + used, bytes.data(), bytes.size());
    return used + bytes.size();
}

// A lone lead byte followed by a byte that can trail would pair up with it when the bytes are
// read, and two characters would turn into one other character: such a lead byte becomes '?'.
// The last ones are judged first, so each one sees the byte that really follows it.
void SeparateLoneLeads(std::string& out, std::size_t used, const LoneLeads& loneLeads) {
    for (auto it = loneLeads.rbegin(); it != loneLeads.rend(); ++it)
        if (*it + 1 < used && IsTrail(ByteAt(out, *it + 1)))
            out[*it] = '?';
}

std::size_t EncodeChunk(const PageInfo& page, iconv_t cd, std::span<const char32_t> codes,
                        std::string& out, std::size_t used, LoneLeads& loneLeads) {
    char* ip = reinterpret_cast<char*>(const_cast<char32_t*>(codes.data()));
    std::size_t left = codes.size_bytes();
    while (left > 0) {
        char* op = out.data() + used;
        std::size_t room = out.size() - used;
        const std::size_t r = ::iconv(cd, &ip, &left, &op, &room);
        used = static_cast<std::size_t>(op - out.data());
        if (r != kIconvFailed)
            break;
        if (errno == E2BIG) {
            Reserve(out, used, left / sizeof(char32_t) * 2 + 16);
            continue;
        }
        char32_t code;
        std::memcpy(&code, ip, sizeof code);
        used = AppendEncodeFallback(page, code, out, used, loneLeads);
        ip += sizeof code;
        left -= sizeof code;
    }
    return used;
}

template <class Form> bool AllWholeCharacters(std::basic_string_view<typename Form::Unit> s) {
    bool all = true;
    for (const auto u : s)
        all &= Form::IsWholeCharacter(u);
    return all;
}

// Fills `chunk` with the well-formed characters from `pos` on; stops early at an ill-formed unit
// or sequence, which is then left in `bad`.
template <class Form>
std::size_t FillChunk(std::basic_string_view<typename Form::Unit> in, std::size_t& pos,
                      Ucs4Chunk& chunk, DecodedChar& bad) {
    using Unit = typename Form::Unit;
    std::size_t n = 0;
    while (n < kChunk && pos < in.size()) {
        const std::size_t count = std::min(in.size() - pos, kChunk - n);
        if (AllWholeCharacters<Form>(in.substr(pos, count))) {
            // The common case, in loops that the compiler vectorises.
            for (std::size_t k = 0; k < count; ++k)
                chunk[n + k] = static_cast<std::make_unsigned_t<Unit>>(in[pos + k]);
            n += count;
            pos += count;
            continue;
        }
        for (const std::size_t stop = pos + count; pos < stop && n < kChunk;) {
            const DecodedChar d = Form::DecodeAt(in, pos);
            if (d.code == kInvalid) {
                bad = d;
                return n;
            }
            chunk[n++] = d.code;
            pos += d.units;
        }
    }
    return n;
}

template <class Form>
std::string Encode(const PageInfo& page, std::basic_string_view<typename Form::Unit> in) {
    std::string out;
    if (IsAscii(in)) {
        out.assign(in.begin(), in.end());
        return out;
    }
    iconv_t cd = Descriptor(page, Direction::FromUnicode);
    out.resize(in.size() * (Form::kMaxUnits == 2 ? 2 : 1) + 16);
    std::size_t used = 0;
    Ucs4Chunk chunk;
    LoneLeads loneLeads;
    std::size_t pos = 0;
    while (pos < in.size()) {
        DecodedChar bad{0, 0};
        const std::size_t n = FillChunk<Form>(in, pos, chunk, bad);
        used = EncodeChunk(page, cd, {chunk.data(), n}, out, used, loneLeads);
        if (bad.units) {
            used = AppendEncodeFallback(page, kInvalid, out, used, loneLeads);
            pos += bad.units;
        }
    }
    SeparateLoneLeads(out, used, loneLeads);
    out.resize(used);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Character positions

// Start of the character that contains position `n` (n itself when it is a start or the end).
std::size_t CharStartAtOrBefore(const PageInfo& page, std::string_view s, std::size_t n) {
    if (n == 0 || n >= s.size())
        return n;
    if (page.layout == Layout::DoubleByte)
        return IsLeadByteAt(s, n - 1, page.number) ? n - 1 : n;
    if (page.layout == Layout::Utf8) {
        std::size_t start = n;
        while (start > 0 && n - start < 3 && (ByteAt(s, start) & 0xC0) == 0x80)
            --start;
        if (start != n && start + Utf8Form::DecodeAt(s, start).units > n)
            return start;
    }
    return n;
}

} // namespace

int SystemCodePage() {
    return g_systemCodePage.load(std::memory_order_relaxed);
}

void SetSystemCodePage(int codePage) {
    if (codePage == 0 || !FindPage(codePage))
        RaiseUnsupported(codePage);
    g_systemCodePage.store(codePage, std::memory_order_relaxed);
}

WideString MultiByteToWideChar(int codePage, std::string_view bytes) {
    return Decode<Utf16Form>(ResolvePage(codePage), bytes);
}

AnsiString WideCharToMultiByte(int codePage, std::u16string_view text) {
    return Encode<Utf16Form>(ResolvePage(codePage), text);
}

AnsiString Utf8ToAnsi(std::string_view utf8, int codePage) {
    return Encode<Utf8Form>(ResolvePage(codePage), utf8);
}

std::string AnsiToUtf8(std::string_view bytes, int codePage) {
    return Decode<Utf8Form>(ResolvePage(codePage), bytes);
}

TUtf8Char Utf8CharAt(std::string_view utf8, std::size_t index) {
    if (index >= utf8.size())
        return {};
    const DecodedChar d = Utf8Form::DecodeAt(utf8, index);
    if (d.code == kInvalid)
        return {};
    return {d.code, d.units};
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF)
        return;
    char units[Utf8Form::kMaxUnits];
    out.append(units, Utf8Form::Append(units, 0, c));
}

bool IsLeadByteAt(std::string_view s, std::size_t index, int codePage) {
    if (ResolvePage(codePage).layout != Layout::DoubleByte || !IsPairAt(s, index))
        return false;
    // The byte before the run of lead-range bytes that ends at `index` ends a character, and
    // from there on the run pairs up: `index` starts a character after an even count.
    std::size_t runStart = index;
    while (runStart > 0 && IsLead(ByteAt(s, runStart - 1)))
        --runStart;
    return (index - runStart) % 2 == 0;
}

std::size_t CharLengthAt(std::string_view s, std::size_t index, int codePage) {
    const PageInfo& page = ResolvePage(codePage);
    if (index >= s.size())
        return 0;
    switch (page.layout) {
    case Layout::DoubleByte:
        return IsPairAt(s, index) ? 2 : 1;
    case Layout::Utf8:
        return Utf8Form::DecodeAt(s, index).units;
    case Layout::SingleByte:
        break;
    }
    return 1;
}

AnsiString CutBytes(std::string_view s, std::size_t maxBytes, int codePage) {
    const PageInfo& page = ResolvePage(codePage);
    if (s.size() <= maxBytes)
        return AnsiString(s);
    return AnsiString(s.substr(0, CharStartAtOrBefore(page, s, maxBytes)));
}

} // namespace kv
