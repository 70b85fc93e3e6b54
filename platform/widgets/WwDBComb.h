#pragma once
// The grid pack's data-aware combo box: items, data source and data field as the
// standard data-aware combo box has them.
#include "platform/vcl/DBCtrls.h"

namespace kv {

class TwwDBComboBox : public TDBComboBox {
    KV_CLASS(TwwDBComboBox, TDBComboBox)
public:
    using TDBComboBox::TDBComboBox;
};

} // namespace kv
