#pragma once
// Number <-> text conversions with the toolkit's rules: C locale, '.' as the
// decimal separator, 15 significant digits for floating point.
#include "platform/rtl/Types.h"

#include <cstdint>

namespace kv {

AnsiString IntToStr(std::int64_t v);
// Shortest text of `v` rounded to 15 significant digits: "0.1", "1E20", "-1.5E-7".
// Fixed notation while the decimal exponent lies in [-4, 15), else scientific.
AnsiString FloatToStr(double v);

// Surrounding blanks allowed, optional sign, '.' decimal separator, optional exponent.
bool TryStrToFloat(const AnsiString& s, double& out);
// Raises EConvertError "'<s>' is not a valid floating point value".
double StrToFloat(const AnsiString& s);

// Leading blanks, optional sign, decimal digits or hex after "$" / "0x".
// Hex texts may fill all bits ("$FFFFFFFF" is -1 as an int).
bool TryStrToInt(const AnsiString& s, int& out);
bool TryStrToInt64(const AnsiString& s, std::int64_t& out);
// Raise EConvertError "'<s>' is not a valid integer value".
int StrToInt(const AnsiString& s);
std::int64_t StrToInt64(const AnsiString& s);
int StrToIntDef(const AnsiString& s, int def);
std::int64_t StrToInt64Def(const AnsiString& s, std::int64_t def);

} // namespace kv
