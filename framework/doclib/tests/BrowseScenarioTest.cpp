// A clerk browses and queries the demo's returns through the document test program.
#include "framework/doclib/tests/DocScenarioFixture.h"

namespace doclibtest {
namespace {

using ::testing::HasSubstr;

TEST_F(DocScenario, TheFormOpensOnTheDemoReturns) {
    const ProcessResult r = Run(R"(check frmDocTest.EditState = 0
check cdsMain.TI002 = 20250415001
close
)");
    EXPECT_EQ(r.exitCode, 0) << r.err << r.out;
}

} // namespace
} // namespace doclibtest
