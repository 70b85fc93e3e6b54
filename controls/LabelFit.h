#pragma once
// Captions that fit their texts in every language. A form's layout is drawn for
// its Chinese texts; the English ones are longer, and the screen's fonts may be
// wider than the layout allowed. After the languages are applied the captions
// beside their controls (a label whose FocusControl it stands left of) go back
// beside them at their new sizes, and where a caption would run into the control
// on its left, that column and the columns right of it move right as far as it
// needs; a form whose controls then pass its right edge grows as wide as they
// need.
#include "platform/vcl/Forms.h"

namespace vorx {

// The gap between a caption and its control, and between a caption and the
// control on its left.
inline constexpr int CaptionGap = 4;

// Fits the captions of every container on the form (visible controls only).
void FitCaptions(kv::TCustomForm& Form);

} // namespace vorx
