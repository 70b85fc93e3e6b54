/*
 * Builds a host's settings from the defaults and three environment variables, reading numbers
 * leniently so that a bad value keeps the default.
 */
#include "peers/host/HostOptions.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/NumConv.h"

namespace kvpeer {

namespace {

// The target is written only when the parse succeeds, so an unset or non-numeric variable leaves
// the earlier value.
void ReadNumber(const char* variable, int& target) {
    int value = 0;
    if (kv::TryStrToInt(kv::GetEnvironmentVariable(variable), value))
        target = value;
}

} // namespace

bool IsHostCodePage(int codePage) {
    return codePage == 936 || codePage == 950 || codePage == 437;
}

std::filesystem::path HostOptions::DefaultDatabasePath() {
    return std::filesystem::path(kv::ConfigFolder()) / "krv" / "demo.db";
}

HostOptions HostOptions::FromEnvironment() {
    HostOptions options;
    const kv::AnsiString path = kv::GetEnvironmentVariable("KRV_DATABASE");
    options.databasePath = path.empty() ? DefaultDatabasePath() : std::filesystem::path(path);
    ReadNumber("KRV_HOST_VERSION", options.dependencyVersion);
    int codePage = 0;
    ReadNumber("KRV_HOST_CODEPAGE", codePage);
    // Any other value, including the 0 left when the variable is missing, keeps the default
    // user-interface code page.
    if (IsHostCodePage(codePage))
        options.uiCodePage = codePage;
    return options;
}

} // namespace kvpeer
