#include "platform/widgets/WwDBComb.h"

namespace kv {

KV_IMPLEMENT_CLASS(TwwDBComboBox);

} // namespace kv
