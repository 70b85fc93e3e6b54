#include "platform/rtl/XmlDom.h"

#include "platform/rtl/CodePage.h"

#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

using namespace kv;

namespace {

// 中 in GB, and a GBK-only character (U+4E02) that GB2312 lacks.
const AnsiString kZhong = "\xD6\xD0";
const AnsiString kGbkOnly = "\x81\x40";

TEST(XmlDom, ParsesDeclaredGbTextWithGbkOnlyCharactersAsCodePage936) {
    TXmlDocument doc(936);
    const AnsiString text = "<?xml version=\"1.0\" encoding=\"GB2312\"?><R a=\"" + kZhong +
                            "\"><C>" + kGbkOnly + kZhong + "</C></R>";
    ASSERT_TRUE(doc.LoadXML(text)) << doc.ParseErrorReason();
    EXPECT_EQ(doc.ParseErrorCode(), 0);
    EXPECT_EQ(doc.DocumentElement().Attribute("a"), kZhong);
    EXPECT_EQ(doc.DocumentElement().ChildElement("C").Text(), kGbkOnly + kZhong);
    // Serialised with the declaration it came with, in the document's code page.
    EXPECT_EQ(doc.XML(), "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<R a=\"" + kZhong +
                             "\"><C>" + kGbkOnly + kZhong + "</C></R>\n");
}

TEST(XmlDom, MalformedTextGivesAnEmptyDocumentWithTheReason) {
    TXmlDocument doc;
    for (const char* bad : {"", "not xml", "<a><b></a>", "<a>&unknown;</a>"}) {
        EXPECT_FALSE(doc.LoadXML(bad)) << bad;
        EXPECT_NE(doc.ParseErrorCode(), 0) << bad;
        EXPECT_FALSE(doc.ParseErrorReason().empty()) << bad;
        EXPECT_TRUE(doc.DocumentElement().IsNull());
        EXPECT_EQ(doc.XML(), "");
    }
    ASSERT_TRUE(doc.LoadXML("<ok/>"));
    EXPECT_EQ(doc.ParseErrorCode(), 0);
    EXPECT_EQ(doc.DocumentElement().NodeName(), "ok");
}

TEST(XmlDom, ExternalEntitiesAndDtdsAreNeverLoaded) {
    TXmlDocument doc;
    const char* text = "<?xml version=\"1.0\"?>"
                       "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><r>&x;</r>";
    if (doc.LoadXML(text)) {
        EXPECT_EQ(doc.DocumentElement().Text(), "");
    }
}

TEST(XmlDom, XPathSelectsElementsAttributesAndConditions) {
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadXML("<MT><Components>"
                            "<Component ID=\"edTI001\"><Required>-1</Required></Component>"
                            "<Component ID=\"edTI002\"><Required>0</Required></Component>"
                            "<Component ID=\"edTI003\"><Required>-1</Required></Component>"
                            "</Components></MT>"));
    const TXmlNode root = doc.DocumentElement();
    const auto required = root.SelectNodes("Components/*[Required='-1']");
    ASSERT_EQ(required.size(), 2u);
    EXPECT_EQ(required[0].Attribute("ID"), "edTI001");
    EXPECT_EQ(required[1].Attribute("ID"), "edTI003");
    EXPECT_EQ(root.SelectSingleNode("Components/Component/@ID").Text(), "edTI001");
    EXPECT_TRUE(root.SelectSingleNode("Nothing").IsNull());
    EXPECT_THROW(root.SelectNodes("Components[@ID='"), EXmlError);
    EXPECT_TRUE(TXmlNode().SelectSingleNode("x").IsNull());
}

