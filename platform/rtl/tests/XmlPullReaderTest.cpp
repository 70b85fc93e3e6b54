/*
 * Tests TXmlPullReader, which reads only a restricted plain form of XML, and TXmlDocument when it
 * is fed text in that form. Events runs a reader over a text and flattens its events into one
 * string for comparison. Any text outside the plain form must end in Unsupported, leaving it to
 * the full parser. The last test checks that a document read this way still accepts changes,
 * general XPath queries and serialisation.
 */
#include "platform/rtl/XmlPullReader.h"

#include "platform/rtl/XmlDom.h"

#include <gtest/gtest.h>

#include <string>

using namespace kv;

namespace {

using TEvent = TXmlPullReader::TEvent;

// The events of a text as one line: "<name a=value>", "text</name>", "end" or "unsupported".
std::string Events(std::string_view text) {
    TXmlPullReader reader(text);
    std::string out;
    // The cap of 1000 events stops a reader that never reaches End or Unsupported; such a text
    // ends in "..." instead.
    for (int i = 0; i < 1000; ++i) {
        switch (reader.Next()) {
        case TEvent::StartElement:
            out += "<" + std::string(reader.Name());
            for (const auto& a : reader.Attributes())
                out += " " + std::string(a.name) + "=" + a.value;
            out += ">";
            break;
        case TEvent::EndElement:
            // Text is taken at the end event, so it holds the element's character data with
            // references already decoded.
            out += reader.Text() + "</" + std::string(reader.Name()) + ">";
            break;
        case TEvent::End:
            return out + "end";
        case TEvent::Unsupported:
            return out + "unsupported";
        }
    }
    return out + "...";
}

TEST(XmlPullReader, ReadsElementsAttributesAndTextsOfThePlainForm) {
    // Tab, CR LF and a lone CR in an attribute value each become one space, and references decode
    // to UTF-8. The declaration and comments give no events, and whitespace between child elements
    // is dropped. Text in an element without child elements is kept, even when it is only spaces,
    // and an empty element gives a start and an end.
    EXPECT_EQ(Events("<?xml version='1.0' encoding=\"utf-8\" standalone='no' ?>\n<!-- c -->\n"
                     "<r a=' x\ty\r\nz\rw ' b=\"&lt;&amp;&#x4E2D;&#20013;&quot;'\">\n"
                     "  <e>\xE4\xB8\xAD &amp;  </e><!-- between --><f/>\t<g> </g><h><!--c--></h>\n"
                     "</r >\n<!-- after -->\n"),
              "<r a= x y z w  b=<&\xE4\xB8\xAD\xE4\xB8\xAD\"'><e>\xE4\xB8\xAD &  </e><f></f>"
              "<g> </g><h></h></r>end");
}

TEST(XmlPullReader, LeavesEverythingElseToTheFullParser) {
    // The rows include DOCTYPE, entities other than the predefined ones, CDATA, processing
    // instructions, a declaration not at byte 0, version 1.1, an encoding other than UTF-8, and a
    // byte-order mark. They also include prefixed or non-ASCII names, mixed content, CR LF in
    // text, comments between text, malformed bytes or character references, and structural errors.
    const char* const texts[] = {
        "",
        "   ",
        "<!DOCTYPE r [<!ENTITY a \"b\">]><r>&a;</r>",
        "<r>&a;</r>",
        "<r a='&a;'/>",
        "<r><![CDATA[x]]></r>",
        "<r><?pi x?></r>",
        "<?pi x?><r/>",
        " <?xml version='1.0'?><r/>",
        "<?xml version='1.1'?><r/>",
        "<?xml version='1.0' encoding='GBK'?><r/>",
        "\xEF\xBB\xBF<r/>",
        "<k:r xmlns:k='urn:k'/>",
        "<\xE4\xB8\xAD/>",
        "<r>x<e/></r>",
        "<r><e/>x</r>",
        "<r>a\r\nb</r>",
        "<r> <!--c--> </r>",
        "<r>x<!--c-->y</r>",
        "<r>]]></r>",
        "<r a='<'/>",
        "<r a='1' a='2'/>",
        "<r a='1'b='2'/>",
        "<r a=1/>",
        "<r>\x01</r>",
        "<r a='\xC0\x80'/>",
        "<r>\xED\xA0\x80</r>",
        "<r a='&#0;'/>",
        "<r a='&#xD800;'/>",
        "<r a='&#x110000;'/>",
        "<r><!-- a -- b --></r>",
        "<r></e>",
        "<r><e></r></e>",
        "<r>",
        "<r/><r/>",
        "<r/>x",
    };
    for (const char* text : texts) {
        const std::string events = Events(text);
        // Only the last 11 characters, the length of "unsupported", are compared, so events
        // reported before the reader gives up do not matter.
        EXPECT_EQ(events.substr(events.size() - std::min<std::size_t>(events.size(), 11)),
                  "unsupported")
            << text;
    }
    std::string deep;
    // i runs from 0 to kMaxDepth inclusive, giving one more nesting level than kMaxDepth.
    for (std::size_t i = 0; i <= TXmlPullReader::kMaxDepth; ++i)
        deep += "<e>";
    EXPECT_EQ(Events(deep).substr(Events(deep).size() - 11), "unsupported");
}

// A document read without the XML library takes what needs it (a change, an XPath
// expression, its text written out) as a document read with it would.
TEST(XmlPullReader, ADocumentReadWithoutTheLibraryCanStillBeChangedQueriedAndWritten) {
    TXmlDocument doc(936);
    ASSERT_TRUE(doc.LoadXML("<r a='1'><e id='x'>\xD6\xD0</e><e id='y'/></r>"));
    TXmlNode root = doc.DocumentElement();
    TXmlNode first = root.ChildElement("e");
    EXPECT_EQ(first.Text(), "\xD6\xD0");
    // Root's Text includes its descendants' text, and the only text lies inside the first e.
    EXPECT_EQ(root.Text(), "\xD6\xD0");
    EXPECT_EQ(root.SelectNodes("//e").size(), 2u);
    // XPath beyond "//name": the library's document, its nodes the same as those read.
    EXPECT_EQ(root.SelectSingleNode("e[@id='x']"), first);
    EXPECT_EQ(root.SelectSingleNode("e[@id='y']").Attribute("id"), "y");
    // Attribute nodes from Attributes() are writable: SetText on the first one changes the id that
    // Attribute reports.
    first.Attributes().front().SetText("z");
    root.AppendElement("f").SetAttribute("b", "&");
    EXPECT_EQ(first.Attribute("id"), "z");
    // The & in the new attribute is escaped, and no declaration is written because the source had
    // none.
    EXPECT_EQ(doc.XML(), "<r a=\"1\"><e id=\"z\">\xD6\xD0</e><e id=\"y\"/><f b=\"&amp;\"/></r>\n");
}

} // namespace
