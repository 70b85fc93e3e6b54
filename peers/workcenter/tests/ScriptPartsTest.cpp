#include "peers/workcenter/HostScript.h"

#include <gmock/gmock.h>

namespace {

using namespace kvpeer;

// A click may name a part a control owns; each step of the path is a name.
TEST(HostScriptTest, ClicksNameAPartByItsOwnersPath) {
    const auto script = ParseScript("click edItem.F2Button\nclick btnSave\n");
    ASSERT_EQ(script.size(), 2u);
    EXPECT_EQ(script[0].name, "edItem.F2Button");
    EXPECT_EQ(script[1].name, "btnSave");
    for (const char* bad :
         {"click edItem..F2Button", "click edItem.", "click .F2Button", "click edItem.F2 Button"}) {
        try {
            ParseScript(bad);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const EScriptError& e) {
            EXPECT_THAT(e.Message(), testing::HasSubstr("expected a menu item")) << bad;
        }
    }
}

} // namespace
