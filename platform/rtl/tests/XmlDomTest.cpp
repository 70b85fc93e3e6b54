/*
 * Exercises TXmlDocument and TXmlNode from text to tree and back. The tests cover loading text and
 * files in a chosen code page, reporting failures through ParseErrorCode and ParseErrorReason, and
 * refusing every document type declaration. They also cover XPath selection, building and
 * serialising trees, and listing attributes. A document is constructed with a code page, filled by
 * LoadXML or Load, read through DocumentElement, and written back by XML(), which rewrites the
 * declaration for that code page. The last test reads the ELF dynamic section of the loaded
 * platform library to check which libraries it needs at link time.
 */
#include "platform/rtl/XmlDom.h"

#include "platform/rtl/CodePage.h"

#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <elf.h>
#include <fstream>
#include <link.h>
#include <stdexcept>
#include <string>
#include <vector>

using namespace kv;

namespace {

// 中 in GB, and a GBK-only character (U+4E02) that GB2312 lacks.
const AnsiString kZhong = "\xD6\xD0";
const AnsiString kGbkOnly = "\x81\x40";

TEST(XmlDom, ParsesDeclaredGbTextWithGbkOnlyCharactersAsCodePage936) {
    // The declaration names GB2312, but the document's code page is 936. The byte pair outside
    // GB2312 must come through intact in the attribute, in the text and in XML().
    TXmlDocument doc(936);
    const AnsiString text = "<?xml version=\"1.0\" encoding=\"GB2312\"?><R a=\"" + kZhong +
                            "\"><C>" + kGbkOnly + kZhong + "</C></R>";
    ASSERT_TRUE(doc.LoadXML(text)) << doc.ParseErrorReason();
    EXPECT_EQ(doc.ParseErrorCode(), 0);
    EXPECT_EQ(doc.DocumentElement().Attribute("a"), kZhong);
    // Text of C is the two characters' bytes concatenated, unchanged, because they are already in
    // code page 936.
    EXPECT_EQ(doc.DocumentElement().ChildElement("C").Text(), kGbkOnly + kZhong);
    // Serialised with the declaration it came with, in the document's code page.
    EXPECT_EQ(doc.XML(), "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<R a=\"" + kZhong +
                             "\"><C>" + kGbkOnly + kZhong + "</C></R>\n");
}

// Each row declares one encoding and loads a body in it into a document of another code page.
// XML() must then name the document's encoding and carry the bytes converted to it. For example,
// 936 with a UTF-8 body writes encoding="GBK" and the GB bytes. When the declared encoding already
// matches, the declared name is kept as written, including lowercase "big5".
TEST(XmlDom, TheWrittenDeclarationNamesTheEncodingOfTheBytes) {
    // 中 in UTF-8, GB and BIG5.
    const AnsiString utf8 = "\xE4\xB8\xAD", big5 = "\xA4\xA4";
    const struct {
        int codePage;
        const char* declared;
        AnsiString body; // in the declared encoding
        const char* written;
        AnsiString text; // in the document's code page
    } cases[] = {
        {936, "UTF-8", utf8, "GBK", kZhong},  {950, "GB2312", kZhong, "BIG5", big5},
        {65001, "BIG5", big5, "UTF-8", utf8}, {936, "GB2312", kZhong, "GB2312", kZhong},
        {950, "big5", big5, "big5", big5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.declared);
        TXmlDocument doc(c.codePage);
        ASSERT_TRUE(doc.LoadXML(AnsiString("<?xml version=\"1.0\" encoding=\"") + c.declared +
                                "\"?><r a=\"" + c.body + "\"/>"));
        const AnsiString written = doc.XML();
        EXPECT_EQ(written, AnsiString("<?xml version=\"1.0\" encoding=\"") + c.written +
                               "\"?>\r\n<r a=\"" + c.text + "\"/>\n");
        // Reloading the written text in the same code page must return the same attribute, so the
        // rewritten declaration really describes the bytes that follow it.
        TXmlDocument again(c.codePage);
        ASSERT_TRUE(again.LoadXML(written)) << again.ParseErrorReason();
        EXPECT_EQ(again.DocumentElement().Attribute("a"), c.text);
    }
}

// One document is reused across all the failures and then a success. Each failed load leaves no
// root and writes nothing, and a later good load resets the error code to 0.
TEST(XmlDom, MalformedTextGivesAnEmptyDocumentWithTheReason) {
    TXmlDocument doc;
    // The bad inputs are an empty text, text with no markup, a mismatched end tag, and a reference
    // to an undeclared entity.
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

TEST(XmlDom, ADocumentTypeDeclarationIsRefused) {
    // Entities can only be declared in a document type declaration: refusing every
    // one keeps a small file from expanding into gigabytes on each read of a text.
    AnsiString laughs = "<!DOCTYPE r [<!ENTITY a0 \"xxxxxxxxxx\">";
    // Builds nested entities. a0 is ten characters and each a(i) is ten references to a(i-1), so
    // &a9; stands for 10^10 characters, and the document uses it twice.
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY a" + std::to_string(i) + " \"" + [&] {
            AnsiString ten;
            for (int k = 0; k < 10; ++k)
                ten += "&a" + std::to_string(i - 1) + ";";
            return ten;
        }() + "\">";
    laughs += "]><r a=\"&a9;\">&a9;</r>";
    // The rows are an external entity, an internal entity, an external DTD reference, a bare
    // DOCTYPE with no subset, one placed after a declaration and a comment, and the nested
    // entities. Every row must fail with the same reason, whether or not it declares an entity.
    const std::vector<AnsiString> refused = {
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
        "<r>&x;</r>",
        "<!DOCTYPE r [<!ENTITY x \"y\">]><r>&x;</r>",
        "<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/r.dtd\"><r/>",
        "<!DOCTYPE r><r/>",
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<!-- c -->\r\n<!DOCTYPE MT []><MT/>",
        laughs,
    };
    for (const AnsiString& text : refused) {
        SCOPED_TRACE(text.substr(0, 80));
        TXmlDocument doc;
        EXPECT_FALSE(doc.LoadXML(text));
        EXPECT_NE(doc.ParseErrorCode(), 0);
        // The reason is matched as a substring, so the rest of its wording may change.
        EXPECT_NE(doc.ParseErrorReason().find("document type declaration"), AnsiString::npos)
            << doc.ParseErrorReason();
        EXPECT_TRUE(doc.DocumentElement().IsNull());
    }
    // The words alone are no declaration.
    TXmlDocument doc;
    // The escaped attribute and the CDATA section carry the same characters only as data. The load
    // succeeds, and Text returns the CDATA content unescaped.
    ASSERT_TRUE(doc.LoadXML("<r a=\"&lt;!DOCTYPE\"><![CDATA[<!DOCTYPE r>]]></r>"));
    EXPECT_EQ(doc.DocumentElement().Text(), "<!DOCTYPE r>");
}

TEST(XmlDom, XPathSelectsElementsAttributesAndConditions) {
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadXML("<MT><Components>"
                            "<Component ID=\"edTI001\"><Required>-1</Required></Component>"
                            "<Component ID=\"edTI002\"><Required>0</Required></Component>"
                            "<Component ID=\"edTI003\"><Required>-1</Required></Component>"
                            "</Components></MT>"));
    const TXmlNode root = doc.DocumentElement();
    // The predicate compares each child's Required text with '-1', so edTI002 (Required 0) is
    // skipped and document order is kept.
    const auto required = root.SelectNodes("Components/*[Required='-1']");
    ASSERT_EQ(required.size(), 2u);
    EXPECT_EQ(required[0].Attribute("ID"), "edTI001");
    EXPECT_EQ(required[1].Attribute("ID"), "edTI003");
    // SelectSingleNode gives the first match in document order, and an attribute node's Text is
    // its value.
    EXPECT_EQ(root.SelectSingleNode("Components/Component/@ID").Text(), "edTI001");
    EXPECT_TRUE(root.SelectSingleNode("Nothing").IsNull());
    // An unterminated string literal in the expression throws EXmlError instead of returning an
    // empty result.
    EXPECT_THROW(root.SelectNodes("Components[@ID='"), EXmlError);
    // A default-constructed node is null, and querying it gives a null node rather than an
    // exception.
    EXPECT_TRUE(TXmlNode().SelectSingleNode("x").IsNull());
}

// "//x" is answered by a walk of the tree; it must select what XPath's own
// evaluation selects for the same set ("/descendant::x"), in the same order, from
// any node of the document.
TEST(XmlDom, DescendantNameQueriesSelectWhatXPathSelects) {
    // The documents cover x nested in x with the root itself an x, prefixed and default-namespace
    // elements, comments, processing instructions, CDATA and text that only contain x, and names
    // that differ by length or case. In XPath 1.0 an unprefixed name matches only elements in no
    // namespace, so the second document must give ids 1 and 4.
    const char* const documents[] = {
        "<x id='1'><a><x id='2'/><x id='3'><x id='4'/></x></a><x id='5'/></x>",
        "<r xmlns:p='urn:p'><x id='1'/><p:x id='2'/><y xmlns='urn:d'><x id='3'/></y>"
        "<x id='4'/></r>",
        "<r><!-- <x/> --><?x data?><![CDATA[<x/>]]>text<x id='1'>x</x></r>",
        "<r><y/><xx/><X/></r>",
    };
    // Reduces nodes to their id attributes so order and membership compare as strings. A result
    // that is not an element gets its own marker and so shows up as a mismatch.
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
        // The absolute path makes the expected set independent of the context node.
        const std::vector<AnsiString> expected = ids(root.SelectNodes("/descendant::x"));
        EXPECT_EQ(ids(root.SelectNodes("//x")), expected) << text;
        for (const TXmlNode& deeper : root.SelectNodes("//*"))
            EXPECT_EQ(ids(deeper.SelectNodes("//x")), expected) << text;
    }
    // An element appended after loading must be found by "//x" too, after the one read from the
    // text.
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadXML("<r><x id='1'/></r>"));
    doc.DocumentElement().AppendElement("x").SetAttribute("id", "2");
    EXPECT_EQ(ids(doc.DocumentElement().SelectNodes("//x")), (std::vector<AnsiString>{"1", "2"}));
}

