/*
 * Parses XML answers into a DOM and reads one node's text from them; each GetXMLValue call builds
 * its own document through LoadXMLDoc, which replaces Doc's previous contents.
 */
#include "services/LibXml.h"

#include "platform/rtl/SysUtils.h"

using namespace kv;

namespace vorx {

void CreateXMLDoc(std::unique_ptr<TXmlDocument>& Doc) {
    Doc = std::make_unique<TXmlDocument>();
}

void LoadXMLDoc(const AnsiString& XML, std::unique_ptr<TXmlDocument>& Doc) {
    CreateXMLDoc(Doc);
    Doc->LoadXML(XML);
}

void GetXMLValue(const AnsiString& XML, const AnsiString& Path, const AnsiString& Attr,
                 const AnsiString& Default, AnsiString& Value) {
    try {
        std::unique_ptr<TXmlDocument> doc;
        LoadXMLDoc(XML, doc);
        // A blank or all-space Attr selects the element itself; Path "a/b" with Attr "x" gives
        // "a/b/@x".
        const AnsiString path = Trim(Attr).empty() ? Path : Path + "/@" + Attr;
        const TXmlNode node = doc->DocumentElement().SelectSingleNode(path);
        Value = node.IsNull() ? Default : node.Text();
    } catch (const Exception&) {
        Value = Default;
    }
}

} // namespace vorx
