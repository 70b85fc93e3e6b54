#pragma once
// A scratch machine for tests of the runtime services: its own registry file, drive
// root, temporary and state folders, with helpers to set registry values and write files
// at configured (backslash) paths.
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/Registry.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "services/VOLQAGeneratorU.h"
#include "testing/ScopedEnv.h"
#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vorxtest {

class MachineFixture : public ::testing::Test {
protected:
    // Sets string values of the machine's configuration key (creating it).
    void SetMachine(std::initializer_list<std::pair<const char*, const char*>> values) {
        kv::TRegistry reg;
        reg.SetRootKey(kv::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(vorx::CalveroRegistryKey, true));
        for (const auto& [name, value] : values)
            reg.WriteString(name, value);
    }

    static void WriteFile(const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    // Writes a file at a configured path such as "C:\Calvero\CalveroC.ini".
    static void WriteConfigured(const kv::AnsiString& configured, const std::string& text) {
        WriteFile(std::filesystem::path(kv::MapPath(configured)), text);
    }
    static std::string ReadFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::filesystem::path Drive(const std::string& rest) const { return dir_ / "drives" / rest; }

    // The text of the first alert log of the machine (C:\Calvero\Log) whose file name holds
    // `tag`, '' when none.
    std::string AlertLog(const std::string& tag) const {
        const auto folder = Drive("c/Calvero/Log");
        if (!std::filesystem::exists(folder))
            return {};
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().find(tag) != std::string::npos)
                return ReadFile(e.path());
        return {};
    }

    kvtest::ScratchDir dir_{"machine"};
    std::string registry_ = (dir_ / "registry.ini").string();
    std::string drives_ = (dir_ / "drives").string();
    std::string temp_ = (dir_ / "tmp").string();
    kvtest::ScopedEnv registryEnv_{"KRV_REGISTRY", registry_.c_str()};
    kvtest::ScopedEnv drivesEnv_{"KRV_DRIVE_ROOT", drives_.c_str()};
    std::string state_ = (dir_ / "state").string();
    kvtest::ScopedEnv tempEnv_{"TMPDIR", temp_.c_str()};
    kvtest::ScopedEnv stateEnv_{"XDG_STATE_HOME", state_.c_str()};
};

// Sets the system code page for a scope.
class CodePageScope {
public:
    explicit CodePageScope(int codePage) : saved_(kv::SystemCodePage()) {
        kv::SetSystemCodePage(codePage);
    }
    ~CodePageScope() { kv::SetSystemCodePage(saved_); }
    CodePageScope(const CodePageScope&) = delete;
    CodePageScope& operator=(const CodePageScope&) = delete;

private:
    int saved_;
};

// Puts the screen's icon, hint and menu fonts and the application's hint switch back
// after a form walk or a form's start, which set them.
class ScreenFontsScope {
public:
    ScreenFontsScope() {
        for (std::size_t i = 0; i < fonts_.size(); ++i) {
            names_[i] = fonts_[i]->Name();
            charsets_[i] = fonts_[i]->Charset();
        }
    }
    ~ScreenFontsScope() {
        for (std::size_t i = 0; i < fonts_.size(); ++i) {
            fonts_[i]->SetName(names_[i]);
            fonts_[i]->SetCharset(charsets_[i]);
        }
        kv::Application->SetShowHint(showHint_);
    }
    ScreenFontsScope(const ScreenFontsScope&) = delete;
    ScreenFontsScope& operator=(const ScreenFontsScope&) = delete;

    const std::array<kv::TFont*, 3>& Fonts() const { return fonts_; }

private:
    std::array<kv::TFont*, 3> fonts_{kv::Screen->IconFont(), kv::Screen->HintFont(),
                                     kv::Screen->MenuFont()};
    std::array<kv::AnsiString, 3> names_;
    std::array<kv::TFontCharset, 3> charsets_{};
    bool showHint_ = kv::Application->ShowHint();
};

} // namespace vorxtest
