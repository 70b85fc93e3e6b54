// The XML reader (TXmlDocument: user settings, language packages, the answers that
// carry XML) under arbitrary text.
//
// Input: one byte choosing the document's code page (936, 950, 65001, 437), then
// the text.
//
// Oracle, for any input:
//   - LoadXML never raises; a refused text leaves an empty document with a reason;
//   - the heap held while parsing and reading stays within kBytesPerInputByte per
//     input byte beyond a fixed allowance (the parser's and the converters' own,
//     in the sanitizer builds), and every text read back (the document's
//     whole text, each element's attributes) is at most a few bytes per input byte:
//     no declaration in the text can make a read expand it;
//   - a document that loads writes itself (XML) as a text that loads again, in the
//     same code page, and writes the same text again: the declaration it writes
//     names the encoding of the bytes it writes;
//   - what the pull reader (TXmlPullReader) reads, which the document reads without
//     the XML library, the XML library reads alike: writing the document out makes
//     it with the library, and then every element read before (in document order,
//     up to kElementsRead) has the same name, attributes, values and text, and
//     the paths of child steps the document answers without the library select
//     the same elements.
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/XmlDom.h"

#include <array>
#include <string_view>
#include <utility>
#include <vector>

using namespace kv;

namespace {

// A text read back holds at most this many bytes per input byte (a character
// reference of a few bytes gives at most four bytes of UTF-8, and fewer in a
// double-byte code page), plus a little.
constexpr std::size_t kTextBytesPerInputByte = 4;

// What one load may take whatever its size: a conversion between code pages
// opens its converter (about 90 KB for the double-byte ones) for each text.
constexpr std::size_t kFixedHeap = 256 * 1024;

// The elements visited per input, so that a document of many elements is read in
// time proportional to its size.
constexpr std::size_t kElementsRead = 2000;

void CheckTextSize(const AnsiString& text, std::size_t inputSize, const char* what) {
    kvfuzz::Check(text.size() <= kTextBytesPerInputByte * inputSize + 64, what,
                  std::to_string(text.size()) + " bytes read from " + std::to_string(inputSize) +
                      " bytes of input");
}

void ReadEverything(const TXmlDocument& doc, std::size_t inputSize) {
    const TXmlNode root = doc.DocumentElement();
    CheckTextSize(root.Text(), inputSize, "the document's text expands");
    std::size_t visited = 0;
    for (const TXmlNode& element : root.ElementsInTree()) {
        if (++visited > kElementsRead)
            break;
        for (const TXmlNode& a : element.Attributes())
            CheckTextSize(a.Text(), inputSize, "an attribute expands");
    }
}

// An element as read: its name, its attributes (name, value) and its text.
struct TElementRead {
    AnsiString name;
    std::vector<std::pair<AnsiString, AnsiString>> attributes;
    AnsiString text;
    bool operator==(const TElementRead&) const = default;
};

std::vector<TElementRead> ReadElements(const std::vector<TXmlNode>& elements) {
    std::vector<TElementRead> read;
    for (const TXmlNode& element : elements) {
        if (read.size() == kElementsRead)
            break;
        TElementRead& e = read.emplace_back();
        e.name = element.NodeName();
        for (const TXmlNode& a : element.Attributes())
            e.attributes.emplace_back(a.NodeName(), a.Text());
        e.text = element.Text();
    }
    return read;
}

// Reads every element, then makes the document with the XML library (writing it
// out does) and reads them again, through the same nodes and from the new root.
// Paths of child steps, some with a predicate on a child's text.
constexpr const char* kChildPaths[] = {"*",         "*/*",          "a",         "b/*", "*[a='x']",
                                       "*/*[b='']", "*[_=\"x y\"]", "a/*[e='1']"};

std::vector<std::vector<TElementRead>> SelectChildPaths(const TXmlNode& root) {
    std::vector<std::vector<TElementRead>> selected;
    for (const char* path : kChildPaths)
        selected.push_back(ReadElements(root.SelectNodes(path)));
    return selected;
}

void CheckReadAlike(const TXmlDocument& doc, std::string_view input) {
    const std::vector<TXmlNode> elements = doc.DocumentElement().ElementsInTree();
    const std::vector<TElementRead> before = ReadElements(elements);
    const auto selectedBefore = SelectChildPaths(doc.DocumentElement());
    try {
        (void)doc.XML();
    } catch (const Exception& e) {
        kvfuzz::Check(false, "the XML library does not read what the pull reader read",
                      e.Message() + " in " + kvfuzz::Escaped(input));
    }
    kvfuzz::Check(ReadElements(elements) == before, "the nodes read otherwise with the XML library",
                  kvfuzz::Escaped(input));
    kvfuzz::Check(ReadElements(doc.DocumentElement().ElementsInTree()) == before,
                  "the XML library reads the document otherwise", kvfuzz::Escaped(input));
    kvfuzz::Check(SelectChildPaths(doc.DocumentElement()) == selectedBefore,
                  "the XML library selects otherwise", kvfuzz::Escaped(input));
}

void CheckWrittenBack(const TXmlDocument& doc, std::string_view input) {
    const AnsiString written = doc.XML();
    TXmlDocument again(doc.CodePage());
    kvfuzz::Check(again.LoadXML(written), "the written document does not load",
                  again.ParseErrorReason() + " in " + kvfuzz::Escaped(written) + " from " +
                      kvfuzz::Escaped(input));
    kvfuzz::Check(again.XML() == written, "the written document reads otherwise",
                  kvfuzz::Escaped(written) + " then " + kvfuzz::Escaped(again.XML()));
}

} // namespace

