#pragma once
// The state stamps of the document forms, registered as bitmap resources when the
// library loads: "CONFIRM" (confirmed), "INVALID" (void) and "NOGOOD" (processed,
// not confirmed), each also as "<name>_ENG" with an English caption.
#include <array>
#include <string_view>

namespace vorx {

inline constexpr std::array<std::string_view, 3> StampResourceNames{"CONFIRM", "INVALID", "NOGOOD"};
inline constexpr std::string_view EnglishStampSuffix = "_ENG";

// Registers the six stamp bitmaps (again); the library does it once at load.
void RegisterStampImages();

} // namespace vorx
