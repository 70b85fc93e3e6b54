#include "platform/data/ObjBrkr.h"

namespace kv {

KV_IMPLEMENT_CLASS(TSimpleObjectBroker);

} // namespace kv
