#pragma once
// The user's rights on a program: the 64-bit set built from the server's
// POWER_DATA, the owner classes of a document in owner mode and the per-operation
// flags the command enabling reads.
#include "platform/data/DB.h"
#include "platform/rtl/SysUtils.h"

#include <bitset>

namespace vorx {

// The user's rights: bit numbers 0 to 63.
using TRights = std::bitset<64>;

// Bits of the rights.
inline constexpr int rbOwnerMode = 31;
inline constexpr int rbGuardedShown = 32;
inline constexpr int rbPriceShown = 33;
inline constexpr int rbGuardedReadOnly = 34;
inline constexpr int rbPriceReadOnly = 35;
inline constexpr int rbAdd = 36;
inline constexpr int rbQuery = 37;

// The rights of a form that has not read the user's rights from the server: every
// head page refused (bits 15 to 29), no command allowed.
TRights NoRights();

// The rights POWER_DATA grants: its elements are separated by ","; element 1 and 2
// as a whole "Y" or "y" give bits 30 and 31; the positions of elements 3 to 5 holding
// an upper-case "Y" (or "R" at positions 7 and 8 of element 3) give their bits;
// every head page and the query right come with any text. Missing elements or
// positions grant nothing. Empty POWER_DATA gives NoRights().
TRights RightsFromPowerData(const kv::AnsiString& PowerData);

// Who a document belongs to, seen from the user (owner mode).
enum class TOwnerClass { Own, Group, Others };

// Own when Creator is the user or empty; Group when GroupList holds Group in single
// quotes, or else in double quotes; Others otherwise.
TOwnerClass OwnerClassOf(const kv::AnsiString& Creator, const kv::AnsiString& Group,
                         const kv::AnsiString& UserID, const kv::AnsiString& GroupList);

// The commands the rights allow, as the command enabling reads them.
struct TOperationRights {
    bool Add = false;
    bool Query = false;
    bool Modify = false;
    bool Delete = false;
    bool Confirm = false;
    bool Unconfirm = false;
    bool Print = false;
    bool Void = false;

    friend bool operator==(const TOperationRights&, const TOperationRights&) = default;
};

// Add and query from the rights; outside owner mode also the other six commands
// (inside it they stay as the last SetOwnerRights left them).
void ApplyRightsFlags(const TRights& Rights, TOperationRights& Flags);
// The six commands that depend on the document's owner class.
void SetOwnerRights(const TRights& Rights, TOwnerClass Owner, TOperationRights& Flags);
// In owner mode: the owner class of the header's current record (its CREATOR and
// USR_GROUP; a missing field raises the dataset's error) sets the six commands.
// Then ApplyRightsFlags in every case.
void ScrollRights(const TRights& Rights, kv::TDataSet& Header, const kv::AnsiString& UserID,
                  const kv::AnsiString& GroupList, TOperationRights& Flags);

} // namespace vorx
