/*
 * Registers the two counting business form classes with the class system.
 */
#include "framework/tests/FrameFixture.h"

namespace vorxtest {

KV_IMPLEMENT_CLASS(TfrmFrameTest);
KV_IMPLEMENT_CLASS(TfrmFrameDataTest);

} // namespace vorxtest
