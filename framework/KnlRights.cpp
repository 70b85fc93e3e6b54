/*
 * Turns the server's POWER_DATA text into the 64-bit rights set and reads that set into the
 * per-command flags. RightsFromPowerData sets fixed bits, then the bits that the positions of
 * elements 3 to 5 grant through the tables below. SetOwnerRights picks the six command bits of an
 * owner class. ScrollRights calls it before ApplyRightsFlags, which in owner mode leaves those six
 * alone.
 */
#include "framework/KnlRights.h"

#include <array>
#include <vector>

using namespace kv;

namespace vorx {

namespace {

// Element 3, positions 2 to 12 (index 0 is position 2); -1 for the two-kind positions.
constexpr std::array<int, 11> Element3Bits = {38, 39, 40, 41, 42, -1, -1, 36, 43, 44, 45};
// First bit of elements 4 and 5 (positions 1 to 7).
constexpr int Element4First = 46;
constexpr int Element5First = 53;

// Bits of modify, delete, confirm, unconfirm, print and void per owner class.
constexpr std::array<int, 6> OwnBits = {38, 39, 40, 41, 42, 45};
// Group bits 47 to 52 are positions 2 to 7 of element 4 (46 + p - 1), the others' bits 54 to 59
// positions 2 to 7 of element 5, and the own bits 38 to 42 and 45 positions 2 to 6 and 12 of
// element 3.
constexpr std::array<int, 6> GroupBits = {47, 48, 49, 50, 51, 52};
constexpr std::array<int, 6> OthersBits = {54, 55, 56, 57, 58, 59};

// Empty elements are kept: "Y,,N" gives "Y", "" and "N". When no comma is left, comma - start is
// past any length, so substr takes the rest.
std::vector<AnsiString> Elements(const AnsiString& text) {
    std::vector<AnsiString> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        out.push_back(text.substr(start, comma - start));
        if (comma == AnsiString::npos)
            return out;
        start = comma + 1;
    }
}

// Position p (from 1) of the element, or '\0'.
char At(const AnsiString& element, std::size_t p) {
    return p <= element.size() ? element[p - 1] : '\0';
}

bool IsYes(const AnsiString& element) {
    return element == "Y" || element == "y";
}

// Index i stands for position i + 2, so position 9 sets bit 36, the add right. Positions 7 and 8
// are read only by twoKind: "Y" sets the shown bit, "R" the read-only bit.
void AddElement3(const AnsiString& e, TRights& r) {
    for (std::size_t i = 0; i < Element3Bits.size(); ++i)
        if (Element3Bits[i] >= 0 && At(e, i + 2) == 'Y')
            r.set(static_cast<std::size_t>(Element3Bits[i]));
    const auto twoKind = [&](std::size_t p, int shown, int readOnly) {
        if (At(e, p) == 'Y')
            r.set(static_cast<std::size_t>(shown));
        else if (At(e, p) == 'R')
            r.set(static_cast<std::size_t>(readOnly));
    };
    twoKind(7, rbGuardedShown, rbGuardedReadOnly);
    twoKind(8, rbPriceShown, rbPriceReadOnly);
}

void AddSeven(const AnsiString& e, int first, TRights& r) {
    for (std::size_t p = 1; p <= 7; ++p)
        if (At(e, p) == 'Y')
            r.set(static_cast<std::size_t>(first) + p - 1);
}

} // namespace

TRights NoRights() {
    TRights rights;
    for (int bit = 15; bit <= 29; ++bit)
        rights.set(static_cast<std::size_t>(bit));
    return rights;
}

TRights RightsFromPowerData(const AnsiString& PowerData) {
    if (PowerData.empty())
        return NoRights();
    const std::vector<AnsiString> e = Elements(PowerData);
    const auto element = [&e](std::size_t i) { return i < e.size() ? e[i] : AnsiString(); };
    TRights r;
    // Bits 0 to 14 come with any non-empty text while 15 to 29 stay clear. The text before the
    // first comma is not read, element(1) being the second one.
    for (std::size_t bit = 0; bit <= 14; ++bit)
        r.set(bit);
    if (IsYes(element(1)))
        r.set(30);
    if (IsYes(element(2)))
        r.set(rbOwnerMode);
    r.set(rbQuery);
    AddElement3(element(3), r);
    AddSeven(element(4), Element4First, r);
    AddSeven(element(5), Element5First, r);
    return r;
}

TOwnerClass OwnerClassOf(const AnsiString& Creator, const AnsiString& Group,
                         const AnsiString& UserID, const AnsiString& GroupList) {
    if (Creator.empty() || Creator == UserID)
        return TOwnerClass::Own;
    // Example: GroupList "'A','B'" with Group "B" finds "'B'".
    if (GroupList.find("'" + Group + "'") != AnsiString::npos ||
        GroupList.find("\"" + Group + "\"") != AnsiString::npos)
        return TOwnerClass::Group;
    return TOwnerClass::Others;
}

void ApplyRightsFlags(const TRights& Rights, TOperationRights& Flags) {
    Flags.Add = Rights.test(rbAdd);
    Flags.Query = Rights.test(rbQuery);
    // Owner mode returns here, so the six commands keep what SetOwnerRights set for the document.
    if (Rights.test(rbOwnerMode))
        return;
    SetOwnerRights(Rights, TOwnerClass::Own, Flags);
}

void SetOwnerRights(const TRights& Rights, TOwnerClass Owner, TOperationRights& Flags) {
    const std::array<int, 6>& bits = Owner == TOwnerClass::Own     ? OwnBits
                                     : Owner == TOwnerClass::Group ? GroupBits
                                                                   : OthersBits;
    const auto has = [&](std::size_t i) { return Rights.test(static_cast<std::size_t>(bits[i])); };
    Flags.Modify = has(0);
    Flags.Delete = has(1);
    Flags.Confirm = has(2);
    Flags.Unconfirm = has(3);
    Flags.Print = has(4);
    Flags.Void = has(5);
}

void ScrollRights(const TRights& Rights, TDataSet& Header, const AnsiString& UserID,
                  const AnsiString& GroupList, TOperationRights& Flags) {
    if (Rights.test(rbOwnerMode)) {
        const AnsiString creator = Header.FieldByName("CREATOR")->AsString();
        const AnsiString group = Header.FieldByName("USR_GROUP")->AsString();
        SetOwnerRights(Rights, OwnerClassOf(creator, group, UserID, GroupList), Flags);
    }
    ApplyRightsFlags(Rights, Flags);
}

} // namespace vorx
