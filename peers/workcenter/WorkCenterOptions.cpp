/*
 * Turns the program's argument list into a WorkCenterOptions and supplies its usage text.
 * ParseWorkCenterOptions walks the arguments once, and each option that takes a value consumes the
 * next argument. Helpers in the anonymous namespace check numbers, non-empty text, the --param
 * list and the --today day. Any bad input ends in an EConvertError that quotes the option or the
 * text, and a final check on option combinations runs after every argument is read.
 */
#include "peers/workcenter/WorkCenterOptions.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace kvpeer {

namespace {

// Accepts decimal or "0x"/"0X" hexadecimal. from_chars must consume all remaining characters, so
// trailing text such as "12a" (stops at 'a') and values outside int's range both raise.
int ParseNumber(const std::string& option, const std::string& text) {
    int base = 10;
    std::string_view digits = text;
    // The size must exceed 2, so a bare "0x" stays decimal: from_chars reads only "0", ptr is not
    // at the end, and it fails. "0xFF" becomes base 16 with digits "FF", giving 255.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    int value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value, base);
    if (digits.empty() || ec != std::errc() || ptr != end)
        throw kv::EConvertError(option + " needs a number, got \"" + text + "\"");
    return value;
}

// Returns the caller's own reference, so the result can be assigned directly.
const std::string& NonEmpty(const std::string& option, const std::string& text) {
    if (text.empty())
        throw kv::EConvertError(option + " needs a value, got \"\"");
    return text;
}

bool IsParamName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               c == '_';
    });
}

// "NAME=VALUE;NAME=VALUE": names of letters, digits and '_', each once; a value
// runs to the next ';' and may be empty; one ';' may end the list.
std::vector<std::pair<std::string, std::string>> ParseParams(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> params;
    std::string_view rest = text;
    // Only one trailing ';' is dropped. "A=1;" yields one pair, but "A=1;;" leaves an empty last
    // entry with no '=', which raises; a lone ";" leaves nothing and raises "no names".
    if (rest.ends_with(';'))
        rest.remove_suffix(1);
    auto bad = [&](const std::string& why) {
        return kv::EConvertError("--param needs NAME=VALUE;..., got \"" + text + "\": " + why);
    };
    if (rest.empty())
        throw bad("no names");
    while (true) {
        const std::size_t end = rest.find(';');
        // When no ';' remains, end is npos and substr takes the whole rest as the last entry.
        const std::string_view entry = rest.substr(0, end);
        const std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos)
            throw bad("\"" + std::string(entry) + "\" has no '='");
        const std::string name(entry.substr(0, eq));
        if (!IsParamName(name))
            throw bad("\"" + name + "\" is no field name");
        // A linear scan over earlier names; names compare case-sensitively, so "a" and "A" may
        // both appear.
        for (const auto& p : params)
            if (p.first == name)
                throw bad(name + " is given twice");
        // The value is everything after the first '=', so "A=x=y" gives A the value "x=y".
        params.emplace_back(name, std::string(entry.substr(eq + 1)));
        if (end == std::string_view::npos)
            return params;
        rest.remove_prefix(end + 1);
    }
}

// "YYYYMMDD": eight digits naming a day of the calendar.
kv::TDateTime ParseDay(const std::string& text) {
    // Only exactly eight ASCII digits pass, so the stoi calls below never see other characters.
    const bool digits = text.size() == 8 && std::all_of(text.begin(), text.end(), [](char c) {
                            return c >= '0' && c <= '9';
                        });
    kv::TDateTime day = 0;
    // The || short-circuits, so stoi runs only on checked digits; a day that TryEncodeDate
    // rejects, such as "20230230", raises the same error.
    if (!digits || !kv::TryEncodeDate(std::stoi(text.substr(0, 4)), std::stoi(text.substr(4, 2)),
                                      std::stoi(text.substr(6, 2)), day))
        throw kv::EConvertError("--today needs a day as YYYYMMDD, got \"" + text + "\"");
    return day;
}

} // namespace

const char* WorkCenterUsage() {
    return "usage: nimbar-workcenter [options]\n"
           "  --user ID          user id (default DS)\n"
           "  --company ID       company id (default DEMO)\n"
           "  --database FILE    the SQLite database of the peers, which must hold their\n"
           "                     tables (sets KRV_DATABASE)\n"
           "  --demo-database FILE\n"
           "                     the demo database: created with the demo data when\n"
           "                     missing (scripts/run names build/demo/demo.db)\n"
           "  --codepage CP      user-interface code page: 936, 950 or 437\n"
           "  --mode N           open mode handed to SetMode (default 0)\n"
           "  --rights N         rights handed to SetMode (default 0xFF: all)\n"
           "  --locate TEXT      handed to the form before it shows (SetParam [0, TEXT])\n"
           "  --param \"NAME=VALUE;...\"\n"
           "                     names and values for SetMode's Extra (open modes 7 and 8)\n"
           "  --today YYYYMMDD   the day the clock of host, program and server shows\n"
           "  --library PATH     the program library (default VORX52C.so beside this program)\n"
           "  --modeless         show the form with SetVisible instead of ShowModal\n"
           "  --headless         no windows, even with a display\n"
           "  --script FILE      drive the form with a script (with --headless, or in\n"
           "                     windows with --screenshot)\n"
           "  --screenshot FILE  in windows: save a picture of the form (PNG) once it is\n"
           "                     shown (with --script: when the script ends), then close it\n";
}

WorkCenterOptions ParseWorkCenterOptions(const std::vector<std::string>& args) {
    WorkCenterOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The lambda advances i, so a value is never re-read as an option. An option in last place
        // with no value raises instead of reading past the end.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw kv::EConvertError(a + " needs a value");
            return args[++i];
        };
        if (a == "--user")
            o.user = NonEmpty(a, value());
        else if (a == "--company")
            o.company = NonEmpty(a, value());
        else if (a == "--database" || a == "--demo-database") {
            // Both options write the same field: the last one given wins, and demoDatabase records
            // which option it was.
            o.database = NonEmpty(a, value());
            o.demoDatabase = a == "--demo-database";
        } else if (a == "--codepage") {
            // Hexadecimal passes here too, so "0x1B5" is accepted as 437.
            o.codePage = ParseNumber(a, value());
            if (o.codePage != 936 && o.codePage != 950 && o.codePage != 437)
                throw kv::EConvertError("--codepage is 936, 950 or 437");
        } else if (a == "--mode")
            o.mode = ParseNumber(a, value());
        else if (a == "--rights")
            o.rights = ParseNumber(a, value());
        else if (a == "--locate")
            o.locate = value();
        else if (a == "--param")
            o.params = ParseParams(value());
        else if (a == "--today")
            o.today = ParseDay(value());
        else if (a == "--library")
            o.library = value();
        else if (a == "--modeless")
            o.modeless = true;
        else if (a == "--headless")
            o.headless = true;
        else if (a == "--script")
            o.script = value();
        else if (a == "--screenshot")
            o.screenshot = value();
        else if (a == "--help" || a == "-h")
            o.help = true;
        else
            throw kv::EConvertError("unknown option " + a);
    }
    // This runs after the loop, so the three options may appear in any order; --script alone is
    // rejected.
    if (!o.script.empty() && !o.headless && o.screenshot.empty())
        throw kv::EConvertError("--script runs with --headless, or with --screenshot");
    return o;
}

} // namespace kvpeer
