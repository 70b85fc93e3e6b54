// A clerk's query that the server refuses, and a code taken from the pick window
// through the lookup button beside it, on a fresh demo database.
#include "testing/peers/HostProcess.h"

#include <gmock/gmock.h>

namespace {

using testing::HasSubstr;
using testing::Not;
using wctest::DemoMachine;
using wctest::ProcessResult;

// The box the clerk sees is the program's message alone (an unexpected box, such
// as the server's text with its statement, would fail the script); the list
// keeps the document it showed and its columns.
TEST(QueryAndPickScenarioTest, ARefusedConditionShowsTheProgramsMessageAndKeepsTheList) {
    DemoMachine machine;
    const ProcessResult r = machine.Script("check cdsMain.TI002 = 20250415001\n"
                                           "click btnQuery\n"
                                           "focus edCondition\n"
                                           "type abc = 1\n"
                                           "answer ok \"查询失败\"\n"
                                           "click btnOK\n"
                                           "check message = W/000001\n"
                                           "check cdsMain.TI002 = 20250415001\n"
                                           "check cdsMain.TI004 = S001\n"
                                           "check gdHead.Columns[1].FieldName = TI001\n"
                                           "close\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("查询失败, 请检查查询条件!"));
    // One box only, without the server's text.
    int boxes = 0;
    for (auto at = r.out.find("\ndialog "); at != std::string::npos;
         at = r.out.find("\ndialog ", at + 1))
        ++boxes;
    EXPECT_EQ(boxes, 1) << r.out;
    EXPECT_THAT(r.out, Not(HasSubstr("SELECT")));
}

// The lookup button beside the supplier code opens the host's pick window; in
// script mode the script chooses its row.
TEST(QueryAndPickScenarioTest, TheLookupButtonBesideACodeTakesThePickedRow) {
    DemoMachine machine;
    const ProcessResult r = machine.Script("click btnAdd\n"
                                           "focus edTI001\n"
                                           "type 3501\n"
                                           "press Enter\n"
                                           "pick 3\n"
                                           "click edTI004.F2Button\n"
                                           "check edTI004.Text = S003\n"
                                           "answer ok \"放弃\"\n"
                                           "press Esc\n"
                                           "close\n");
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

} // namespace
