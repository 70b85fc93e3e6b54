#include "services/TranslatorU.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "testing/TestPaths.h"

#include <gmock/gmock.h>

using namespace kv;

using namespace vorx;
using ::testing::HasSubstr;

namespace {

AnsiString GB(const char* utf8) {
    return Utf8ToAnsi(utf8, 936);
}
AnsiString BIG5(const char* utf8) {
    return Utf8ToAnsi(utf8, 950);
}

TEST(TranslatorTest, TheLibraryBesideTheProgramConvertsWordByWord) {
    EXPECT_EQ(TTranslator::DefaultLibraryFile(), (kvtest::BinDir() / "Zerorizeva.so").string());
    const TTranslator translator;
    // 发, 后 and 里 take the Traditional form their word needs.
    const struct {
        const char* simplified;
        const char* traditional;
    } words[] = {
        {"头发", "頭髮"},
        {"发展", "發展"},
        {"皇后", "皇后"},
        {"后来", "後來"},
        {"这里", "這裡"},
        {"公里", "公里"},
        // Code page 950 lacks 为, 众 and 着: the Taiwan forms stand for them.
        {"因为众人着急", "因為眾人著急"},
        {"采购退货单[演示公司] A-1", "採購退貨單[演示公司] A-1"},
        {"", ""},
    };
    for (const auto& w : words) {
        EXPECT_EQ(translator.GBToBIG5(GB(w.simplified)), BIG5(w.traditional)) << w.simplified;
        EXPECT_EQ(translator.BIG5ToGB(BIG5(w.traditional)), GB(w.simplified)) << w.traditional;
    }
}

TEST(TranslatorTest, KeepsUserDefinedCharactersAndZeroBytes) {
    const TTranslator translator;
    const AnsiString gb("\xAA\xA1\0\xB0\xA1", 5); // a user-defined character, NUL, 啊
    const AnsiString big5("\xFA\x40\0\xB0\xDA", 5);
    EXPECT_EQ(translator.GBToBIG5(gb), big5);
    EXPECT_EQ(translator.BIG5ToGB(big5), gb);
}

TEST(TranslatorTest, ALibraryThatCannotTranslateFailsTheCreation) {
    const kvtest::ScratchDir empty{"translator"};
    const std::string missing = (empty / "Zerorizeva.so").string();
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {missing, "Load Library " + missing + " Error!"},
        // A bare name is never looked for along the library path.
        {"Zerorizeva.so", "Load Library Zerorizeva.so Error!"},
        // A library without the two entry points.
        {(kvtest::BinDir() / "ZaDevU5.so").string(), "Get Library Procedure Address Error!"},
        // The library whose conversions' configurations are missing.
        {(kvtest::BinDir() / "noconfig" / "Zerorizeva.so").string(), "s2tw"},
    };
    for (const auto& c : cases) {
        try {
            TTranslator translator(c.file);
            ADD_FAILURE() << c.file << " was loaded";
        } catch (const Exception& e) {
            EXPECT_THAT(e.Message(), HasSubstr(c.message)) << c.file;
        }
    }
}

} // namespace
