// The Qt tests run with one Qt session on the offscreen platform.
#include "testing/qt/QtFixtures.h"

#include <cstdlib>

namespace {

int qtArgc = 1;
char qtArg0[] = "platform_qt_tests";
char* qtArgv[] = {qtArg0, nullptr};

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override { kvqt::SetSession(kv::qt::UseQtWidgetset(qtArgc, qtArgv)); }
    void TearDown() override { kvqt::SetSession(nullptr); }
};

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);
    return RUN_ALL_TESTS();
}
