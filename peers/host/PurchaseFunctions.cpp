// The server functions of purchasing documents: exchange rates, supplier prices,
// quantity sums and conversions, unit conversions and the stock check, read from the
// company's tables.
#include "peers/host/HostContext.h"
#include "peers/host/HostSql.h"
#include "peers/host/ServerFunctions.h"
#include "peers/host/SystemSettings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <optional>
#include <string>

namespace kvpeer {

namespace {

std::string TextParam(const ServerCall& call, std::size_t index) {
    return kv::Trim(TextToUtf8(call.Param(index), call.host.DatabaseCodePage()));
}

// A number passed as a number or as its text; Empty counts as 0.
double NumberParam(const ServerCall& call, std::size_t index) {
    const kv::Variant& v = call.Param(index);
    return kv::VarIsEmpty(v) ? 0.0 : kv::VarToDouble(v);
}

// The company's setting, else the host's default for it.
std::string CompanySetting(const Database& db, const std::string& company, const char* name) {
    Statement find = db.Prepare("SELECT NY003 FROM ADMNY WHERE NY001 = ?1 AND UPPER(NY002) = ?2");
    find.BindAll(company, std::string(name));
    if (find.Step())
        return find.Text(0);
    for (const SystemSetting& s : DefaultSystemSettings())
        if (kv::SameText(s.name, name))
            return s.value;
    return {};
}

// value rounded half away from zero to `decimals` (0 to 15).
double Rounded(double value, std::int64_t decimals) {
    const int digits = static_cast<int>(std::clamp<std::int64_t>(decimals, 0, 15));
    return kv::StrToFloat(kv::Format("%.*f", {digits, value}));
}

// ExchangeRate [currency, "O" selling / "I" buying, date]: the rate in force on the
// day; 1 for the local currency and an empty one, 0 when the currency has none.
kv::Variant ExchangeRate(const ServerCall& call) {
    const std::string currency = TextParam(call, 0);
    const Database& db = call.host.ReadOnlyData();
    const std::string company = TextToUtf8(kv::Variant(call.company), call.host.DatabaseCodePage());
    if (currency.empty() || currency == CompanySetting(db, company, "SYS003"))
        return kv::Variant(1.0);
    Statement rate = db.Prepare("SELECT MG003, MG004 FROM CMSMG WHERE MG001 = ?1 AND MG002 <= ?2 "
                                "ORDER BY MG002 DESC LIMIT 1");
    rate.BindAll(currency, TextParam(call, 2));
    if (!rate.Step())
        return kv::Variant(0.0);
    return kv::Variant(kv::SameText(TextParam(call, 1), "I") ? rate.Double(0) : rate.Double(1));
}

// The price decimals of a currency, when it is known.
std::optional<std::int64_t> PriceDecimals(const Database& db, const std::string& currency) {
    Statement find = db.Prepare("SELECT MF003 FROM CMSMF WHERE MF001 = ?1");
    find.Bind(1, currency);
    if (!find.Step())
        return std::nullopt;
    return find.Int64(0);
}

// The stored price turned to the document's tax type: a price with tax for tax type
// "1" (included), one without for "2" (added); other tax types take it as stored.
double PriceForTaxType(double price, bool includesTax, const std::string& taxType, double rate) {
    if (taxType == "1" && !includesTax)
        return price * (1 + rate);
    if (taxType == "2" && includesTax && 1 + rate != 0)
        return price / (1 + rate);
    return price;
}

// PurUnitPrice [supplier, item, pricing unit, currency, tax type, date, pricing
// quantity, tax rate]: the supplier's price in force on the day, in the currency's
// price decimals; 0 when there is none. The quantity does not change the price here.
kv::Variant PurUnitPrice(const ServerCall& call) {
    const Database& db = call.host.ReadOnlyData();
    const std::string currency = TextParam(call, 3);
    Statement price =
        db.Prepare("SELECT MB006, MB008 FROM PURMB WHERE MB002 = ?1 AND MB001 = ?2 AND MB004 = ?3 "
                   "AND MB003 = ?4 AND MB005 <= ?5 AND (COALESCE(MB009, '') = '' OR MB009 >= ?5) "
                   "ORDER BY MB005 DESC LIMIT 1");
    price.BindAll(TextParam(call, 0), TextParam(call, 1), TextParam(call, 2), currency,
                  TextParam(call, 5));
    if (!price.Step())
        return kv::Variant(0.0);
    const double value = PriceForTaxType(price.Double(0), price.Text(1) == "Y", TextParam(call, 4),
                                         NumberParam(call, 7));
    const std::optional<std::int64_t> decimals = PriceDecimals(db, currency);
    return kv::Variant(decimals ? Rounded(value, *decimals) : value);
}

// The numbers of a comma list; blank entries count for nothing.
double SumOfList(const std::string& list) {
    double sum = 0;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string item = kv::Trim(std::string_view(list).substr(start, comma - start));
        if (!item.empty())
            sum += kv::StrToFloat(item);
        start = comma + 1;
    }
    return sum;
}

// QtyAdd [item, quantity, quantity] or [item, 0, 0, comma list of quantities]: the
// plain sum (these companies have no composite quantities).
kv::Variant QtyAdd(const ServerCall& call) {
    return kv::Variant(NumberParam(call, 1) + NumberParam(call, 2) + SumOfList(TextParam(call, 3)));
}

// How many of the item's stock unit one `unit` holds; nothing for a unit the item
// does not know.
std::optional<double> StockFactor(const Database& db, const std::string& item,
                                  const std::string& unit) {
    Statement stock = db.Prepare("SELECT MB004 FROM INVMB WHERE MB001 = ?1");
    stock.Bind(1, item);
    if (!stock.Step())
        return std::nullopt;
    if (unit.empty() || unit == stock.Text(0))
        return 1.0;
    Statement conversion =
        db.Prepare("SELECT MD003, MD004 FROM INVMD WHERE MD001 = ?1 AND MD002 = ?2");
    conversion.BindAll(item, unit);
    if (!conversion.Step() || conversion.Double(0) == 0)
        return std::nullopt;
    return conversion.Double(1) / conversion.Double(0);
}

// UnitConvert [item, quantity, from unit, to unit]: [the quantity in the other unit],
// through the item's stock unit; without a target unit (or with an empty one) the
// stock unit is the target. An empty array when the item or a unit is unknown.
kv::Variant UnitConvert(const ServerCall& call) {
    const Database& db = call.host.ReadOnlyData();
    const std::string item = TextParam(call, 0);
    const std::optional<double> from = StockFactor(db, item, TextParam(call, 2));
    const std::optional<double> to = StockFactor(db, item, TextParam(call, 3));
    if (!from || !to)
        return ArrayOf({});
    return ArrayOf({kv::Variant(NumberParam(call, 1) * *from / *to)});
}

// QtyDTos [item, quantity, 0, from unit, to unit]: the quantity as a plain decimal number;
// these companies keep no composite quantities, so it is the quantity itself.
kv::Variant QtyDTos(const ServerCall& call) {
    return kv::Variant(NumberParam(call, 1));
}

// The location that stands for every location of the warehouse: none given (ten "*") or
// locations switched off (ten "#").
bool IsEveryLocation(const std::string& location) {
    return location == std::string(10, '*') || location == std::string(10, '#');
}

// The stock INVML holds of an item in a warehouse, location and lot.
double StockHeld(const Database& db, const std::string& item, const std::string& warehouse,
                 const std::string& location, const std::string& lot) {
    Statement held = db.Prepare("SELECT TOTAL(ML005) FROM INVML WHERE ML001 = ?1 AND ML002 = ?2 "
                                "AND ML004 = ?3 AND (?4 = '' OR ML003 = ?4)");
    held.BindAll(item, warehouse, lot, IsEveryLocation(location) ? std::string() : location);
    held.Step();
    return held.Double(0);
}

// StockCheck [item, warehouse, stock quantity, stock unit, flag, lot, packing quantity,
// location]: "W" when the stock held there is less than the stock quantity, else "".
kv::Variant StockCheck(const ServerCall& call) {
    constexpr double tolerance = 1e-9;
    const double wanted = NumberParam(call, 2);
    const double held = StockHeld(call.host.ReadOnlyData(), TextParam(call, 0), TextParam(call, 1),
                                  TextParam(call, 7), TextParam(call, 5));
    return kv::Variant(kv::AnsiString(wanted - held > tolerance ? "W" : ""));
}

} // namespace

void RegisterPurchaseFunctions(ServerFunctions& functions) {
    functions.Register("ExchangeRate", ExchangeRate);
    functions.Register("PurUnitPrice", PurUnitPrice);
    functions.Register("QtyAdd", QtyAdd);
    functions.Register("QtyDTos", QtyDTos);
    functions.Register("StockCheck", StockCheck);
    functions.Register("UnitConvert", UnitConvert);
}

} // namespace kvpeer
