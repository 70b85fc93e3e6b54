#include "services/Language_Convert.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "testing/DialogScript.h"
#include "testing/TestPaths.h"
#include "testing/product/MachineFixture.h"

#include <gmock/gmock.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>

using namespace kv;

using namespace vorx;

namespace {

// --- Character indexes ----------------------------------------------------------------------

struct IndexCase {
    std::uint8_t lead;
    std::uint8_t trail;
    std::optional<int> index;
};

TEST(LanguageIndexTest, GBIndexesRunOverTheFourAreasAndLeaveTheUserAreasOut) {
    const IndexCase cases[] = {
        {0xA1, 0xA1, 0},     {0xA1, 0xFE, 93},    {0xA9, 0xFE, 845},   // GB2312 symbols
        {0xB0, 0xA1, 1410},  {0xF7, 0xFE, 8177},                       // GB2312 characters
        {0x81, 0x40, 8178},  {0x81, 0x7F, 8241},  {0xA0, 0xFE, 14289}, // GBK area 3
        {0xAA, 0x40, 14290}, {0xB0, 0x40, 14872}, {0xFE, 0xA0, 22534}, // GBK area 4
        {0xA8, 0x40, 22535}, {0xA9, 0xA0, 22728},                      // GBK area 5
        {0xAA, 0xA1, {}},    {0xAF, 0xFE, {}},    {0xF8, 0xA1, {}},    // user areas
        {0xA1, 0x40, {}},    {0xA7, 0xA0, {}},    {0xFE, 0xA1, {}},
        {0x80, 0x40, {}},    {0x81, 0x3F, {}},    {0x81, 0xFF, {}}, // no character
    };
    for (const IndexCase& c : cases)
        EXPECT_EQ(GBIndex(c.lead, c.trail), c.index)
            << std::hex << int(c.lead) << ' ' << int(c.trail);
}

TEST(LanguageIndexTest, BIG5IndexesRunOverBothTrailRanges) {
    const IndexCase cases[] = {
        {0xA1, 0x40, 0},   {0xA1, 0x7E, 62},    {0xA1, 0xA1, 63}, {0xA1, 0xFE, 156},
        {0xA2, 0x40, 157}, {0xFE, 0xFE, 14757}, {0xA1, 0x7F, {}}, {0xA1, 0xA0, {}},
        {0xA1, 0xFF, {}},  {0xA0, 0xFE, {}},    {0x81, 0x40, {}}, // lead below A1
    };
    for (const IndexCase& c : cases)
        EXPECT_EQ(BIG5Index(c.lead, c.trail), c.index)
            << std::hex << int(c.lead) << ' ' << int(c.trail);
}

// --- The walk over a table file of the test's own --------------------------------------------

// A table file: `big5Rows` BIG5 rows and `gbRows` GB rows, all unmapped but `codes`
// (index -> value after '=') of each.
std::string TableText(int big5Rows, const std::map<int, std::string>& big5, int gbRows,
                      const std::map<int, std::string>& gb) {
    std::ostringstream out;
    out << "[BIG5]\r\n";
    for (int i = 0; i < big5Rows; ++i)
        out << "BIG5_" << i << '=' << (big5.contains(i) ? big5.at(i) : "x0000") << "\r\n";
    out << "\r\n   \r\n[GB]\r\n";
    for (int i = 0; i < gbRows; ++i)
        out << "GB_" << i << '=' << (gb.contains(i) ? gb.at(i) : "x0000") << "\r\n";
    return out.str();
}

std::string Hex(const std::string& bytes) {
    std::ostringstream out;
    for (unsigned char c : bytes)
        out << std::hex << std::uppercase << (c < 16 ? "0" : "") << int(c) << ' ';
    return out.str();
}

class LanguageWalkTest : public vorxtest::MachineFixture {
protected:
    // The table file at the client path; the executable's folder holds none.
    void ClientTable(const std::string& text) {
        SetMachine({{"ClientPath", "C:\\Calvero"}});
        WriteConfigured("C:\\Calvero\\Language", text);
    }
    // GB 啊 (B0A1, row 1410) maps to BIG5 一 (A440) instead of its own B0DA, so a
    // converted text shows that the table was read; BIG5 一 (A440, row 471) maps to GB 啊.
    void SmallTable() {
        ClientTable(TableText(472, {{471, "xB0A1"}, {1, "x2020"}}, 1411, {{1410, "xA440"}}));
    }

