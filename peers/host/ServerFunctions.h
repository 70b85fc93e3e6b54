#pragma once
// Named server functions, run by the counter's GETCOUNTER: a name (matched
// without regard to case) and a handler that gets the caller's parameter array
// and session. Each group of functions has one registration routine, and
// DefaultServerFunctions calls them all; a new group adds its routine there.
#include "platform/rtl/Variants.h"

#include <functional>
#include <map>
#include <vector>

namespace kvpeer {

class HostContext;

struct ServerCall {
    HostContext& host;
    kv::AnsiString name;
    std::vector<kv::Variant> params; // the elements of the caller's parameter array
    kv::AnsiString company;          // session element 0
    kv::AnsiString database;         // session element 1

    // Parameter `index` (0-based), or Empty when the caller passed fewer.
    const kv::Variant& Param(std::size_t index) const;
};

using ServerFunction = std::function<kv::Variant(const ServerCall& call)>;

class ServerFunctions {
public:
    // Adds a function, or replaces the one of that name.
    void Register(const kv::AnsiString& name, ServerFunction function);
    bool Has(const kv::AnsiString& name) const;
    // Runs the function the call names; EOleError naming it when there is none.
    kv::Variant Run(const ServerCall& call) const;
    std::vector<kv::AnsiString> Names() const;

private:
    struct NoCase {
        bool operator()(const kv::AnsiString& a, const kv::AnsiString& b) const;
    };
    std::map<kv::AnsiString, ServerFunction, NoCase> functions_;
};

// SimpleSql: [select text, column list, database, flag, optional values for
// ?1..?n] -> rows. Only one reading SELECT, on the read-only connection under the
// guard for client texts; "$$" (the database prefix) stands for nothing here. The one
// write it takes besides, on the read-write connection with its values bound, is
// "UPDATE MOCTK SET TK034 = v WHERE TK001 = v AND TK002 = v" (v a parameter or a quoted
// text), answered with no rows; every other write is refused.
void RegisterSimpleSql(ServerFunctions& functions);
// GetUserDefine: [company, user, program, section] -> the section's XML text or ''.
// SetUserDefine: [company, user, program, "section/key", value] sets one key;
// [company, user, program, ".", XML text] stores a whole section named by the
// XML's root element. -> '' (failures raise).
void RegisterUserDefine(ServerFunctions& functions);

// ExchangeRate [currency, "O"/"I", date] -> the selling/buying rate in force on the
// day (CMSMG), 1 for the local currency (SYS003) and an empty one, 0 when none.
// PurUnitPrice [supplier, item, pricing unit, currency, tax type, date, quantity, tax
// rate] -> the supplier's price in force on the day (PURMB), with or without tax as
// the tax type wants, in the currency's price decimals; 0 when none.
// QtyAdd [item, quantity, quantity(, comma list)] -> the plain sum.
// QtyDTos [item, quantity, 0, from unit, to unit] -> the quantity itself (plain quantities).
// StockCheck [item, warehouse, stock quantity, stock unit, flag, lot, packing quantity,
// location] -> "W" when INVML holds less than the stock quantity of the item in the warehouse,
// location and lot (every location of the warehouse for ten "*" or ten "#"), else "".
// UnitConvert [item, quantity, from unit(, to unit)] -> [converted quantity] through the
// item's stock unit (INVMD); the stock unit when no target is given; [] for an
// unknown item or unit.
void RegisterPurchaseFunctions(ServerFunctions& functions);

// Every named server function of the host.
ServerFunctions DefaultServerFunctions();

} // namespace kvpeer