TEST(XmlDom, ElementsAreCreatedAppendedAndSerialisedWithEscapes) {
    TXmlDocument doc(936);
    // CreateDocumentElement starts a tree in a document that was never loaded. Its XML() output
    // then has no declaration.
    TXmlNode root = doc.CreateDocumentElement("MT_User");
    root.SetAttribute("CompanyID", "A&B");
    TXmlNode c = root.AppendElement("Component");
    c.SetAttribute("ID", "ed'\"1");
    c.AppendElement("Caption").SetText("<" + kZhong + ">");
    // Only &, <, > and the double quote are escaped. The single quote stays literal inside the
    // double-quoted attribute.
    EXPECT_EQ(doc.XML(),
              "<MT_User CompanyID=\"A&amp;B\"><Component ID=\"ed'&quot;1\"><Caption>&lt;" + kZhong +
                  "&gt;</Caption></Component></MT_User>\n");
    EXPECT_EQ(root.ChildElements().size(), 1u);
    EXPECT_EQ(root.ChildElement("Component").ChildElement("Caption").Text(), "<" + kZhong + ">");
    // A name containing a space is refused with EXmlError.
    EXPECT_THROW(root.AppendElement("bad name"), EXmlError);
}

TEST(XmlDom, AttributesComeInDocumentOrderWithNameAndValue) {
    TXmlDocument doc(936);
    ASSERT_TRUE(doc.LoadXML("<r z=\"1\" a=\"" + kZhong + "\" m=\"\"><c/></r>"));
    std::vector<std::pair<AnsiString, AnsiString>> seen;
    // Attributes() returns attribute nodes in source order, not sorted. NodeName gives each name
    // and Text each value, including an empty one.
    for (const TXmlNode& a : doc.DocumentElement().Attributes())
        seen.emplace_back(a.NodeName(), a.Text());
    const std::vector<std::pair<AnsiString, AnsiString>> want = {
        {"z", "1"}, {"a", kZhong}, {"m", ""}};
    EXPECT_EQ(seen, want);
    EXPECT_TRUE(doc.DocumentElement().ChildElement("c").Attributes().empty());
    // An element without attributes and a null node both give an empty list.
    EXPECT_TRUE(TXmlNode().Attributes().empty());
}