// "//x" is answered by a walk of the tree; it must select what XPath's own
// evaluation selects for the same set ("/descendant::x"), in the same order, from
// any node of the document.
TEST(XmlDom, DescendantNameQueriesSelectWhatXPathSelects) {
    const char* const documents[] = {
        "<x id='1'><a><x id='2'/><x id='3'><x id='4'/></x></a><x id='5'/></x>",
        "<r xmlns:p='urn:p'><x id='1'/><p:x id='2'/><y xmlns='urn:d'><x id='3'/></y>"
        "<x id='4'/></r>",
        "<r><!-- <x/> --><?x data?><![CDATA[<x/>]]>text<x id='1'>x</x></r>",
        "<!DOCTYPE r [<!ENTITY e '<x id=\"9\"/>'>]><r>&e;<x id='1'/></r>",
        "<r><y/><xx/><X/></r>",
    };
    const auto ids = [](const std::vector<TXmlNode>& nodes) {
        std::vector<AnsiString> out;
        for (const TXmlNode& n : nodes)
            out.push_back(n.IsElement() ? n.Attribute("id") : "(not an element)");
        return out;
    };
    for (const char* text : documents) {
        TXmlDocument doc;
        ASSERT_TRUE(doc.LoadXML(text)) << text;
        const TXmlNode root = doc.DocumentElement();
        const std::vector<AnsiString> expected = ids(root.SelectNodes("/descendant::x"));
        EXPECT_EQ(ids(root.SelectNodes("//x")), expected) << text;
        for (const TXmlNode& deeper : root.SelectNodes("//*"))
            EXPECT_EQ(ids(deeper.SelectNodes("//x")), expected) << text;
    }
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadXML("<r><x id='1'/></r>"));
    doc.DocumentElement().AppendElement("x").SetAttribute("id", "2");
    EXPECT_EQ(ids(doc.DocumentElement().SelectNodes("//x")), (std::vector<AnsiString>{"1", "2"}));
}

TEST(XmlDom, ElementsAreCreatedAppendedAndSerialisedWithEscapes) {
    TXmlDocument doc(936);
    TXmlNode root = doc.CreateDocumentElement("MT_User");
    root.SetAttribute("CompanyID", "A&B");
    TXmlNode c = root.AppendElement("Component");
    c.SetAttribute("ID", "ed'\"1");
    c.AppendElement("Caption").SetText("<" + kZhong + ">");
    EXPECT_EQ(doc.XML(),
              "<MT_User CompanyID=\"A&amp;B\"><Component ID=\"ed'&quot;1\"><Caption>&lt;" + kZhong +
                  "&gt;</Caption></Component></MT_User>\n");
    EXPECT_EQ(root.ChildElements().size(), 1u);
    EXPECT_EQ(root.ChildElement("Component").ChildElement("Caption").Text(), "<" + kZhong + ">");
    EXPECT_THROW(root.AppendElement("bad name"), EXmlError);
}

TEST(XmlDom, AttributesComeInDocumentOrderWithNameAndValue) {
    TXmlDocument doc(936);
    ASSERT_TRUE(doc.LoadXML("<r z=\"1\" a=\"" + kZhong + "\" m=\"\"><c/></r>"));
    std::vector<std::pair<AnsiString, AnsiString>> seen;
    for (const TXmlNode& a : doc.DocumentElement().Attributes())
        seen.emplace_back(a.NodeName(), a.Text());
    const std::vector<std::pair<AnsiString, AnsiString>> want = {
        {"z", "1"}, {"a", kZhong}, {"m", ""}};
    EXPECT_EQ(seen, want);
    EXPECT_TRUE(doc.DocumentElement().ChildElement("c").Attributes().empty());
    EXPECT_TRUE(TXmlNode().Attributes().empty());
}

TEST(XmlDom, LoadsAFileAndReportsOneThatCannotBeRead) {
    kvtest::ScratchDir dir("xmldom");
    const auto file = dir / "p.xml";
    std::ofstream(file, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"\xE4\xB8\xAD\"/>";
    TXmlDocument doc(936);
    ASSERT_TRUE(doc.Load(file.string())) << doc.ParseErrorReason();
    EXPECT_EQ(doc.DocumentElement().Attribute("a"), kZhong);
    for (const auto& bad : {dir / "missing.xml", dir.path()}) {
        EXPECT_FALSE(doc.Load(bad.string())) << bad;
        EXPECT_NE(doc.ParseErrorCode(), 0);
        EXPECT_TRUE(doc.DocumentElement().IsNull());
    }
}

} // namespace
