// The host's messages on the return form in the user's language: the host
// answers Chinese texts in GB, the program shows them (and the Chinese captions
// of the box's buttons) in the screen's code page; and a Traditional screen
// without the GB/BIG5 translator gets no form.
#include "testing/peers/HostProcess.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace {

using testing::HasSubstr;
using testing::Not;
using wctest::DemoMachine;
using wctest::ProcessResult;

// A new return with a supplier from the pick window but no document type: OK
// asks for the type (E/000003), Esc asks whether to drop the new return
// (C/000004), closing whether to save it (D/000001). The answers' texts are
// matched as the box shows them, in the code page of its font.
std::string NewReturnScript(const std::string& blankType, const std::string& discard,
                            const std::string& save) {
    std::string script = "click btnAdd\nfocus edTI004\npick 1\npress F2\n"
                         "check cdsMain.TI004 = S001\n";
    script += "answer ok \"" + blankType + "\"\nclick btnOK\ncheck message = E/000003\n";
    script += "answer cancel \"" + discard + "\"\npress Esc\ncheck message = C/000004\n";
    script += "answer no \"" + save + "\"\nclose\n";
    return script;
}

TEST(HostMessageScenarioTest, MessagesAndTheirButtonsComeInTheLanguageOfTheCodePage) {
    const struct {
        const char* codePage;
        const char* blankType;
        const char* discard;
        const char* save;
        const char* okButtons; // as the progress line lists them
        const char* yesNoButtons;
    } cases[] = {
        {"936", "退货单别 不可空白!", "确定要放弃新增的资料吗?", "新增的资料尚未保存, 是否保存?",
         "(确定 | 取消)", "(是(&Y) | 否(&N) | 取消)"},
        // The Traditional wording of the host's catalogue, not a character-wise
        // conversion of the Simplified one (保存 would stay 保存).
        {"950", "退貨單別 不可空白!", "確定要放棄新增的資料嗎?", "新增的資料尚未儲存, 是否儲存?",
         "(確定 | 取消)", "(是(&Y) | 否(&N) | 取消)"},
        {"437", "Return Type must not be empty!", "Discard the new record?",
         "The new record has not been saved. Save it?", "(OK | Cancel)", "(&Yes | &No | Cancel)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codePage);
        DemoMachine machine(c.codePage);
        std::ofstream(machine.Dir() / "messages.kvs", std::ios::binary)
            << NewReturnScript(c.blankType, c.discard, c.save);
        const ProcessResult r = machine.Host({"--headless", "--today", "20250505", "--codepage",
                                              c.codePage, "--script", "messages.kvs"});
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr(std::string("-> mrCancel ") + c.okButtons));
        EXPECT_THAT(r.out, HasSubstr(std::string("-> mrNo ") + c.yesNoButtons));
    }
}

// The program library copied alone into a folder of the machine: the translator
// it loads from its own folder is not there.
std::filesystem::path LibraryAlone(const DemoMachine& machine) {
    const std::filesystem::path folder = machine.Dir() / "alone";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(kvtest::BinDir() / "VORX52C.so", folder / "VORX52C.so");
    return folder / "VORX52C.so";
}

TEST(HostMessageScenarioTest, ATraditionalClientWithoutTheTranslatorGetsNoForm) {
    DemoMachine machine("950");
    const std::filesystem::path library = LibraryAlone(machine);
    const ProcessResult r =
        machine.Host({"--headless", "--codepage", "950", "--library", library.string()});
    EXPECT_EQ(r.exitCode, 3) << r.out << r.err;
    const std::filesystem::path translator = library.parent_path() / "Zerorizeva.so";
    EXPECT_THAT(r.err, HasSubstr("Open failed: Load Library " + translator.string() + " Error!"));
    EXPECT_THAT(r.out, Not(HasSubstr("notify 0x110")));

    // A Simplified client needs no translator: the same copy opens the form.
    DemoMachine simplified("936");
    const ProcessResult s =
        simplified.Host({"--headless", "--library", LibraryAlone(simplified).string()});
    EXPECT_EQ(s.exitCode, 0) << s.out << s.err;
    EXPECT_THAT(s.out, HasSubstr("notify 0x110 form shown"));
}

} // namespace
