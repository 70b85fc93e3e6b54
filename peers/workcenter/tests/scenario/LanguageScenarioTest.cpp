// The return form on the demo database in each user-interface language: the
// captions, hints and tabs come from the language packages of its class chain and
// the window title stays in the system's code page; the status bar's counter caption
// is in the user's language too.
#include "testing/peers/HostProcess.h"

#include <gmock/gmock.h>

#include <fstream>

namespace {

using wctest::DemoMachine;
using wctest::ProcessResult;

TEST(LanguageScenarioTest, TheReturnFormSpeaksTheLanguageOfItsCodePage) {
    const struct {
        const char* codePage;
        const char* checks;
    } cases[] = {
        {"936", R"(check tbsHead1.Caption = 交易信息
check btnAdd.Hint = 新增
check edTI004.Caption = 供应商
check Status.Panels[2].Text = 单身笔数
)"},
        {"950", R"(check tbsHead1.Caption = 交易資訊
check btnAdd.Hint = 新增
check frmVorx52.Caption = 采购退货单[演示公司]
check Status.Panels[2].Text = 單身筆數
)"},
        {"437", R"(check tbsHead1.Caption = Transaction
check btnAdd.Hint = Add
check edTI004.Caption = Supplier
check Status.Panels[2].Text = Lines
)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        DemoMachine machine(c.codePage);
        std::ofstream(machine.Dir() / "lang.kvs", std::ios::binary) << c.checks << "close\n";
        const ProcessResult r =
            machine.Host({"--headless", "--codepage", c.codePage, "--script", "lang.kvs"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
}

} // namespace
