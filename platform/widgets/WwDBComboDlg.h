#pragma once
// The grid pack's lookup-dialog edit: a data-aware edit whose button opens a
// dialog; here the edit part, which takes its text like any data-aware edit.
#include "platform/vcl/DBCtrls.h"

namespace kv {

class TwwDBComboDlg : public TDBEdit {
    KV_CLASS(TwwDBComboDlg, TDBEdit)
public:
    using TDBEdit::TDBEdit;
};

} // namespace kv
