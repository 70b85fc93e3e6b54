#include "peers/host/tests/HostTestSupport.h"

#include "platform/rtl/SysUtils.h"

using namespace kvpeer;
using namespace kvpeer::test;
using kv::Variant;

namespace {

using MessageTest = HostTest;

kv::AnsiString Message(const Variant& host, const char* kind, const Variant& code) {
    return kv::VarToStr(kv::OleCall(host, "GetMessage", {Variant(kind), code}));
}

// Chinese texts go out in GB whatever the script, so a Traditional screen's
// program converts them once; English ones in 437.
TEST_F(MessageTest, TextsInTheLanguageOfTheInterfaceCodePageChineseInGB) {
    struct Case {
        int codePage;
        const char* kind;
        const char* code;
        const char* utf8;
        int bytesCodePage;
    };
    const Case cases[] = {
        {936, "E", "000001", "%s 不存在或输入错误!", 936},
        {950, "E", "000001", "%s 不存在或輸入錯誤!", 936},
        {437, "E", "000001", "%s does not exist or is not valid!", 437},
        {936, "C", "000001", "确定要删除这笔资料吗?", 936},
        {950, "W", "200411", "產品序號筆數與數量 %s 不符, 是否繼續?", 936},
        {437, "I", "000006", "%s was changed to %s!", 437},
    };
    for (const Case& c : cases) {
        Context().SetUiCodePage(c.codePage);
        EXPECT_EQ(Message(Host(), c.kind, Variant(c.code)), kv::Utf8ToAnsi(c.utf8, c.bytesCodePage))
            << c.codePage << " " << c.kind << "/" << c.code;
    }
    // GB bytes, not BIG5 ones: the same characters are other bytes there.
    Context().SetUiCodePage(950);
    EXPECT_NE(Message(Host(), "E", Variant("000001")), kv::Utf8ToAnsi("%s 不存在或輸入錯誤!", 950));
}

TEST_F(MessageTest, KindTReadsTheErrorAndShortCodesArePadded) {
    const kv::AnsiString error = Message(Host(), "E", Variant("000003"));
    EXPECT_EQ(Message(Host(), "T", Variant("000003")), error);
    EXPECT_EQ(Message(Host(), "e", Variant(3)), error);
}

TEST_F(MessageTest, AnUnknownMessageNamesItself) {
    EXPECT_EQ(Message(Host(), "E", Variant("000999")), "E/000999");
    EXPECT_EQ(Message(Host(), "Q", Variant("100001")), "Q/100001");
}

// A character the bytes it is sent in lack would reach the screen as '?'.
TEST_F(MessageTest, EveryTextSurvivesTheCodePageItIsSentIn) {
    Statement texts = Db().Prepare("SELECT MS001 || '/' || MS002, MS003, MS004, MS005 FROM KRVMS");
    const int codePages[] = {936, 936, 437};
    while (texts.Step()) {
        for (int column = 1; column <= 3; ++column) {
            const std::string text = texts.Text(column);
            const int codePage = codePages[column - 1];
            EXPECT_EQ(kv::AnsiToUtf8(kv::Utf8ToAnsi(text, codePage), codePage), text)
                << texts.Text(0) << " in " << codePage;
        }
    }
}

// The broker formats every text with the caller's arguments: a stray specifier
// would make showing the message fail.
TEST_F(MessageTest, EveryTextFormatsWithTextArguments) {
    Statement texts = Db().Prepare("SELECT MS001 || '/' || MS002, MS003, MS004, MS005 FROM KRVMS");
    int count = 0;
    while (texts.Step()) {
        ++count;
        for (int column = 1; column <= 3; ++column) {
            const std::string text = texts.Text(column);
            EXPECT_FALSE(text.empty()) << texts.Text(0);
            EXPECT_NO_THROW(kv::Format(text + " ", {"a", "b", "c"}))
                << texts.Text(0) << ": " << text;
        }
    }
    EXPECT_GT(count, 0);
}

} // namespace
