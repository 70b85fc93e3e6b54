/*
 * Registers the TwwDataSource class with the class system.
 */
#include "platform/widgets/WwDataSource.h"

namespace kv {

KV_IMPLEMENT_CLASS(TwwDataSource);

} // namespace kv
