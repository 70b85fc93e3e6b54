/*
 * Checks ReadXmlDeclaration against a table of texts. Each row gives the input, whether a
 * declaration must be reported, and the version and encoding expected from it. The rows fix the
 * accepted form: whitespace may come first, version comes before encoding, either quote closes a
 * value, and only the leading bytes of the text are examined. A failing row prints its input text.
 */
#include "platform/rtl/XmlDeclaration.h"

#include <gtest/gtest.h>

#include <string>

using namespace kv;

namespace {

// One row of the table. A field the reader should not find is expected as the empty string, the
// same as an empty quoted value.
struct DeclarationCase {
    std::string text;
    bool present;
    const char* version;
    const char* encoding;
};

TEST(XmlDeclaration, ReadsVersionAndEncodingOrNothing) {
    // With 195 spaces the 21-byte declaration runs from byte 195 to byte 216, past the 200-byte
    // window. In the row with 170 spaces, the version's closing quote falls at byte 188 and the
    // encoding value starts at byte 199, so only the version is read.
    const std::string far(195, ' ');
    const DeclarationCase cases[] = {
        {"<?xml version=\"1.0\" encoding=\"GB2312\"?><r/>", true, "1.0", "GB2312"},
        {" \r\n\t<?xml  version = '1.1'\n encoding\t=\t'BIG5' ?>", true, "1.1", "BIG5"},
        // Either quote closes a value, and a value may be empty.
        {"<?xml version=\"1.0' encoding='UTF-8\"?>", true, "1.0", "UTF-8"},
        {"<?xml version=\"\"?>", true, "", ""},
        {"<?xml version=\"1.0\"?><r/>", true, "1.0", ""},
        // A malformed encoding leaves the version standing.
        {"<?xml version=\"1.0\" encoding=GB2312?>", true, "1.0", ""},
        {"<?xml version=\"1.0\"encoding=\"GB2312\"?>", true, "1.0", ""},
        {"<?xml version=\"1.0\" standalone=\"yes\" encoding=\"GB2312\"?>", true, "1.0", ""},
        {"<?xml version=\"1.0\" encoding=\"GB2312", true, "1.0", ""},
        // No declaration: missing, misspelt, unquoted, unclosed, not at the start.
        {"", false, "", ""},
        {"<r/>", false, "", ""},
        {"<?xmlversion=\"1.0\"?>", false, "", ""},
        {"<?XML version=\"1.0\"?>", false, "", ""},
        {"<?xml encoding=\"GB2312\" version=\"1.0\"?>", false, "", ""},
        {"<?xml version=1.0?>", false, "", ""},
        {"<?xml version=\"1.0", false, "", ""},
        {"x<?xml version=\"1.0\"?>", false, "", ""},
        {std::string("\0<?xml version=\"1.0\"?>", 22), false, "", ""},
        // Only the first 200 bytes count.
        {far + "<?xml version=\"1.0\"?>", false, "", ""},
        {std::string(170, ' ') + "<?xml version=\"1.0\" encoding=\"GB2312\"?>", true, "1.0", ""},
    };
    // EXPECT rather than ASSERT, so one wrong field still lets the other fields and rows report.
    for (const DeclarationCase& c : cases) {
        const TXmlDeclaration d = ReadXmlDeclaration(c.text);
        EXPECT_EQ(d.present, c.present) << c.text;
        EXPECT_EQ(d.version, c.version) << c.text;
        EXPECT_EQ(d.encoding, c.encoding) << c.text;
    }
}

} // namespace
