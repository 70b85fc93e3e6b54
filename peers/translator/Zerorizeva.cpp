// The language library: GBtoBIG5 and BIG5toGB convert whole texts between GB (code page
// 936) and BIG5 (code page 950) through Unicode, phrase by phrase, in the Taiwan-standard
// conversions s2tw and tw2s. Each conversion is opened once per process, on its first
// call (also for an empty text, so a caller can check it early); one that cannot be opened
// raises, and so does every later call. A character the target code page lacks becomes '?'.
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "services/TranslatorU.h"

#include <opencc.h>

#include <string>
#include <string_view>
#include <type_traits>

#ifndef KV_OPENCC_DATA_DIR
#error "KV_OPENCC_DATA_DIR names the folder of the conversions' configurations"
#endif

namespace {

using kv::AnsiString;

constexpr int kGB = 936;
constexpr int kBIG5 = 950;

// An opened conversion, by the absolute path of its configuration (a bare name would be
// looked for in the working folder first).
class Conversion {
public:
    explicit Conversion(const char* configName)
        : name_(configName),
          handle_(
              opencc_open((std::string(KV_OPENCC_DATA_DIR) + "/" + configName + ".json").c_str())) {
        if (handle_ == reinterpret_cast<opencc_t>(-1))
            throw kv::Exception("Cannot open the conversion " + name_ + ": " + opencc_error());
    }
    ~Conversion() { opencc_close(handle_); }
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    // UTF-8 in, UTF-8 out; NUL characters are kept where they were.
    std::string Convert(std::string_view utf8) const {
        std::string out;
        for (std::size_t start = 0;;) {
            const std::size_t nul = utf8.find('\0', start);
            const std::size_t end = nul == std::string_view::npos ? utf8.size() : nul;
            out += ConvertPiece(utf8.substr(start, end - start));
            if (end == utf8.size())
                return out;
            out += '\0';
            start = end + 1;
        }
    }

private:
    std::string ConvertPiece(std::string_view utf8) const {
        if (utf8.empty())
            return {};
        char* converted = opencc_convert_utf8(handle_, utf8.data(), utf8.size());
        if (!converted)
            throw kv::Exception("The conversion " + name_ + " failed: " + opencc_error());
        std::string out(converted);
        opencc_convert_utf8_free(converted);
        return out;
    }

    std::string name_;
    opencc_t handle_;
};

const Conversion& SimplifiedToTaiwan() {
    static const Conversion conversion("s2tw");
    return conversion;
}

const Conversion& TaiwanToSimplified() {
    static const Conversion conversion("tw2s");
    return conversion;
}

AnsiString Translate(const Conversion& conversion, const AnsiString& source, int from, int to) {
    return kv::Utf8ToAnsi(conversion.Convert(kv::AnsiToUtf8(source, from)), to);
}

} // namespace

extern "C" __attribute__((visibility("default"))) void GBtoBIG5(const AnsiString& Source,
                                                                AnsiString& Result) {
    Result = Translate(SimplifiedToTaiwan(), Source, kGB, kBIG5);
}

extern "C" __attribute__((visibility("default"))) void BIG5toGB(const AnsiString& Source,
                                                                AnsiString& Result) {
    Result = Translate(TaiwanToSimplified(), Source, kBIG5, kGB);
}

static_assert(std::is_same_v<decltype(GBtoBIG5), vorx::TTranslateProc>);
static_assert(std::is_same_v<decltype(BIG5toGB), vorx::TTranslateProc>);
