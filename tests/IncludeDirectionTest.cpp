// Dependencies point inward: the platform knows neither the product nor the peers,
// the product reaches the peers only through automation objects (never a header),
// and Qt stays inside the Qt widgetset. Tests and shared fakes may use everything.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kProduct = {"services/",        "controls/", "framework/",
                                           "purchase_return/", "dialogs/",  "serial_numbers/"};

struct Include {
    std::string file;
    std::string target;
};

bool IsTestPath(const std::string& rel) {
    return rel.find("/tests/") != std::string::npos || rel.rfind("testing/", 0) == 0 ||
           rel.rfind("tests/", 0) == 0 || rel.rfind("bench/", 0) == 0;
}

std::vector<Include> IncludesUnder(const std::string& folder) {
    static const std::regex include(R"(^\s*#\s*include\s*[<"]([^">]+)[">])");
    std::vector<Include> found;
    const fs::path root = fs::path(KV_SOURCE_DIR) / folder;
    if (!fs::exists(root))
        return found;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp"))
            continue;
        const std::string rel = fs::relative(entry.path(), KV_SOURCE_DIR).generic_string();
        if (IsTestPath(rel))
            continue;
        std::ifstream in(entry.path());
        std::smatch m;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, m, include))
                found.push_back({rel, m[1]});
    }
    return found;
}

bool StartsWithAny(const std::string& s, const std::vector<std::string>& prefixes) {
    for (const auto& p : prefixes)
        if (s.rfind(p, 0) == 0)
            return true;
    return false;
}

// A Qt header (<QWidget>, <QtWidgets/QWidget>); the widgetset's own plain API
// (platform/qt/QtWidgetset.h) is for the host only.
bool IsQt(const std::string& target) {
    return target.rfind("Q", 0) == 0 || target.rfind("qt", 0) == 0;
}

} // namespace

TEST(IncludeDirection, PlatformKnowsNeitherProductNorPeers) {
    std::vector<std::string> forbidden = kProduct;
    forbidden.push_back("peers/");
    forbidden.push_back("testing/");
    for (const auto& inc : IncludesUnder("platform"))
        EXPECT_FALSE(StartsWithAny(inc.target, forbidden))
            << inc.file << " includes " << inc.target;
}

// The platform's folders are layers: each includes only itself and the folders
// before it, so no two of them depend on each other.
TEST(IncludeDirection, PlatformFoldersDependOneWay) {
    const std::vector<std::string> order = {"rtl", "automation", "classes", "data",
                                            "vcl", "widgets",    "qt"};
    for (std::size_t layer = 0; layer < order.size(); ++layer) {
        const std::string folder = "platform/" + order[layer];
        std::vector<std::string> above;
        for (std::size_t k = layer + 1; k < order.size(); ++k)
            above.push_back("platform/" + order[k] + "/");
        for (const auto& inc : IncludesUnder(folder))
            EXPECT_FALSE(StartsWithAny(inc.target, above))
                << inc.file << " includes " << inc.target << ", a layer above it";
    }
}

TEST(IncludeDirection, ProductIncludesNoPeerHeader) {
    for (const auto& folder : kProduct)
        for (const auto& inc : IncludesUnder(folder))
            EXPECT_FALSE(StartsWithAny(inc.target, {"peers/", "testing/"}))
                << inc.file << " includes " << inc.target;
}

// The product's folders are layers too: services, the controls, the framework,
// then the program beside the dialogs and serial numbers. Each includes only itself
// and the layers before it; the folders of one layer are not held to an order
// among themselves.
TEST(IncludeDirection, ProductFoldersDependOneWay) {
    const std::vector<std::vector<std::string>> layers = {
        {"services"},
        {"controls"},
        {"framework"},
        {"purchase_return", "dialogs", "serial_numbers"}};
    for (std::size_t layer = 0; layer < layers.size(); ++layer) {
        std::vector<std::string> above;
        for (std::size_t k = layer + 1; k < layers.size(); ++k)
            for (const auto& folder : layers[k])
                above.push_back(folder + "/");
        for (const auto& folder : layers[layer])
            for (const auto& inc : IncludesUnder(folder))
                EXPECT_FALSE(StartsWithAny(inc.target, above))
                    << inc.file << " includes " << inc.target << ", a layer above it";
    }
}

TEST(IncludeDirection, OnlyTheHostUsesTheQtWidgetset) {
    std::vector<std::string> folders = kProduct;
    folders.insert(folders.end(), {"platform/rtl", "platform/automation", "platform/classes",
                                   "platform/vcl", "platform/data", "platform/widgets", "peers/db",
                                   "peers/host", "peers/appserver", "peers/txnmanager"});
    for (const auto& folder : folders)
        for (const auto& inc : IncludesUnder(folder))
            EXPECT_NE(inc.target.rfind("platform/qt/", 0), 0u)
                << inc.file << " includes " << inc.target;
}

TEST(IncludeDirection, QtOnlyInItsWidgetset) {
    std::vector<std::string> folders = kProduct;
    folders.insert(folders.end(),
                   {"platform/rtl", "platform/automation", "platform/classes", "platform/vcl",
                    "platform/data", "platform/widgets", "peers", "tools"});
    for (const auto& folder : folders)
        for (const auto& inc : IncludesUnder(folder))
            EXPECT_FALSE(IsQt(inc.target)) << inc.file << " includes " << inc.target;
}

// libxml2 stays behind the platform's DOM document.
TEST(IncludeDirection, LibXml2OnlyBehindTheDomDocument) {
    std::vector<std::string> folders = kProduct;
    folders.insert(folders.end(), {"platform", "peers", "tools"});
    for (const auto& folder : folders)
        for (const auto& inc : IncludesUnder(folder))
            if (inc.target.rfind("libxml", 0) == 0) {
                EXPECT_EQ(inc.file, "platform/rtl/XmlDom.cpp")
                    << inc.file << " includes " << inc.target;
            }
}
