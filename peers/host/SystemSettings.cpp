#include "peers/host/SystemSettings.h"

#include "peers/host/HostSql.h"
#include "platform/rtl/SysUtils.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kvpeer {

namespace {

// Settings the clients read, with the value a company without its own row gets.
constexpr SystemSetting Defaults[] = {
    {"SYS001", "1"},    // date format type: 1 YYYYMMDD
    {"SYS002", "/"},    // date separator
    {"SYS003", "RMB"},  // local currency
    {"SYS004", "0.13"}, // default tax rate, a fraction
    {"SYS011", ""},     // closing date; '' none
    {"SYS013", ""},     // payables closing date; '' none
    {"SYS014", "2"},    // costing method
    {"SYS024", "1"},    // unit mode: 1 single, 2 dual, 3 packing
    {"SYS025", "1"},    // confirmation date: 1 today
    {"SYS026", "2"},    // invoice regime: 1 digit kinds, 2 letter kinds
    {"SYS041", "N"},    // multi-party trade
    {"SYS042", "N"},    // show the transfer count
    {"SYS047", "N"},    // customs handbooks
    {"SYS048", "N"},    // piece counts
    {"SYS053", "1"},    // item code entry
    {"SYS054", "1"},    // customer code entry
    {"SYS055", "1"},    // supplier code entry
    {"SYS056", "1"},    // account code entry
    {"SYS060", "N"},    // sign-off
    {"SYS068", "0"},    // piece-count decimals
    {"SYS070", "N"},    // pricing units
    {"SYS078", "N"},    // outsourced returns
    {"SYS089", "N"},    // export codes
    {"SYS093", "N"},    // storage locations
    {"SYS095", "N"},    // lot-managed items need a lot
    {"SYS096", "N"},    // lines need a storage location
    {"SYS150", "N"},    // parse the header select text
    {"SYS151", "100"},  // default number of query rows
    {"SYS174", "N"},    // external workflow
    {"SYS175", "N"},    // engineering items
    {"SYS179", "N"},    // product serial numbers
    {"SYS180", "N"},    // projects
};

using Settings = std::vector<std::pair<std::string, std::string>>; // UTF-8

Settings CompanySettings(const Database& db, const std::string& company) {
    Statement rows = db.Prepare("SELECT NY002, NY003 FROM ADMNY WHERE NY001 = ?1 ORDER BY NY002");
    rows.Bind(1, company);
    Settings settings;
    while (rows.Step())
        settings.emplace_back(rows.Text(0), rows.Text(1));
    return settings;
}

std::string CompanyName(const Database& db, const std::string& company) {
    Statement name = db.Prepare("SELECT MB002 FROM KRVMB WHERE MB001 = ?1");
    name.Bind(1, company);
    return name.Step() && !name.Text(0).empty() ? name.Text(0) : company;
}

void AddDefaults(const Database& db, const std::string& company, Settings& settings) {
    std::set<std::string> present;
    for (const auto& [name, value] : settings)
        present.insert(kv::UpperCase(name));
    for (const SystemSetting& s : Defaults)
        if (!present.count(s.name))
            settings.emplace_back(s.name, s.value);
    if (!present.count("KRV002"))
        settings.emplace_back("KRV002", CompanyName(db, company));
}

} // namespace

std::span<const SystemSetting> DefaultSystemSettings() {
    return Defaults;
}

kv::Variant SystemInfo(const Database& db, const kv::Variant& company, int codePage) {
    const std::string id = TextToUtf8(company, codePage);
    Settings settings = CompanySettings(db, id);
    AddDefaults(db, id, settings);
    const int count = static_cast<int>(settings.size());
    kv::Variant info = kv::VarArrayCreate({0, 1, 0, count - 1});
    for (int i = 0; i < count; ++i) {
        const auto& [name, value] = settings[static_cast<std::size_t>(i)];
        info.Item(0, i) = kv::Variant(Utf8ToText(name, codePage));
        info.Item(1, i) = kv::Variant(Utf8ToText(value, codePage));
    }
    return info;
}

} // namespace kvpeer
