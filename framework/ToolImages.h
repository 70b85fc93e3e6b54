#pragma once
// The pictures of the document forms' tool bar, in the order the buttons name
// them by ImageIndex: 0 add, 1 query, 2 modify, 3 delete, 4 print, 5 first,
// 6 prior, 7 next, 8 last, 9 refresh, 10 OK, 11 cancel, 12 confirm, 13 unconfirm,
// 14 void, 15 flow, 16 no attachment, 17 attachment, then those of the return
// form: 18 invoice data, 19 amount adjustment, 20 related queries, 21 transfer,
// 22 voucher making, 23 undo transfer.
#include "platform/vcl/ImgList.h"

namespace vorx {

inline constexpr int ToolImageCount = 24;

// Appends the tool-bar pictures to the list, each centred in the list's size.
void AddToolImages(kv::TImageList* List);

} // namespace vorx
