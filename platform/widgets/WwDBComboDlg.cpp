/*
 * Registers the lookup-dialog edit with the class system.
 */
#include "platform/widgets/WwDBComboDlg.h"

namespace kv {

KV_IMPLEMENT_CLASS(TwwDBComboDlg);

} // namespace kv