TEST(XmlDom, LoadsAFileAndReportsOneThatCannotBeRead) {
    kvtest::ScratchDir dir("xmldom");
    const auto file = dir / "p.xml";
    // The file is UTF-8 and the document is 936, so Load must convert from the declared encoding
    // just as LoadXML does.
    std::ofstream(file, std::ios::binary)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"\xE4\xB8\xAD\"/>";
    TXmlDocument doc(936);
    ASSERT_TRUE(doc.Load(file.string())) << doc.ParseErrorReason();
    EXPECT_EQ(doc.DocumentElement().Attribute("a"), kZhong);
    // A missing path and a directory both fail, and each failure clears the root left by the
    // earlier successful load.
    for (const auto& bad : {dir / "missing.xml", dir.path()}) {
        EXPECT_FALSE(doc.Load(bad.string())) << bad;
        EXPECT_NE(doc.ParseErrorCode(), 0);
        EXPECT_TRUE(doc.DocumentElement().IsNull());
    }
    const auto typed = dir / "typed.xml";
    std::ofstream(typed, std::ios::binary) << "<!DOCTYPE r [<!ENTITY x \"y\">]><r>&x;</r>";
    EXPECT_FALSE(doc.Load(typed.string()));
    // A refusal while loading a file includes the file's path in the reason.
    EXPECT_NE(doc.ParseErrorReason().find(typed.string()), AnsiString::npos)
        << doc.ParseErrorReason();
}

} // namespace

