// The English packages on the real purchase-return form and its data module, read the
// way the form reads them: from the client's language folder, by class chain.
#include "controls/KVConfirmDate.h"
#include "framework/QBEForm.h"
#include "platform/classes/TypInfo.h"
#include "platform/rtl/SysUtils.h"
#include "purchase_return/Vorx52CD.h"
#include "purchase_return/Vorx52CF.h"
#include "testing/product/MachineFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace kv;

namespace fs = std::filesystem;

namespace {

using namespace vorx;

// The object a package path leads to and the property it sets there, read back as a text.
// Steps as packages write them: object properties and Items_N of a collection; a single
// step Name_N is line N of the string list Name.
bool ReadSetting(TObject* Object, const std::string& Path, AnsiString& Value) {
    // Splits the path at its dots: "Panels.Items_0.Text" gives Panels, Items_0 and Text.
    std::vector<std::string> steps;
    for (std::size_t start = 0;;) {
        const auto dot = Path.find('.', start);
        steps.push_back(Path.substr(start, dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    // Returns the number after the last underscore and puts the part before it into name. Returns
    // -1 and leaves name unchanged when there is no underscore.
    auto index = [](const std::string& step, std::string& name) {
        const auto u = step.rfind('_');
        if (u == std::string::npos)
            return -1;
        name = step.substr(0, u);
        return std::stoi(step.substr(u + 1));
    };
    std::string name;
    if (steps.size() == 1 && index(steps[0], name) >= 0) {
        auto* lines = dynamic_cast<TStrings*>(GetObjectProp(Object, name));
        const int n = index(steps[0], name);
        if (!lines || n >= lines->Count())
            return false;
        Value = lines->Strings(n);
        return true;
    }
    // Every step except the last leads to an object. A numbered step picks an item of the
    // collection reached so far; any other step follows an object property.
    for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
        if (const int n = index(steps[i], name); n >= 0) {
            auto* collection = dynamic_cast<TCollection*>(Object);
            if (!collection || n >= collection->Count())
                return false;
            Object = collection->Items(n);
        } else {
            Object = GetObjectProp(Object, steps[i]);
        }
        if (!Object)
            return false;
    }
    // The last step must name a published property of the object reached, and its value is read as
    // a string.
    if (!GetPropInfo(Object->ClassType(), steps.back()))
        return false;
    Value = GetStrProp(Object, steps.back());
    return true;
}

// The settings of the English packages of a class chain, the most derived last.
std::map<std::pair<std::string, std::string>, std::string>
ChainSettings(const fs::path& Folder, std::initializer_list<const char*> Chain) {
    std::map<std::pair<std::string, std::string>, std::string> settings;
    // Later classes in the chain overwrite earlier ones for the same component and path, so the
    // most derived package's value is the one expected.
    for (const char* cls : Chain) {
        // Reads with code page 437, the same one SetUp writes as UICodePage.
        kv::TXmlDocument doc(437);
        EXPECT_TRUE(doc.Load((Folder / (std::string(cls) + ".Lng")).string())) << cls;
        const kv::TXmlNode root = doc.DocumentElement();
        for (const kv::TXmlNode& a : root.Attributes())
            settings[{"", a.NodeName()}] = a.Text();
        for (const kv::TXmlNode& e : root.ChildElements())
            for (const kv::TXmlNode& a : e.Attributes())
                if (a.NodeName() != "Msg")
                    settings[{e.NodeName(), a.NodeName()}] = a.Text();
    }
    return settings;
}

class LangPackagesFormTest : public vorxtest::MachineFixture {
protected:
    void SetUp() override {
        // The client folder is C:\Calvero with UI code page 437. The shipped MultiLanguage tree is
        // copied under the machine's drive so the packages are read from the client's language
        // folder.
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        WriteConfigured("C:\\Calvero\\CalveroC.ini", "[CodePage]\r\nUICodePage=437\r\n");
        fs::copy(fs::path(KV_SOURCE_DIR) / "MultiLanguage", Drive("c/Calvero/MultiLanguage"),
                 fs::copy_options::recursive);
    }
    fs::path English() const { return fs::path(KV_SOURCE_DIR) / "MultiLanguage" / "ENG"; }

    // Every setting reads back from its component of Root ('' the root itself).
    static void
    ExpectApplied(TComponent* Root,
                  const std::map<std::pair<std::string, std::string>, std::string>& Settings) {
        ASSERT_FALSE(Settings.empty());
        for (const auto& [key, value] : Settings) {
            SCOPED_TRACE(key.first + "." + key.second);
            // An empty component name means Root itself; any other name is looked up through
            // FindComponent.
            TComponent* c = key.first.empty() ? Root : Root->FindComponent(key.first);
            ASSERT_NE(c, nullptr) << "no such component";
            AnsiString shown;
            ASSERT_TRUE(ReadSetting(c, key.second, shown)) << "no such property";
            EXPECT_EQ(shown, value);
        }
    }
};

TEST_F(LangPackagesFormTest, TheReturnFormAndItsDataModuleTakeEveryEnglishSetting) {
    Owned<TfrmVorx52> form = New<TfrmVorx52>();
    ASSERT_NE(form->DataModule, nullptr);
    form->TranslateForm();
    // The data module gets its packages through a separate call after the form's own translation.
    form->ApplyDerivedClassLanguages(form->DataModule);
    // The expected settings merge the packages from the base TKVForm up to TfrmVorx52.
    ExpectApplied(form.get(), ChainSettings(English(), {"TKVForm", "TfrmRadical", "TfrmBase",
                                                        "TfrmSingle", "TfrmDouble", "TfrmVorx52"}));
    ExpectApplied(form->DataModule, ChainSettings(English(), {"TdmRadical", "TdmBase", "TdmSingle",
                                                              "TdmDouble", "TdmVorx52"}));
    EXPECT_EQ(form->Caption(), "Purchase Return");
}

TEST_F(LangPackagesFormTest, TheQueryDialogTakesEveryEnglishSetting) {
    Owned<TQBEForm> dialog = New<TQBEForm>();
    dialog->TranslateForm();
    ExpectApplied(dialog.get(), ChainSettings(English(), {"TKVForm", "TQBEForm"}));
}

TEST_F(LangPackagesFormTest, TheConfirmDateDialogTakesItsSettingsAndItsPreparedTexts) {
    Owned<TfrmVorx52> form = New<TfrmVorx52>();
    Owned<TKVConfirmDateForm> dialog = New<TKVConfirmDateForm>(form.get());
    dialog->TranslateForm();
    ExpectApplied(dialog.get(),
                  ChainSettings(English(), {"TKVForm", "TfrmKVDialog", "TKVConfirmDateForm"}));
    // Preparing the dialog writes the buttons' captions again, in English too.
    dialog->InitDate("2", "20250506", "Return Date");
    // The expected caption joins "Confirm" and the passed title with no space. The second call,
    // given "Confirm Date", expects that title unchanged.
    EXPECT_EQ(dialog->lbl01->Caption(), "ConfirmReturn Date");
    EXPECT_EQ(dialog->btnOK->Caption(), "OK");
    EXPECT_EQ(dialog->btnCancel->Caption(), "Cancel");
    dialog->InitDate("2", "20250506", "Confirm Date");
    EXPECT_EQ(dialog->lbl01->Caption(), "Confirm Date");
}

TEST_F(LangPackagesFormTest, MessagesComeFromTheEnglishPackages) {
    Owned<TfrmVorx52> form = New<TfrmVorx52>();
    // The Chinese default is passed in, but the lookup is expected to return the English package's
    // message instead.
    EXPECT_EQ(form->GetLangText("TfrmDouble", "sNoBodyRec", KV_T("单身没有资料")),
              "The document has no lines");
    EXPECT_EQ(form->GetLangText("TdmRadical", "sCreator", KV_T("录入者")), "Created By");
}

} // namespace
