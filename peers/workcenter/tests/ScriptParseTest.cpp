/*
 * Tests the headless script parser. ParseKey handles key names with their modifiers, ParseScript
 * turns each command into its fields and its source line, and Excerpt shortens long text. Accepted
 * lines are checked field by field. Rejected lines must raise EScriptError, carrying the line
 * number and part of the message. Comments, blank lines and a leading byte-order mark give no
 * command but still count toward line numbers.
 */
#include "peers/workcenter/HostScript.h"

#include "platform/rtl/CodePage.h"

#include <gmock/gmock.h>

namespace {

using namespace kvpeer;
using kv::TShiftState;

// Names match without regard to case ("esc", "ctrl + shift"), and blanks around '+' are allowed. A
// letter maps to its upper-case key code, and two names can share one key (esc, Escape).
TEST(HostScriptTest, KeysWithTheirModifiers) {
    struct Case {
        const char* text;
        kv::Word key;
        TShiftState shift;
    };
    const Case cases[] = {
        {"F1", kv::VK_F1, {}},
        {"F12", kv::VK_F12, {}},
        {"Enter", kv::VK_RETURN, {}},
        {"esc", kv::VK_ESCAPE, {}},
        {"Escape", kv::VK_ESCAPE, {}},
        {"Tab", kv::VK_TAB, {}},
        {"Shift+Tab", kv::VK_TAB, {kv::ssShift}},
        {"Down", kv::VK_DOWN, {}},
        {"Home", kv::VK_HOME, {}},
        {"End", kv::VK_END, {}},
        {"Delete", kv::VK_DELETE, {}},
        {"Ctrl+S", 'S', {kv::ssCtrl}},
        {"a", 'A', {}},
        {"5", '5', {}},
        {"Space", kv::VK_SPACE, {}},
        {"PgDn", kv::VK_NEXT, {}},
        {"ctrl + shift + F5", kv::VK_F5, {kv::ssCtrl, kv::ssShift}},
        {"Alt+Left", kv::VK_LEFT, {kv::ssAlt}},
    };
    for (const Case& c : cases) {
        kv::Word key = 0;
        TShiftState shift;
        ASSERT_TRUE(ParseKey(c.text, key, shift)) << c.text;
        EXPECT_EQ(key, c.key) << c.text;
        EXPECT_EQ(shift, c.shift) << c.text;
    }
    // Rejected: an empty text, a function key past F12, an unknown modifier, a modifier without a
    // key, and two keys.
    for (const char* bad : {"", "F13", "Hyper+A", "Ctrl+", "Enter Enter"}) {
        kv::Word key = 0;
        TShiftState shift;
        EXPECT_FALSE(ParseKey(bad, key, shift)) << bad;
    }
}

TEST(HostScriptTest, ReadsEveryCommandWithItsLine) {
    const auto script = ParseScript("# a comment\n"
                                    "\n"
                                    "focus edCode\n"
                                    "  type \"  two  blanks \\\"quoted\\\" \"\n"
                                    "type 华南\r\n"
                                    "press Ctrl+P\n"
                                    "click miPrint\n"
                                    "answer Yes \"Save\"\n"
                                    "pick 2 1\n"
                                    "pick cancel\n"
                                    "check edCode.Font.Name = Arial = Bold\n"
                                    "check message = E/000038\n"
                                    "check notifications = 0x100 272\n"
                                    "close\n");
    ASSERT_EQ(script.size(), 12u);
    EXPECT_EQ(script[0].line, 3);
    EXPECT_EQ(script[0].op, ScriptOp::Focus);
    EXPECT_EQ(script[0].name, "edCode");
    // Quotes keep leading and trailing blanks, and a backslash escapes a quote.
    EXPECT_EQ(script[1].text, "  two  blanks \"quoted\" ");
    // The text is stored as Utf8ToAnsi gives it with its default page, and the CRLF ending is not
    // part of it.
    EXPECT_EQ(script[2].text, kv::Utf8ToAnsi("华南"));
    EXPECT_EQ(script[3].key, 'P');
    EXPECT_EQ(script[5].result, kv::mrYes);
    EXPECT_EQ(script[5].text, "Save");
    // "pick 2 1" is stored zero-based, in the order written: {1, 0}.
    EXPECT_EQ(script[6].rows, (std::vector<int>{1, 0}));
    EXPECT_TRUE(script[7].rows.empty());
    EXPECT_EQ(script[8].op, ScriptOp::CheckProperty);
    EXPECT_EQ(script[8].name, "edCode");
    EXPECT_EQ(script[8].property, "Font.Name");
    // Only the first " = " splits a check, so a later '=' stays in the expected text.
    EXPECT_EQ(script[8].text, "Arial = Bold");
    EXPECT_EQ(script[9].op, ScriptOp::CheckMessage);
    // Codes may be written in hex or decimal: 272 is 0x110.
    EXPECT_EQ(script[10].codes, (std::vector<int>{0x100, 0x110}));
    EXPECT_EQ(script[11].op, ScriptOp::Close);
    EXPECT_EQ(script[11].line, 14);
}

TEST(HostScriptTest, StatementsGridFieldsAndIndexedPathsAreReadAsWritten) {
    // A sql statement is kept verbatim, quotes included. focus keeps a GRID.FIELD name whole,
    // while check splits the name off at the first '.' and keeps indexed steps in the property
    // path.
    const auto script =
        ParseScript("sql UPDATE PURMA SET MA002 = '华南 \"新\"' WHERE MA001 = 'S001'\n"
                    "focus gdBody1.TJ004\n"
                    "check Status.Panels[3].Text = 1/2\n");
    ASSERT_EQ(script.size(), 3u);
    EXPECT_EQ(script[0].op, ScriptOp::Sql);
    EXPECT_EQ(script[0].statement, "UPDATE PURMA SET MA002 = '华南 \"新\"' WHERE MA001 = 'S001'");
    EXPECT_EQ(script[1].name, "gdBody1.TJ004");
    EXPECT_EQ(script[2].name, "Status");
    EXPECT_EQ(script[2].property, "Panels[3].Text");
    EXPECT_EQ(script[2].text, "1/2");
}

TEST(HostScriptTest, ADateIsADayOfTheCalendarOrCancel) {
    // 20240229 is a real day because 2024 is a leap year. "Cancel" sets the flag instead of giving
    // a day.
    const auto script = ParseScript("date 20240229\ndate Cancel\n");
    ASSERT_EQ(script.size(), 2u);
    EXPECT_EQ(script[0].op, ScriptOp::Date);
    EXPECT_EQ(script[0].text, "20240229");
    EXPECT_FALSE(script[0].cancel);
    EXPECT_TRUE(script[1].cancel);
}

TEST(HostScriptTest, AnUnreadableLineIsNamed) {
    struct Case {
        const char* script;
        int line;
        const char* message;
    };
    // Each case gives a script that must raise, the line it must be reported on and a part of the
    // message. For example, 20250230 is rejected because February has no 30th day, and the message
    // repeats what was written.
    const Case cases[] = {
        {"close\nfrob x", 2, "unknown command \"frob\""},
        {"\n\nfocus ed Code", 3, "expected a control name"},
        {"type", 1, "type needs a text"},
        {"type \"open", 1, "missing closing quote"},
        {"type \"a\" b", 1, "text after the closing quote"},
        {"press F13", 1, "unknown key"},
        {"answer maybe", 1, "unknown button"},
        {"pick 0", 1, "row numbers start at 1"},
        {"pick", 1, "pick needs row numbers"},
        {"characters \"\"", 1, "characters needs a text or \"cancel\""},
        {"check edCode.Text", 1, "check needs \"what = value\""},
        {"check edCode = 1", 1, "NAME.PROPERTY"},
        {"check edCode.Font. = 1", 1, "property path ends with '.'"},
        {"check notifications = 0x100 created", 1, "not a notification code"},
        {"close now", 1, "close takes nothing"},
        {"sql", 1, "sql needs a statement"},
        {"date", 1, "date needs a day as YYYYMMDD or \"cancel\", got \"\""},
        {"date 20250230", 1, "date needs a day as YYYYMMDD or \"cancel\", got \"20250230\""},
        {"date 2025-5-6", 1, "date needs a day as YYYYMMDD"},
        {"date +2025050", 1, "date needs a day as YYYYMMDD"},
        {"date 202505061", 1, "date needs a day as YYYYMMDD"},
        {"focus gdBody1.", 1, "expected a control name or GRID.FIELD"},
        {"check Status.Panels[x].Text = 1", 1, "expected a property name or NAME[INDEX]"},
        {"check Status.Panels[1.Text = 1", 1, "expected a property name or NAME[INDEX]"},
        {"check Status.[1].Text = 1", 1, "expected a property name"},
        // Not UTF-8, even in a comment: a Latin-1 letter, an overlong '/', a
        // surrogate, a code point past U+10FFFF, a sequence cut short.
        {"close\n# caf\xE9", 2, "the line is not UTF-8 text"},
        {"type \xC0\xAF", 1, "the line is not UTF-8 text"},
        {"type \xED\xA0\x80", 1, "the line is not UTF-8 text"},
        {"type \xF4\x90\x80\x80", 1, "the line is not UTF-8 text"},
        {"close\n\ntype \xE5\x8D", 3, "the line is not UTF-8 text"},
        // A byte-order mark counts only at the very start.
        {"close\n\xEF\xBB\xBF"
         "close",
         2, "unknown command"},
    };
    // A script that parses makes the test fail. Any exception other than EScriptError escapes and
    // fails it too.
    for (const Case& c : cases) {
        try {
            ParseScript(c.script);
            ADD_FAILURE() << "no error for " << c.script;
        } catch (const EScriptError& e) {
            EXPECT_EQ(e.Line(), c.line) << c.script;
            EXPECT_THAT(e.Message(), testing::HasSubstr(c.message)) << c.script;
        }
    }
}

// Only the mark itself is skipped. The text after it is valid UTF-8 and parses normally, and line
// numbers are unchanged.
TEST(HostScriptTest, AByteOrderMarkAtTheStartIsSkipped) {
    const auto script = ParseScript("\xEF\xBB\xBF"
                                    "type \xF0\x9F\x98\x80\nclose");
    ASSERT_EQ(script.size(), 2u);
    EXPECT_EQ(script[0].op, ScriptOp::Type);
    EXPECT_EQ(script[1].line, 2);
}

TEST(HostScriptTest, LongTextsAreCutWholeCharactersAtATime) {
    // Sixty of these characters pass unchanged, and sixty-two are cut to sixty plus "...". The
    // limit therefore counts characters, not bytes: the sixty take 180 bytes in UTF-8, while 61
    // ASCII letters are cut to 60.
    std::string sixty;
    for (int i = 0; i < 60; ++i)
        sixty += "汉";
    EXPECT_EQ(Excerpt("focus edCode"), "focus edCode");
    EXPECT_EQ(Excerpt(sixty), sixty);
    EXPECT_EQ(Excerpt(sixty + "字字"), sixty + "...");
    EXPECT_EQ(Excerpt(std::string(61, 'x')), std::string(60, 'x') + "...");
}

} // namespace