namespace {

// The libraries an ELF file names as needed, read from its dynamic section.
std::vector<std::string> NeededLibraries(const std::string& path) {
    // Opened at the end so tellg gives the file size, then rewound to read the whole file into
    // bytes.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Copies a fixed-size structure from an offset, throwing when it would run past the end of the
    // bytes read.
    const auto at = [&](std::size_t offset, auto& value) {
        if (offset + sizeof value > bytes.size())
            throw std::runtime_error("truncated ELF file " + path);
        std::memcpy(&value, bytes.data() + offset, sizeof value);
    };
    Elf64_Ehdr header{};
    at(0, header);
    std::vector<std::string> needed;
    // Visits every section header looking for SHT_DYNAMIC. That section's sh_link is the index of
    // the string section that DT_NEEDED entries point into.
    for (int i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section{};
        at(header.e_shoff + std::size_t(i) * header.e_shentsize, section);
        if (section.sh_type != SHT_DYNAMIC)
            continue;
        Elf64_Shdr strings{};
        at(header.e_shoff + std::size_t(section.sh_link) * header.e_shentsize, strings);
        // Steps through fixed-size Elf64_Dyn entries. For DT_NEEDED, d_val is an offset into that
        // string section.
        for (std::size_t o = 0; o + sizeof(Elf64_Dyn) <= section.sh_size; o += sizeof(Elf64_Dyn)) {
            Elf64_Dyn entry{};
            at(section.sh_offset + o, entry);
            if (entry.d_tag == DT_NEEDED)
                needed.emplace_back(bytes.c_str() + strings.sh_offset + entry.d_un.d_val);
        }
    }
    return needed;
}

// The path of the loaded library whose path ends in `suffix`, or empty.
std::string LoadedLibraryPath(const std::string& suffix) {
    // Carries the suffix in and the match out through dl_iterate_phdr's void* argument, because
    // the callback is a captureless lambda converted to a function pointer.
    struct Search {
        const std::string& suffix;
        std::string found;
    } search{suffix, {}};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& s = *static_cast<Search*>(data);
            // A null name is treated as empty, which never matches a nonempty suffix.
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.size() >= s.suffix.size() &&
                name.compare(name.size() - s.suffix.size(), s.suffix.size(), s.suffix) == 0)
                s.found = name;
            // A nonzero return stops dl_iterate_phdr at the first match.
            return s.found.empty() ? 0 : 1;
        },
        &search);
    return search.found;
}

} // namespace

// A program that reads no XML does not map the XML library (nor the ICU it brings):
// the platform loads it when the first document is made.
TEST(XmlDom, ThePlatformLibraryLoadsTheXmlLibraryOnlyForADocument) {
    // The leading slash makes only a file named exactly libkvplatform.so match, not a longer name
    // with the same ending.
    const std::string platform = LoadedLibraryPath("/libkvplatform.so");
    ASSERT_FALSE(platform.empty());
    const std::vector<std::string> needed = NeededLibraries(platform);
    ASSERT_FALSE(needed.empty()) << platform;
    for (const std::string& name : needed) {
        // rfind(prefix, 0) is 0 only when the name starts with the prefix, so any needed name
        // beginning with libxml2 or libicu fails the test.
        EXPECT_NE(0u, name.rfind("libxml2", 0)) << platform << " needs " << name;
        EXPECT_NE(0u, name.rfind("libicu", 0)) << platform << " needs " << name;
    }
    // The document still loads and parses, so XML support is reached without being a link-time
    // dependency.
    TXmlDocument doc;
    ASSERT_TRUE(doc.LoadXML("<a>1</a>"));
    EXPECT_EQ("1", doc.DocumentElement().Text());
}
