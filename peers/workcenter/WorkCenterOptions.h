#pragma once
// The command line of nimbar-workcenter.
#include "platform/rtl/Types.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvpeer {

struct WorkCenterOptions {
    std::string user = "DS";
    std::string company = "DEMO";
    // The peers' SQLite file; empty: the host's default (KRV_DATABASE, else the
    // file under the configuration folder). It must exist and hold the peers'
    // tables, unless it is the demo database, which is created when missing.
    std::filesystem::path database;
    bool demoDatabase = false;
    // The user-interface code page (936, 950, 437); 0: the host's default.
    int codePage = 0;
    // The host's open mode and rights (SetMode).
    int mode = 0;
    int rights = 0xFF;
    // Handed to the controller's SetParam as [0, locate] before the form shows.
    std::optional<std::string> locate;
    // The Extra of SetMode: names and values, in the order given (UTF-8).
    std::vector<std::pair<std::string, std::string>> params;
    // The day the clock of host, program and in-process server shows (its time
    // of day runs on); none: the real day.
    std::optional<kv::TDateTime> today;
    // The program library; empty: VORX52C.so beside the executable.
    std::filesystem::path library;
    bool headless = false;
    // The form is shown with SetVisible instead of ShowModal.
    bool modeless = false;
    std::filesystem::path script;
    // In windows: a picture of the form, saved once it is shown; then it closes.
    std::filesystem::path screenshot;
    bool help = false;
};

// The options of `args` (without the program name). EConvertError with a
// message for the user when one is unknown, lacks its value or has a bad value.
WorkCenterOptions ParseWorkCenterOptions(const std::vector<std::string>& args);

// The usage text.
const char* WorkCenterUsage();

} // namespace kvpeer