namespace {
// The heap the parser takes for the smallest document: its context, buffers and
// name dictionary, whatever the input.
std::size_t parserBase = 0;
} // namespace

void kvfuzz::Init() {
    // The code pages' conversion tables are made once per process: made here, they
    // are no input's heap.
    for (const int cp : {936, 950, 65001, 437})
        for (const char* encoding : {"GB2312", "BIG5", "UTF-8", "X"}) {
            TXmlDocument doc(cp);
            doc.LoadXML(AnsiString("<?xml version=\"1.0\" encoding=\"") + encoding +
                        "\"?><r a=\"\xA4\xA4\">\xD6\xD0</r>");
            (void)doc.DocumentElement().Text();
            (void)doc.XML();
        }
    const kvfuzz::TMemoryMeter meter;
    {
        TXmlDocument doc(936);
        doc.LoadXML("<r a=\"1\"/>");
        (void)doc.DocumentElement().Text();
        (void)doc.XML();
    }
    parserBase = meter.Peak();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kvfuzz::TInput in(data, size);
    static const int pages[] = {936, 950, 65001, 437};
    const int cp = pages[in.Below(4)];
    const AnsiString text(in.Rest());
    const kvfuzz::TMemoryMeter meter;
    {
        TXmlDocument doc(cp);
        if (doc.LoadXML(text)) {
            kvfuzz::Check(!doc.DocumentElement().IsNull(), "a loaded document has no element");
            ReadEverything(doc, size);
            CheckReadAlike(doc, text);
            CheckWrittenBack(doc, text);
        } else {
            kvfuzz::Check(doc.ParseErrorCode() != 0 && !doc.ParseErrorReason().empty(),
                          "a refused text gives no reason", kvfuzz::Escaped(text));
            kvfuzz::Check(doc.DocumentElement().IsNull(), "a refused text leaves a document");
        }
        const std::size_t allowed = kvfuzz::kBytesPerInputByte * size + kFixedHeap + 2 * parserBase;
        kvfuzz::Check(!kvfuzz::TMemoryMeter::Active() || meter.Peak() <= allowed,
                      "the XML reader's heap",
                      std::to_string(meter.Peak()) + " bytes for " + std::to_string(size) +
                          " bytes of input");
    }
    return 0;
}

std::vector<std::string> kvfuzz::Seeds() {
    // Index of the code page, then the text (written in that code page).
    const std::pair<int, const char*> texts[] = {
        {0, "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<!--\xE7\x94\xA8\xE6\x88\xB7-->\r\n"
            "<MT_User CompanyID=\"C1\" ProgID=\"VORX52\"><Components>"
            "<Component ID=\"edTI001\"><Required>-1</Required><Caption>\xE5\x8D\x95\xE5\x8F\xB7"
            "</Caption></Component></Components></MT_User>"},
        {1, "<?xml version=\"1.0\" encoding=\"BIG5\"?><TfrmDouble Caption=\"\xE9\x80\x80\xE8\xB2"
            "\xA8\"><lblTI001 Caption=\"\xE5\x96\xAE\xE8\x99\x9F\" Msg=\"a&amp;b&#x4E2D;\"/>"
            "<gdLines><Columns_0 Title.Caption=\"x\"/></gdLines></TfrmDouble>"},
        {2, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r xmlns:k=\"urn:k\"><k:a k:b=\"1\"/>"
            "<![CDATA[<x>]]><?pi data?><e/></r>"},
        {3, "<NumberFieldsSetting><QuantityFieldAutoZero>True</QuantityFieldAutoZero>"
            "</NumberFieldsSetting>"},
        {0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"\xE4\xB8\xAD\">\xE4\xB8\xAD</r>"},
        {1, "<?xml version=\"1.0\" encoding=\"GB2312\"?><r>\xE4\xB8\xAD</r>"},
        {0, "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]><r>&b;</r>"},
        {2, "<!DOCTYPE r SYSTEM \"file:///etc/passwd\"><r/>"},
        {2,
         "<?xml version='1.0' encoding='UTF-8' standalone='yes' ?>\n<!-- c -->\n<r a=' x\ty\r\nz '"
         " b=\"&lt;&#x4E2D;&#20013;&quot;\">\n  <e>\xE4\xB8\xAD &amp; </e><e/>\t<f>  </f>"
         "<g><!--c--></g><h><i>1</i> <i>2</i>\n</h>\n</r>\n<!-- after -->\n"},
        {2, "<r><a>x<!--c-->y</a><b> \r\nz</b><c>x<d/></c></r>"},
    };
    std::vector<std::string> seeds;
    for (const auto& [index, utf8] : texts) {
        const int cp = (std::array{936, 950, 65001, 437})[static_cast<std::size_t>(index)];
        // A declared encoding decides the bytes; without one the document's code page does.
        const std::string_view t(utf8);
        const bool declaredUtf8 = t.find("encoding=\"UTF-8\"") != std::string_view::npos;
        const bool declaredGb = t.find("encoding=\"GB2312\"") != std::string_view::npos;
        const bool declaredBig5 = t.find("encoding=\"BIG5\"") != std::string_view::npos;
        const int bytesCp = declaredUtf8 ? 65001 : declaredGb ? 936 : declaredBig5 ? 950 : cp;
        seeds.push_back(std::string(1, static_cast<char>(index)) +
                        (bytesCp == 65001 ? std::string(utf8) : Utf8ToAnsi(utf8, bytesCp)));
    }
    return seeds;
}
