#include "platform/rtl/XmlDom.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/XmlDeclaration.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <dlfcn.h>
#include <mutex>
#include <string>

namespace kv {

namespace {

// libxml2, and the ICU and compression libraries it brings, are mapped on the first
// document a process makes, not at the start of every program that links the
// platform: its entry points are looked up once, then.
#define KV_XML_FUNCTIONS(F)                                                                        \
    F(xmlInitParser)                                                                               \
    F(xmlNewParserCtxt)                                                                            \
    F(xmlFreeParserCtxt)                                                                           \
    F(xmlCtxtReadMemory)                                                                           \
    F(xmlCtxtGetLastError)                                                                         \
    F(xmlStopParser)                                                                               \
    F(xmlNewDoc)                                                                                   \
    F(xmlFreeDoc)                                                                                  \
    F(xmlDocGetRootElement)                                                                        \
    F(xmlDocSetRootElement)                                                                        \
    F(xmlNewDocNode)                                                                               \
    F(xmlNewChild)                                                                                 \
    F(xmlFreeNode)                                                                                 \
    F(xmlNodeGetContent)                                                                           \
    F(xmlNodeSetContent)                                                                           \
    F(xmlEncodeSpecialChars)                                                                       \
    F(xmlGetProp)                                                                                  \
    F(xmlHasProp)                                                                                  \
    F(xmlSetProp)                                                                                  \
    F(xmlValidateName)                                                                             \
    F(xmlStrcmp)                                                                                   \
    F(xmlStrEqual)                                                                                 \
    F(xmlXPathNewContext)                                                                          \
    F(xmlXPathFreeContext)                                                                         \
    F(xmlXPathEvalExpression)                                                                      \
    F(xmlXPathFreeObject)                                                                          \
    F(xmlBufferCreate)                                                                             \
    F(xmlBufferContent)                                                                            \
    F(xmlBufferLength)                                                                             \
    F(xmlBufferFree)                                                                               \
    F(xmlSaveToBuffer)                                                                             \
    F(xmlSaveDoc)                                                                                  \
    F(xmlSaveClose)

struct TXmlLibrary {
#define KV_XML_POINTER(name) decltype(&::name) name = nullptr;
    KV_XML_FUNCTIONS(KV_XML_POINTER)
#undef KV_XML_POINTER
    // The library's deallocator is a variable it sets, read at each call.
    xmlFreeFunc* xmlFree = nullptr;
};

// The symbol's address in the library, or null.
template <class T> void Resolve(void* handle, const char* name, T& to) {
    to = reinterpret_cast<T>(::dlsym(handle, name));
}

TXmlLibrary LoadXmlLibrary() {
    // Kept for the life of the process: its documents may outlive any one user.
    void* handle = ::dlopen(KV_LIBXML2_SONAME, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        throw EXmlError(std::string("The XML library cannot be loaded: ") +
                        (why ? why : KV_LIBXML2_SONAME));
    }
    TXmlLibrary lib;
    std::string missing;
#define KV_XML_RESOLVE(name)                                                                       \
    Resolve(handle, #name, lib.name);                                                              \
    if (!lib.name)                                                                                 \
        missing += " " #name;
    KV_XML_FUNCTIONS(KV_XML_RESOLVE)
    KV_XML_RESOLVE(xmlFree)
#undef KV_XML_RESOLVE
    if (!missing.empty())
        throw EXmlError("The XML library lacks" + missing);
    lib.xmlInitParser();
    return lib;
}

// The library, loaded on the first call; a failed load is tried again on the next.
const TXmlLibrary& Xml() {
    static const TXmlLibrary lib = LoadXmlLibrary();
    return lib;
}

} // namespace

struct TXmlNode::Impl {
    explicit Impl(int cp) : codePage(cp == 0 ? SystemCodePage() : cp) {}
    ~Impl() { Free(); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void Free() {
        xpath.reset();
        if (doc)
            Xml().xmlFreeDoc(doc);
        doc = nullptr;
    }

    struct XPathContextFree {
        void operator()(xmlXPathContextPtr ctx) const { Xml().xmlXPathFreeContext(ctx); }
    };

    int codePage;
    xmlDocPtr doc = nullptr;
    // One evaluation context for the document's queries, made on the first: a new
    // one registers every XPath function again. The lock keeps queries from two
    // threads off it at once.
    std::unique_ptr<xmlXPathContext, XPathContextFree> xpath;
    std::mutex xpathLock;
    AnsiString declaredVersion;
    AnsiString declaredEncoding;
    bool declared = false;
    int errorCode = 0;
    AnsiString errorReason;
};

namespace {

using Impl = TXmlNode::Impl;

const xmlChar* X(const std::string& utf8) {
    return reinterpret_cast<const xmlChar*>(utf8.c_str());
}

std::string Utf8(const Impl& impl, const AnsiString& text) {
    return AnsiToUtf8(text, impl.codePage);
}

AnsiString FromUtf8(const Impl& impl, const xmlChar* text) {
    if (!text)
        return AnsiString();
    return Utf8ToAnsi(reinterpret_cast<const char*>(text), impl.codePage);
}

// Frees what libxml2 hands out for the guard's lifetime.
struct XmlString {
    xmlChar* p;
    ~XmlString() { (*Xml().xmlFree)(p); }
};

// The code page a declared encoding is read with (0: the document's own).
int CodePageOfEncoding(const AnsiString& encoding) {
    const AnsiString e = UpperCase(encoding);
    if (e == "GB2312" || e == "GBK" || e == "GB18030" || e == "CP936")
        return 936;
    if (e == "BIG5" || e == "CP950")
        return 950;
    if (e == "UTF-8" || e == "UTF8")
        return 65001;
    return 0;
}

// Documents carry no document type declaration: entities are declared only there,
// and each reference to one would be expanded again on every read of a text. The
// parser is stopped at the declaration, before its entities are read.
constexpr const char* kDocumentTypeRefused = "A document type declaration is not accepted";

struct TDocumentTypeGuard {
    bool seen = false;
};

void RefuseDocumentType(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
    static_cast<TDocumentTypeGuard*>(ctxt->_private)->seen = true;
    Xml().xmlStopParser(ctxt);
}

// The encoding a declaration names for text in a code page: the declared one when
// it is read as that code page (GB2312 stays GB2312 in 936), else the code page's
// own name.
AnsiString EncodingOfCodePage(const AnsiString& declared, int codePage) {
    const int declaredCp = CodePageOfEncoding(declared);
    if (declaredCp == codePage || (declaredCp == 0 && !declared.empty()))
        return declared;
    switch (codePage) {
    case 936:
        return "GBK";
    case 950:
        return "BIG5";
    case 65001:
        return "UTF-8";
    case 437:
        return "IBM437";
    default:
        return "windows-" + std::to_string(codePage);
    }
}

// XPath errors are reported by the exception, not printed.
void IgnoreXPathError(void*, xmlErrorPtr) {}

// The document's evaluation context, set on `node` as a new one would be.
xmlXPathContext& XPathContext(Impl& impl, xmlNodePtr node) {
    if (!impl.xpath) {
        impl.xpath.reset(Xml().xmlXPathNewContext(impl.doc));
        if (!impl.xpath)
            throw EXmlError("No XPath context");
        impl.xpath->error = IgnoreXPathError;
    }
    xmlXPathContext& ctx = *impl.xpath;
    ctx.node = node;
    ctx.contextSize = -1;
    ctx.proximityPosition = -1;
    return ctx;
}

void CheckName(const std::string& utf8) {
    if (Xml().xmlValidateName(X(utf8), 0) != 0)
        throw EXmlError("'" + utf8 + "' is not a valid XML name");
}

} // namespace

// ---- Nodes ---------------------------------------------------------------------------------

namespace {
xmlNodePtr N(void* p) {
    return static_cast<xmlNodePtr>(p);
}

// Calls visit(element) for every element from `first` on, in document order, not
// leaving `top`. Walked without recursion, so a deep document cannot exhaust the
// stack; only elements are entered: text, comments, instructions and entity
// references have no elements below them for XPath.
template <class Visit> void EachElement(xmlNodePtr top, xmlNodePtr first, Visit&& visit) {
    xmlNodePtr n = first;
    while (n) {
        const bool element = n->type == XML_ELEMENT_NODE;
        if (element)
            visit(n);
        if (element && n->children) {
            n = n->children;
            continue;
        }
        while (n != top && !n->next)
            n = n->parent;
        n = n == top ? nullptr : n->next;
    }
}
} // namespace

AnsiString TXmlNode::NodeName() const {
    return node_ ? FromUtf8(*doc_, N(node_)->name) : AnsiString();
}

bool TXmlNode::IsElement() const {
    return node_ && N(node_)->type == XML_ELEMENT_NODE;
}

AnsiString TXmlNode::Text() const {
    if (!node_)
        return AnsiString();
    const XmlString s{Xml().xmlNodeGetContent(N(node_))};
    return FromUtf8(*doc_, s.p);
}

void TXmlNode::SetText(const AnsiString& text) {
    if (!node_)
        return;
    const std::string utf8 = Utf8(*doc_, text);
    const XmlString escaped{Xml().xmlEncodeSpecialChars(doc_->doc, X(utf8))};
    Xml().xmlNodeSetContent(N(node_), escaped.p);
}

AnsiString TXmlNode::Attribute(const AnsiString& name) const {
    if (!IsElement())
        return AnsiString();
    const XmlString s{Xml().xmlGetProp(N(node_), X(Utf8(*doc_, name)))};
    return FromUtf8(*doc_, s.p);
}

bool TXmlNode::HasAttribute(const AnsiString& name) const {
    return IsElement() && Xml().xmlHasProp(N(node_), X(Utf8(*doc_, name))) != nullptr;
}

void TXmlNode::SetAttribute(const AnsiString& name, const AnsiString& value) {
    if (!IsElement())
        return;
    const std::string n = Utf8(*doc_, name);
    CheckName(n);
    Xml().xmlSetProp(N(node_), X(n), X(Utf8(*doc_, value)));
}

std::vector<TXmlNode> TXmlNode::Attributes() const {
    std::vector<TXmlNode> out;
    if (!IsElement())
        return out;
    for (xmlAttrPtr a = N(node_)->properties; a; a = a->next)
        out.push_back(TXmlNode(doc_, a));
    return out;
}

AnsiString TXmlNode::NamespaceURI() const {
    if (!node_)
        return AnsiString();
    const xmlNodePtr n = N(node_);
    const bool named = n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE;
    return named && n->ns ? FromUtf8(*doc_, n->ns->href) : AnsiString();
}

std::vector<TXmlNode> TXmlNode::ElementsInTree() const {
    std::vector<TXmlNode> out;
    if (!IsElement())
        return out;
    EachElement(N(node_), N(node_), [&](xmlNodePtr n) { out.push_back(TXmlNode(doc_, n)); });
    return out;
}

std::vector<TXmlNode> TXmlNode::ChildElements() const {
    std::vector<TXmlNode> out;
    if (!node_)
        return out;
    for (xmlNodePtr c = N(node_)->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            out.push_back(TXmlNode(doc_, c));
    return out;
}

TXmlNode TXmlNode::ChildElement(const AnsiString& name) const {
    if (!node_)
        return {};
    const std::string n = Utf8(*doc_, name);
    for (xmlNodePtr c = N(node_)->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && Xml().xmlStrcmp(c->name, X(n)) == 0)
            return TXmlNode(doc_, c);
    return {};
}

TXmlNode TXmlNode::AppendElement(const AnsiString& name) {
    if (!IsElement())
        return {};
    const std::string n = Utf8(*doc_, name);
    CheckName(n);
    return TXmlNode(doc_, Xml().xmlNewChild(N(node_), nullptr, X(n), nullptr));
}

namespace {

// The name of "//name" with a plain name (letters, digits, '_'), else empty.
std::string_view DescendantName(std::string_view expression) {
    if (expression.size() < 3 || expression.substr(0, 2) != "//")
        return {};
    const std::string_view name = expression.substr(2);
    const auto plain = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_';
    };
    if (name.front() >= '0' && name.front() <= '9')
        return {};
    return std::all_of(name.begin(), name.end(), plain) ? name : std::string_view();
}

// What XPath selects with "//name": every element of the document with that name
// and no namespace, in document order.
std::vector<xmlNodePtr> ElementsNamed(xmlDocPtr doc, const std::string& name) {
    std::vector<xmlNodePtr> found;
    EachElement(reinterpret_cast<xmlNodePtr>(doc), doc->children, [&](xmlNodePtr n) {
        if (!n->ns && Xml().xmlStrEqual(n->name, X(name)))
            found.push_back(n);
    });
    return found;
}

} // namespace

std::vector<TXmlNode> TXmlNode::SelectNodes(const AnsiString& xpath) const {
    std::vector<TXmlNode> out;
    if (!node_)
        return out;
    const std::string expression = Utf8(*doc_, xpath);
    // The language packages ask for a component by "//name", hundreds of times per
    // form: a walk of the tree answers that without compiling the expression.
    if (const std::string_view name = DescendantName(expression); !name.empty()) {
        for (xmlNodePtr node : ElementsNamed(N(node_)->doc, std::string(name)))
            out.push_back(TXmlNode(doc_, node));
        return out;
    }
    xmlXPathObjectPtr result = nullptr;
    {
        const std::lock_guard lock(doc_->xpathLock);
        result = Xml().xmlXPathEvalExpression(X(expression), &XPathContext(*doc_, N(node_)));
    }
    if (!result)
        throw EXmlError("Invalid XPath expression: " + xpath);
    if (result->type == XPATH_NODESET && result->nodesetval)
        for (int i = 0; i < result->nodesetval->nodeNr; ++i)
            out.push_back(TXmlNode(doc_, result->nodesetval->nodeTab[i]));
    Xml().xmlXPathFreeObject(result);
    return out;
}

TXmlNode TXmlNode::SelectSingleNode(const AnsiString& xpath) const {
    std::vector<TXmlNode> nodes = SelectNodes(xpath);
    return nodes.empty() ? TXmlNode() : nodes.front();
}

// ---- Documents -----------------------------------------------------------------------------

TXmlDocument::TXmlDocument(int codePage) : impl_(std::make_shared<Impl>(codePage)) {
    Xml();
}

TXmlDocument::~TXmlDocument() = default;

int TXmlDocument::CodePage() const {
    return impl_->codePage;
}

bool TXmlDocument::LoadXML(const AnsiString& text) {
    Impl& d = *impl_;
    d.Free();
    d.errorCode = 0;
    d.errorReason.clear();
    const TXmlDeclaration decl = ReadXmlDeclaration(text);
    d.declared = decl.present;
    d.declaredVersion = decl.version;
    d.declaredEncoding = decl.encoding;
    const int declaredCp = CodePageOfEncoding(decl.encoding);
    const std::string utf8 = declaredCp == 65001
                                 ? std::string(text)
                                 : AnsiToUtf8(text, declaredCp ? declaredCp : d.codePage);

    xmlParserCtxtPtr ctxt = Xml().xmlNewParserCtxt();
    if (!ctxt)
        throw EXmlError("No XML parser");
    TDocumentTypeGuard doctype;
    ctxt->_private = &doctype;
    ctxt->sax->internalSubset = RefuseDocumentType;
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                        XML_PARSE_NOCDATA | XML_PARSE_NOBLANKS;
    d.doc = Xml().xmlCtxtReadMemory(ctxt, utf8.data(), static_cast<int>(utf8.size()), nullptr,
                                    "UTF-8", options);
    if (doctype.seen || (d.doc && (d.doc->intSubset || d.doc->extSubset))) {
        d.errorCode = XML_ERR_DOCTYPE_NOT_FINISHED;
        d.errorReason = kDocumentTypeRefused;
        d.Free();
    } else if (!d.doc || !Xml().xmlDocGetRootElement(d.doc)) {
        const xmlError* e = Xml().xmlCtxtGetLastError(ctxt);
        d.errorCode = e && e->code ? e->code : XML_ERR_DOCUMENT_EMPTY;
        d.errorReason = e && e->message ? Trim(e->message) : AnsiString("Document is empty");
        if (e && e->line > 0)
            d.errorReason += " (line " + std::to_string(e->line) + ")";
        d.Free();
    }
    Xml().xmlFreeParserCtxt(ctxt);
    return d.doc != nullptr;
}

bool TXmlDocument::Load(const AnsiString& fileName) {
    AnsiString text;
    if (!ReadFileBytes(fileName, text)) {
        Impl& d = *impl_;
        d.Free();
        d.errorCode = XML_IO_LOAD_ERROR;
        d.errorReason = "Cannot read the file " + fileName;
        return false;
    }
    if (LoadXML(text))
        return true;
    impl_->errorReason = fileName + ": " + impl_->errorReason;
    return false;
}

int TXmlDocument::ParseErrorCode() const {
    return impl_->errorCode;
}

const AnsiString& TXmlDocument::ParseErrorReason() const {
    return impl_->errorReason;
}

TXmlNode TXmlDocument::DocumentElement() const {
    if (!impl_->doc)
        return {};
    xmlNodePtr root = Xml().xmlDocGetRootElement(impl_->doc);
    return root ? TXmlNode(impl_, root) : TXmlNode();
}

TXmlNode TXmlDocument::CreateDocumentElement(const AnsiString& name) {
    Impl& d = *impl_;
    const std::string n = Utf8(d, name);
    CheckName(n);
    if (!d.doc)
        d.doc = Xml().xmlNewDoc(X("1.0"));
    xmlNodePtr root = Xml().xmlNewDocNode(d.doc, nullptr, X(n), nullptr);
    if (xmlNodePtr old = Xml().xmlDocSetRootElement(d.doc, root))
        Xml().xmlFreeNode(old);
    return TXmlNode(impl_, root);
}

AnsiString TXmlDocument::XML() const {
    const Impl& d = *impl_;
    if (!d.doc)
        return AnsiString();
    xmlBufferPtr buffer = Xml().xmlBufferCreate();
    xmlSaveCtxtPtr save = Xml().xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
    Xml().xmlSaveDoc(save, d.doc);
    Xml().xmlSaveClose(save);
    std::string body(reinterpret_cast<const char*>(Xml().xmlBufferContent(buffer)),
                     static_cast<std::size_t>(Xml().xmlBufferLength(buffer)));
    Xml().xmlBufferFree(buffer);
    AnsiString text = Utf8ToAnsi(body, d.codePage);
    if (d.declared) {
        AnsiString decl = "<?xml version=\"" + d.declaredVersion + "\"";
        if (!d.declaredEncoding.empty())
            decl += " encoding=\"" + EncodingOfCodePage(d.declaredEncoding, d.codePage) + "\"";
        text = decl + "?>\r\n" + text;
    }
    return text;
}

} // namespace kv
