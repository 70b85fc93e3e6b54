#pragma once
// The program's check-box pictures: a box on a transparent ground, empty,
// ticked or greyed, each 13 by 13 with a disabled look beside it when asked.
#include "platform/vcl/Graphics.h"
#include "platform/vcl/StdCtrls.h"

namespace vorx {

// The picture of State; with Disabled a second, greyed image to its right.
kv::Owned<kv::TBitmap> CheckBoxImage(kv::TCheckBoxState State, bool Disabled = false);

} // namespace vorx
