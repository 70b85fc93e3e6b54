// Platform self-check: exercises the runtime end to end and prints what it saw.
// Exits non-zero when any check fails.
#include "platform/automation/AutoObject.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/VariantCodec.h"
#include "platform/rtl/Variants.h"

#include <cstdio>
#include <functional>

using namespace kv;

namespace {

// Counts failed checks across all calls to Check; main turns any nonzero count into exit status 1.
int failures = 0;

// Runs one check and prints its name, ok or FAIL, and what it got; a thrown Exception becomes its
// class name and message, so an expected error is compared as text like any other result.
void Check(const char* what, const std::function<AnsiString()>& run, const AnsiString& expected) {
    AnsiString got;
    try {
        got = run();
    } catch (const Exception& e) {
        got = AnsiString(e.ClassName()) + ": " + e.Message();
    }
    const bool ok = got == expected;
    failures += ok ? 0 : 1;
    // The result is read as code page 936 and printed as UTF-8.
    std::printf("%-28s %s  %s\n", what, ok ? "ok  " : "FAIL", AnsiToUtf8(got, 936).c_str());
}

class Echo : public TAutoObject {
public:
    Echo() {
        // Registers Echo, whose handler returns its first argument unchanged.
        Method(
            "Echo", [](AutoArgs a) { return Arg(a, 0); }, 1, 1);
    }
};

} // namespace

int main() {
    Check(
        "variant array round trip",
        [] {
            Variant a = VarArrayCreate({1, 3});
            VarArrayPut(a, Variant("x"), 1);
            VarArrayPut(a, Variant(2.5), 2);
            // Index 3 is never put, so it decodes as Empty, as the expected text shows.
            return VarToDebugString(DecodeVariant(EncodeVariant(a)));
        },
        "Array Variant[1..3]{String 'x', Double 2.5, Empty}");
    Check(
        "code page 936 round trip",
        [] {
            const AnsiString gb = Utf8ToAnsi("退货单", 936);
            return WideCharToMultiByte(936, MultiByteToWideChar(936, gb));
        },
        Utf8ToAnsi("退货单", 936));
    Check(
        "code page 950 to 936",
        [] {
            const WideString w = MultiByteToWideChar(950, Utf8ToAnsi("退貨單", 950));
            return WideCharToMultiByte(936, w); // the GBK range holds traditional forms too
        },
        Utf8ToAnsi("退貨單", 936));
    Check(
        "Format",
        [] {
            // 12.345 with %.2f is expected to print as 12.35.
            return Format("%s: %.2f (%d)", {"qty", 12.345, 7});
        },
        "qty: 12.35 (7)");
    Check(
        "Format mismatch", [] { return Format("%d", {"text"}); },
        "EConvertError: Format '%d' invalid or incompatible with argument");
    Check(
        "FormatFloat", [] { return FormatFloat("#,##0.00", -1234.565); }, "-1,234.57");
    Check(
        "dates", [] { return FormatDateTime("yyyy/mm/dd", EncodeDate(2024, 2, 29)); },
        "2024/02/29");
    Check(
        "automation",
        [] {
            // The registration lasts only while this lambda runs; the call spells the method
            // "echo" against the registered "Echo", so the check expects names to match regardless
            // of case.
            ComFactoryRegistration reg("SelfCheck.Echo", [] { return std::make_shared<Echo>(); });
            return VarToStr(OleCall(CreateOleObject("SelfCheck.Echo"), "echo", {"hello"}));
        },
        "hello");
    std::printf("platform self-check: %s\n", failures ? "FAILED" : "ok");
    return failures ? 1 : 0;
}
