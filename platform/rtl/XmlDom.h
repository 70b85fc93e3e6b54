#pragma once
// A DOM document: parse from text, select nodes with XPath 1.0, read and write
// elements, attributes and texts, create and append elements, serialise.
//
// Texts in and out are code-page bytes (AnsiString) of the document's code page:
// the system code page unless given. A text's declared encoding decides how it is
// read: "GB2312", "GBK" and "GB18030" as code page 936 (so GBK-only characters are
// kept), "BIG5" as 950, "UTF-8" as it is; any other or none as the document's
// code page. A text in the plain form the program's own files take (TXmlPullReader)
// is read without the XML library, which is loaded only when a document needs it:
// another text, an element's text, an XPath expression other than "//name", a
// change, or writing it out. Parsing never validates, loads no DTD, resolves no external entity
// and opens no network or file; a text with a document type declaration (where
// entities would be declared) is refused.
//
// Nodes are handles that keep their document alive; a null handle (IsNull) is
// what a missing node gives, and reading it gives '' or null handles again.
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Types.h"

#include <memory>
#include <vector>

namespace kv {

// An XPath expression that does not compile, or a name that is no XML name.
KV_EXCEPTION_CLASS(EXmlError, Exception);

class TXmlDocument;

class TXmlNode {
public:
    TXmlNode() = default;

    bool IsNull() const { return node_ == nullptr; }
    explicit operator bool() const { return node_ != nullptr; }
    // Element, attribute or text name ('' for a null node).
    AnsiString NodeName() const;
    bool IsElement() const;
    // The text of the node and all below it (an attribute's value).
    AnsiString Text() const;
    // Replaces the node's children with one text (an attribute's value).
    void SetText(const AnsiString& text);

    AnsiString Attribute(const AnsiString& name) const;
    bool HasAttribute(const AnsiString& name) const;
    void SetAttribute(const AnsiString& name, const AnsiString& value);
    // The element's attribute nodes in document order (none for other nodes).
    std::vector<TXmlNode> Attributes() const;

    // The namespace URI of an element or attribute ('' for none).
    AnsiString NamespaceURI() const;
    // This element and every element below it, in document order (none for
    // other nodes).
    std::vector<TXmlNode> ElementsInTree() const;
    // Child elements, all or of one name, in document order.
    std::vector<TXmlNode> ChildElements() const;
    TXmlNode ChildElement(const AnsiString& name) const;
    // Appends a new child element and returns it.
    TXmlNode AppendElement(const AnsiString& name);

    // XPath 1.0 from this node: the first node selected, or all of them in
    // document order. An expression that does not compile raises EXmlError.
    TXmlNode SelectSingleNode(const AnsiString& xpath) const;
    std::vector<TXmlNode> SelectNodes(const AnsiString& xpath) const;

    friend bool operator==(const TXmlNode& a, const TXmlNode& b);

    // The document's state, shared by its nodes (XmlDom.cpp).
    struct Impl;

private:
    friend class TXmlDocument;
    TXmlNode(std::shared_ptr<Impl> doc, void* node, bool native = false)
        : doc_(std::move(doc)), node_(node), native_(native) {}
    // The node in the full document (made now for a document read without it).
    void* DomNode() const;
    std::shared_ptr<Impl> doc_;
    void* node_ = nullptr;
    // node_ is an element or attribute of the document as the pull reader read it.
    bool native_ = false;
};

class TXmlDocument {
public:
    // An empty document (no document element) of the code page (0: the system's).
    explicit TXmlDocument(int codePage = 0);
    ~TXmlDocument();
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    int CodePage() const;
    // Parses text; false when it is not well-formed: the document is then empty
    // and ParseError tells why. The previous content is dropped either way.
    bool LoadXML(const AnsiString& text);
    // Reads a file (a configured or a system path, as ResolvePath takes it) and
    // parses it as LoadXML does; a file that cannot be read fails the same way.
    bool Load(const AnsiString& fileName);
    // 0 after a successful parse; else the parser's error number, with its reason
    // and the line.
    int ParseErrorCode() const;
    const AnsiString& ParseErrorReason() const;

    // Null when the document is empty.
    TXmlNode DocumentElement() const;
    // Makes a new document element (replacing any).
    TXmlNode CreateDocumentElement(const AnsiString& name);
    // The document as text in its code page, with the declaration it was read with;
    // a declared encoding that names another code page is replaced by the name of
    // the document's own ("GBK", "BIG5", "UTF-8"), so that the text reads back.
    AnsiString XML() const;

private:
    std::shared_ptr<TXmlNode::Impl> impl_;
};

} // namespace kv
