// The shipped language packages (MultiLanguage/<language>/<Class>.Lng) against the form
// descriptions of the program and the texts its code looks up, both ways: every text
// has its entry in every language, and every entry names a text that exists.
#include "platform/classes/FormDescription.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/XmlDom.h"
#include "tools/langpack/LangTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSource = KV_SOURCE_DIR;

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The form descriptions the program library is built with.
std::vector<kv::FormDescription> ProgramDescriptions() {
    std::vector<kv::FormDescription> out;
    for (const char* folder : {"controls", "framework", "purchase_return"})
        for (const auto& e : fs::directory_iterator(kSource / folder))
            if (e.is_regular_file() && e.path().extension() == ".kfm")
                out.push_back(kv::ParseFormDescription(ReadFile(e.path()), e.path().string()));
    return out;
}

// A package as read: settings by (component, path) and messages by identifier.
struct PackageEntries {
    bool found = false;
    std::map<std::pair<std::string, std::string>, std::string> settings;
    std::map<std::string, std::string> messages;
};

// Elements with a Msg attribute alone are messages; '' stands for the root's settings.
PackageEntries ReadPackage(const std::string& language, const std::string& className) {
    PackageEntries p;
    const fs::path file = kSource / "MultiLanguage" / language / (className + ".Lng");
    if (!fs::exists(file))
        return p;
    kv::TXmlDocument doc(65001);
    p.found = doc.LoadXML(ReadFile(file));
    EXPECT_TRUE(p.found) << file << ": " << doc.ParseErrorReason();
    if (!p.found)
        return p;
    const kv::TXmlNode root = doc.DocumentElement();
    EXPECT_EQ(root.NodeName(), className) << file;
    for (const kv::TXmlNode& a : root.Attributes())
        p.settings[{"", a.NodeName()}] = a.Text();
    for (const kv::TXmlNode& e : root.ChildElements()) {
        const auto attributes = e.Attributes();
        if (attributes.size() == 1 && attributes[0].NodeName() == "Msg") {
            p.messages[e.NodeName()] = attributes[0].Text();
            continue;
        }
        for (const kv::TXmlNode& a : attributes)
            EXPECT_TRUE(p.settings.insert({{e.NodeName(), a.NodeName()}, a.Text()}).second)
                << file << ": " << e.NodeName() << "." << a.NodeName() << " twice";
    }
    return p;
}

const char* const kLanguages[] = {"CHS", "CHT", "ENG"};

// What a language's text must be: readable in the language's code page, not left in
// Simplified Chinese for English, with the stored value after a tab kept.
void ExpectTranslation(const std::string& language, const std::string& where,
                       const std::string& chs, const std::string& text) {
    SCOPED_TRACE(where);
    EXPECT_FALSE(text.empty());
    if (language == "CHS") {
        EXPECT_EQ(text, chs);
    } else if (language == "CHT") {
        EXPECT_EQ(kv::AnsiToUtf8(kv::Utf8ToAnsi(text, 950), 950), text) << "not in BIG5";
    } else if (language == "ENG") {
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x80;
        })) << text;
    }
    const auto tab = chs.rfind('\t');
    if (tab != std::string::npos) {
        const auto own = text.rfind('\t');
        EXPECT_EQ(own == std::string::npos ? text : text.substr(own), chs.substr(tab))
            << "the stored value changed";
    }
}

// The message identifiers the product's sources look up, with their defaults: an
// identifier "sName" followed by its default text, as LangText("sName", KV_T("...")),
// GetLangText(Class, "sName", KV_T("...")) and the audit-label table write them, and a
// button's caption looked up by the button's name, as LangText("btnName", KV_T("...")).
std::map<std::string, std::set<std::string>> LookedUpMessages() {
    static const std::regex call(
        R"re("(s[A-Z]\w*)"\s*,\s*(?:KV_T\()?"([^"]+)"|"(btn[A-Z]\w*)"\s*,\s*KV_T\("([^"]+)")re");
    std::map<std::string, std::set<std::string>> found;
    for (const char* folder : {"services", "controls", "framework", "purchase_return"})
        for (const auto& e : fs::directory_iterator(kSource / folder)) {
            if (!e.is_regular_file() || e.path().extension() != ".cpp")
                continue;
            const std::string text = ReadFile(e.path());
            for (std::sregex_iterator m(text.begin(), text.end(), call), end; m != end; ++m) {
                const bool button = (*m)[3].matched;
                found[(*m)[button ? 3 : 1]].insert((*m)[button ? 4 : 2]);
            }
        }
    return found;
}

} // namespace

TEST(LangPackagesTest, EveryDescriptionTextHasItsEntryInEveryLanguageAndEveryEntryATextToSet) {
    const auto descriptions = ProgramDescriptions();
    ASSERT_GE(descriptions.size(), 13u);
    for (const kv::FormDescription& d : descriptions) {
        const std::string& cls = d.root.className;
        std::map<std::pair<std::string, std::string>, std::string> texts;
        for (const kvlang::Text& t : kvlang::DescriptionTexts(d.root))
            texts[{t.component, t.path}] = t.value;
        for (const char* language : kLanguages) {
            SCOPED_TRACE(std::string(language) + "/" + cls);
            const PackageEntries p = ReadPackage(language, cls);
            ASSERT_TRUE(p.found) << "no package";
            for (const auto& [key, chs] : texts) {
                const auto it = p.settings.find(key);
                if (it == p.settings.end())
                    ADD_FAILURE() << "missing " << key.first << "." << key.second;
                else
                    ExpectTranslation(language, key.first + "." + key.second, chs, it->second);
            }
            for (const auto& [key, value] : p.settings)
                EXPECT_TRUE(texts.count(key))
                    << key.first << "." << key.second << " is no text of the description";
        }
    }
}

TEST(LangPackagesTest, EveryMessageTheCodeLooksUpIsInItsPackagesAndNoOtherIs) {
    const auto lookedUp = LookedUpMessages();
    ASSERT_TRUE(lookedUp.count("sNoBodyRec")) << "the source scan finds nothing";
    std::set<std::string> shipped;
    for (const kv::FormDescription& d : ProgramDescriptions()) {
        const PackageEntries chs = ReadPackage("CHS", d.root.className);
        for (const auto& [id, text] : chs.messages) {
            SCOPED_TRACE(d.root.className + "." + id);
            shipped.insert(id);
            const auto it = lookedUp.find(id);
            ASSERT_TRUE(it != lookedUp.end()) << "no code looks this message up";
            EXPECT_TRUE(it->second.count(text)) << "not the code's default: " << text;
            for (const char* language : {"CHT", "ENG"}) {
                const PackageEntries p = ReadPackage(language, d.root.className);
                const auto m = p.messages.find(id);
                if (m == p.messages.end())
                    ADD_FAILURE() << language << " lacks it";
                else
                    ExpectTranslation(language, language, text, m->second);
            }
        }
    }
    for (const auto& [id, defaults] : lookedUp)
        EXPECT_TRUE(shipped.count(id)) << id << " is looked up but in no package";
}
