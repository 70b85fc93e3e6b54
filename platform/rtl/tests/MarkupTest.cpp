/*
 * Checks MarkupEscaped's three sets against one table. Plain text, the default set, escapes &, <
 * and >. Attribute text also escapes double quotes, and tab, LF and CR as numeric references. HTML
 * escapes both quote kinds but leaves control characters. Multi-byte text passes through
 * unchanged, and an existing entity is escaped again.
 */
#include "platform/rtl/Markup.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {

struct MarkupCase {
    const char* text;
    const char* asText;
    const char* asAttribute;
    const char* asHtml;
};

} // namespace

TEST(MarkupEscaped, EscapesTheCharactersOfEachSet) {
    const MarkupCase cases[] = {
        {"plain", "plain", "plain", "plain"},
        {"", "", "", ""},
        {"R&D <x>", "R&amp;D &lt;x&gt;", "R&amp;D &lt;x&gt;", "R&amp;D &lt;x&gt;"},
        {"&amp;", "&amp;amp;", "&amp;amp;", "&amp;amp;"},
        {"a \"b\" 'c'", "a \"b\" 'c'", "a &quot;b&quot; 'c'", "a &quot;b&quot; &#39;c&#39;"},
        {"1\t2\n3\r\n", "1\t2\n3\r\n", "1&#9;2&#10;3&#13;&#10;", "1\t2\n3\r\n"},
        {"\xE9\x80\x80\xE8\xB2\xA8", "\xE9\x80\x80\xE8\xB2\xA8", "\xE9\x80\x80\xE8\xB2\xA8",
         "\xE9\x80\x80\xE8\xB2\xA8"},
    };
    for (const MarkupCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MarkupEscaped(c.text), c.asText);
        EXPECT_EQ(MarkupEscaped(c.text, MarkupText), c.asText);
        EXPECT_EQ(MarkupEscaped(c.text, MarkupAttribute), c.asAttribute);
        EXPECT_EQ(MarkupEscaped(c.text, MarkupHtml), c.asHtml);
    }
}