    // The executable's folder as the search sees it.
    std::filesystem::path program_ = dir_ / "program";
    TLanguageFolderScope scope_{program_.string()};
};

TEST_F(LanguageWalkTest, MappedRowsComeFromTheTableAndTheOthersFromTheCodePages) {
    SmallTable();
    const struct {
        std::string gb;
        std::string big5;
    } cases[] = {
        {"abc 123", "abc 123"},
        {"\xB0\xA1", "\xA4\x40"},                   // 啊 by its row
        {"\xB0\xA2", "\xAA\xFC"},                   // 阿: an unmapped row, by the code pages
        {"\xCE\xAA", "?"},                          // 为: beyond the rows; code page 950 lacks it
        {"\xD7\xFA", "\xD7\xFA"},                   // no character: its bytes come back
        {"\x80", "\xA3\xE1"},                       // the euro sign
        {"x\xB0\xA1y\x80z", "x\xA4\x40y\xA3\xE1z"}, // between single bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(ConvertGBToBIG5(c.gb)), Hex(c.big5)) << Hex(c.gb);
    EXPECT_EQ(LanguageFolder(), "C:\\Calvero\\");
}

TEST_F(LanguageWalkTest, BIG5ToGBWalksTheBIG5TableAndItsEuroPair) {
    SmallTable();
    const struct {
        std::string big5;
        std::string gb;
    } cases[] = {
        {"\xA4\x40", "\xB0\xA1"}, // 一 by its row: 啊
        {"\xA1\x41", "\xA3\xAC"}, // a row of blanks is unmapped: the code pages give ，
        {"\xAC\xB0", "\x9E\xE9"}, // 為: beyond the rows, GBK has it
        {"\xA3\xE1", "\x80"},     // the euro sign
        {"\x80", "\x80"},         // a lone 0x80 is no euro sign here
        {"a\xA3\xE1\xA4\x40", "a\x80\xB0\xA1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(ConvertBIG5ToGB(c.big5)), Hex(c.gb)) << Hex(c.big5);
}

TEST_F(LanguageWalkTest, ALeadByteWithoutItsTrailByteIsCopiedAlone) {
    SmallTable();
    const struct {
        std::string in;
        std::string gbToBig5;
        std::string big5ToGb;
    } cases[] = {
        {"ab\xB0", "ab\xB0", "ab\xB0"}, // cut at the end
        {"\xB0"
         "12",
         "\xB0"
         "12",
         "\xB0"
         "12"}, // digits after a cut character
        {"\xB0\x7F"
         "a",
         "\xB0\x7F"
         "a",
         "\xB0\x7F"
         "a"},                                               // 0x7F trails nothing
        {"\xB0 \xB0\xA1", "\xB0 \xA4\x40", "\xB0 \xB1\xDD"}, // a whole one after it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(ConvertGBToBIG5(c.in)), Hex(c.gbToBig5)) << Hex(c.in);
        EXPECT_EQ(Hex(ConvertBIG5ToGB(c.in)), Hex(c.big5ToGb)) << Hex(c.in);
    }
    // 0xA0 trails a GB lead byte but no BIG5 one.
    EXPECT_EQ(Hex(ConvertBIG5ToGB("\xB0\xA0"
                                  "1")),
              Hex("\xB0\xA0"
                  "1"));
}

TEST_F(LanguageWalkTest, UserDefinedCharactersRoundTripThroughTheCodePages) {
    SmallTable();
    // The first characters of the GB user areas AAA1-AFFE and F8A1-FEFE and where code
    // page 950 keeps them.
    EXPECT_EQ(Hex(ConvertGBToBIG5("\xAA\xA1\xF8\xA1")), Hex("\xFA\x40\xFD\xBF"));
    EXPECT_EQ(Hex(ConvertBIG5ToGB("\xFA\x40\xFD\xBF")), Hex("\xAA\xA1\xF8\xA1"));
}

TEST_F(LanguageWalkTest, WithoutATableFileEveryConversionSaysSoAndUsesTheCodePages) {
    kvtest::DialogScript dialogs;
    dialogs.Answer(mrOk, "Can't find file Language !!").Answer(mrOk, "Can't find file Language !!");
    EXPECT_EQ(Hex(ConvertGBToBIG5("\xB0\xA1\x80")), Hex("\xB0\xDA\xA3\xE1"));
    EXPECT_EQ(Hex(ConvertBIG5ToGB("\xB0\xDA")), Hex("\xB0\xA1"));
    EXPECT_EQ(LanguageFolder(), "");
}

TEST_F(LanguageWalkTest, TheExecutablesFolderServesWhenTheClientPathHasNoTable) {
    SetMachine({{"ClientPath", "C:\\Calvero"}});
    WriteFile(program_ / "Language", TableText(1, {}, 1411, {{1410, "xA440"}}));
    EXPECT_EQ(Hex(ConvertGBToBIG5("\xB0\xA1")), Hex("\xA4\x40"));
    EXPECT_EQ(LanguageFolder(), program_.string() + "/");
}

TEST_F(LanguageWalkTest, AMalformedCodeStopsTheLoadAndLeavesTheRowsAfterItUnmapped) {
    // Rows 1410 and 1412 would map 啊 and 埃 to 一; row 1411 (阿) has a lower-case digit.
    ClientTable(TableText(1, {}, 1413, {{1410, "xA440"}, {1411, "xaafc"}, {1412, "xA440"}}));
    EXPECT_THROW(ConvertGBToBIG5("\xB0\xA1"), EConvertError);
    // The tables stay as far as they were filled; nothing is read again.
    EXPECT_EQ(Hex(ConvertGBToBIG5("\xB0\xA1\xB0\xA3")), Hex("\xA4\x40\xAE\x4A"));
}

// --- The table file the build writes --------------------------------------------------------

struct GeneratedRows {
    std::vector<std::uint16_t> big5;
    std::vector<std::uint16_t> gb;
};

GeneratedRows ReadGenerated(const std::filesystem::path& file) {
    GeneratedRows rows;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint16_t>* section = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line == "[BIG5]")
            section = &rows.big5;
        else if (line == "[GB]")
            section = &rows.gb;
        else if (section)
            section->push_back(static_cast<std::uint16_t>(
                std::stoul(line.substr(line.find("=x") + 2), nullptr, 16)));
    }
    return rows;
}

// True when `code` is a double-byte character of the code page that stands for a
// character of its own (not a Private Use one) and comes back as the same bytes.
bool IsCharacterOf(std::uint16_t code, int codePage) {
    const std::string bytes{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    if (!kv::IsLeadByteAt(bytes, 0, codePage))
        return false;
    const kv::WideString wide = kv::MultiByteToWideChar(codePage, bytes);
    return wide.size() == 1 && !(wide[0] >= 0xE000 && wide[0] <= 0xF8FF) &&
           kv::WideCharToMultiByte(codePage, wide) == bytes;
}

TEST(GeneratedLanguageTest, EveryRowIsACharacterOfTheOtherCodePageOrUnmapped) {
    const GeneratedRows rows = ReadGenerated(kvtest::BinDir() / "Language");
    ASSERT_EQ(rows.big5.size(), std::size_t(*BIG5Index(0xFE, 0xFE) + 1));
    ASSERT_EQ(rows.gb.size(), std::size_t(*GBIndex(0xA9, 0xA0) + 1));
    int mapped = 0;
    for (std::size_t i = 0; i < rows.big5.size(); ++i) {
        mapped += rows.big5[i] != 0;
        EXPECT_TRUE(rows.big5[i] == 0 || IsCharacterOf(rows.big5[i], 936)) << "BIG5 row " << i;
    }
    for (std::size_t i = 0; i < rows.gb.size(); ++i) {
        mapped += rows.gb[i] != 0;
        EXPECT_TRUE(rows.gb[i] == 0 || IsCharacterOf(rows.gb[i], 950)) << "GB row " << i;
    }
    // Nearly all of BIG5 and most of GBK have a counterpart.
    EXPECT_GT(mapped, 25000);
}

class GeneratedWalkTest : public vorxtest::MachineFixture {
protected:
    TLanguageFolderScope scope_{kvtest::BinDir().string()};
};

TEST_F(GeneratedWalkTest, ConvertsCharacterByCharacterInTheTaiwanForms) {
    const auto gb = [](const char* utf8) { return kv::Utf8ToAnsi(utf8, 936); };
    const auto big5 = [](const char* utf8) { return kv::Utf8ToAnsi(utf8, 950); };
    // 为, 众 and 着 are not in code page 950: the table gives their Taiwan forms.
    EXPECT_EQ(ConvertGBToBIG5(gb("为众着 采购退货单")), big5("為眾著 採購退貨單"));
    EXPECT_EQ(ConvertBIG5ToGB(big5("為眾著 採購退貨單")), gb("为众着 采购退货单"));
    EXPECT_EQ(ConvertBIG5ToGB(big5("發後裡")), gb("发后里"));
    // User-defined characters are left to the code pages.
    EXPECT_EQ(Hex(ConvertGBToBIG5("\xAA\xA1")), Hex("\xFA\x40"));
}

} // namespace
