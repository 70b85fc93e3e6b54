#include "platform/rtl/XmlDom.h"

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/XmlDeclaration.h"
#include "platform/rtl/XmlPullReader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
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

namespace {

// An element or attribute of a document as the pull reader read it. Texts are
// UTF-8, kept in the document's arena (TNativeTree::strings).
struct TNativeNode {
    std::uint32_t nameAt = 0;
    std::uint32_t nameSize = 0;
    std::uint32_t valueAt = 0; // an attribute's value, the text of an element
    std::uint32_t valueSize = 0;
    TNativeNode* parent = nullptr;
    TNativeNode* next = nullptr;       // the next sibling element, or attribute
    TNativeNode* firstChild = nullptr; // elements only
    TNativeNode* firstAttribute = nullptr;
    void* dom = nullptr; // the node of the full document, once it is made
    bool attribute = false;
};

struct TNativeTree {
    std::deque<TNativeNode> nodes; // in document order, each element before its attributes
    std::string strings;
    std::string source; // the UTF-8 text, for the full document

    bool Empty() const { return nodes.empty(); }
    TNativeNode* Root() { return nodes.empty() ? nullptr : &nodes.front(); }
    std::string_view Name(const TNativeNode& n) const {
        return std::string_view(strings).substr(n.nameAt, n.nameSize);
    }
    std::string_view Value(const TNativeNode& n) const {
        return std::string_view(strings).substr(n.valueAt, n.valueSize);
    }
    void Clear() {
        nodes.clear();
        strings.clear();
        strings.shrink_to_fit();
        source.clear();
        source.shrink_to_fit();
    }
};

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
        native.Clear();
        domMade.store(false, std::memory_order_release);
    }

    // Whether the nodes are read off the native tree: read so, and no full
    // document made of it yet.
    bool NativeOnly() const { return !native.Empty() && !domMade.load(std::memory_order_acquire); }

    // The full document: for one read natively, made now from its text, and its
    // native nodes matched to their counterparts.
    xmlDocPtr Dom();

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
    TNativeTree native;
    std::mutex domLock;
    std::atomic<bool> domMade{false};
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

namespace {

TNativeNode* NN(void* p) {
    return static_cast<TNativeNode*>(p);
}

// Calls visit(element) for every native element from `top` down, in document order.
template <class Visit> void EachNativeElement(TNativeNode* top, Visit&& visit) {
    TNativeNode* n = top;
    while (n) {
        visit(n);
        if (n->firstChild) {
            n = n->firstChild;
            continue;
        }
        while (n != top && !n->next)
            n = n->parent;
        n = n == top ? nullptr : n->next;
    }
}

AnsiString FromUtf8(const Impl& impl, std::string_view text) {
    return Utf8ToAnsi(text, impl.codePage);
}

// The XPath string value of a native element: the texts of the elements below.
std::string NativeText(const TNativeTree& tree, TNativeNode* element) {
    std::string text;
    EachNativeElement(element, [&](const TNativeNode* n) { text += tree.Value(*n); });
    return text;
}

} // namespace

bool operator==(const TXmlNode& a, const TXmlNode& b) {
    if (a.native_ == b.native_)
        return a.node_ == b.node_;
    return a.DomNode() == b.DomNode();
}

void* TXmlNode::DomNode() const {
    if (!native_ || !node_)
        return node_;
    doc_->Dom();
    return NN(node_)->dom;
}

AnsiString TXmlNode::NodeName() const {
    if (!node_)
        return AnsiString();
    if (native_)
        return FromUtf8(*doc_, doc_->native.Name(*NN(node_)));
    return FromUtf8(*doc_, N(node_)->name);
}

bool TXmlNode::IsElement() const {
    if (native_)
        return node_ && !NN(node_)->attribute;
    return node_ && N(node_)->type == XML_ELEMENT_NODE;
}

AnsiString TXmlNode::Text() const {
    if (!node_)
        return AnsiString();
    if (native_ && doc_->NativeOnly()) {
        if (NN(node_)->attribute)
            return FromUtf8(*doc_, doc_->native.Value(*NN(node_)));
        // The texts of the elements below: only those without child elements have one.
        return FromUtf8(*doc_, NativeText(doc_->native, NN(node_)));
    }
    const XmlString s{Xml().xmlNodeGetContent(N(DomNode()))};
    return FromUtf8(*doc_, s.p);
}

void TXmlNode::SetText(const AnsiString& text) {
    if (!node_)
        return;
    const std::string utf8 = Utf8(*doc_, text);
    const XmlString escaped{Xml().xmlEncodeSpecialChars(doc_->Dom(), X(utf8))};
    Xml().xmlNodeSetContent(N(DomNode()), escaped.p);
}

AnsiString TXmlNode::Attribute(const AnsiString& name) const {
    if (!IsElement())
        return AnsiString();
    if (native_ && doc_->NativeOnly()) {
        const std::string n = Utf8(*doc_, name);
        for (const TNativeNode* a = NN(node_)->firstAttribute; a; a = a->next)
            if (doc_->native.Name(*a) == n)
                return FromUtf8(*doc_, doc_->native.Value(*a));
        return AnsiString();
    }
    const XmlString s{Xml().xmlGetProp(N(DomNode()), X(Utf8(*doc_, name)))};
    return FromUtf8(*doc_, s.p);
}

bool TXmlNode::HasAttribute(const AnsiString& name) const {
    if (!IsElement())
        return false;
    if (native_ && doc_->NativeOnly()) {
        const std::string n = Utf8(*doc_, name);
        for (const TNativeNode* a = NN(node_)->firstAttribute; a; a = a->next)
            if (doc_->native.Name(*a) == n)
                return true;
        return false;
    }
    return Xml().xmlHasProp(N(DomNode()), X(Utf8(*doc_, name))) != nullptr;
}

void TXmlNode::SetAttribute(const AnsiString& name, const AnsiString& value) {
    if (!IsElement())
        return;
    const std::string n = Utf8(*doc_, name);
    CheckName(n);
    Xml().xmlSetProp(N(DomNode()), X(n), X(Utf8(*doc_, value)));
}

std::vector<TXmlNode> TXmlNode::Attributes() const {
    std::vector<TXmlNode> out;
    if (!IsElement())
        return out;
    if (native_ && doc_->NativeOnly()) {
        for (TNativeNode* a = NN(node_)->firstAttribute; a; a = a->next)
            out.push_back(TXmlNode(doc_, a, true));
        return out;
    }
    for (xmlAttrPtr a = N(DomNode())->properties; a; a = a->next)
        out.push_back(TXmlNode(doc_, a));
    return out;
}

AnsiString TXmlNode::NamespaceURI() const {
    if (!node_)
        return AnsiString();
    if (native_ && doc_->NativeOnly())
        return AnsiString(); // the pull reader reads no prefixed names
    const xmlNodePtr n = N(DomNode());
    const bool named = n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE;
    return named && n->ns ? FromUtf8(*doc_, n->ns->href) : AnsiString();
}

std::vector<TXmlNode> TXmlNode::ElementsInTree() const {
    std::vector<TXmlNode> out;
    if (!IsElement())
        return out;
    if (native_ && doc_->NativeOnly()) {
        EachNativeElement(NN(node_),
                          [&](TNativeNode* n) { out.push_back(TXmlNode(doc_, n, true)); });
        return out;
    }
    const xmlNodePtr top = N(DomNode());
    EachElement(top, top, [&](xmlNodePtr n) { out.push_back(TXmlNode(doc_, n)); });
    return out;
}

std::vector<TXmlNode> TXmlNode::ChildElements() const {
    std::vector<TXmlNode> out;
    if (!node_)
        return out;
    if (native_ && doc_->NativeOnly()) {
        if (!NN(node_)->attribute)
            for (TNativeNode* c = NN(node_)->firstChild; c; c = c->next)
                out.push_back(TXmlNode(doc_, c, true));
        return out;
    }
    for (xmlNodePtr c = N(DomNode())->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            out.push_back(TXmlNode(doc_, c));
    return out;
}

TXmlNode TXmlNode::ChildElement(const AnsiString& name) const {
    if (!node_)
        return {};
    const std::string n = Utf8(*doc_, name);
    if (native_ && doc_->NativeOnly()) {
        if (!NN(node_)->attribute)
            for (TNativeNode* c = NN(node_)->firstChild; c; c = c->next)
                if (doc_->native.Name(*c) == n)
                    return TXmlNode(doc_, c, true);
        return {};
    }
    for (xmlNodePtr c = N(DomNode())->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && Xml().xmlStrcmp(c->name, X(n)) == 0)
            return TXmlNode(doc_, c);
    return {};
}

TXmlNode TXmlNode::AppendElement(const AnsiString& name) {
    if (!IsElement())
        return {};
    const std::string n = Utf8(*doc_, name);
    CheckName(n);
    return TXmlNode(doc_, Xml().xmlNewChild(N(DomNode()), nullptr, X(n), nullptr));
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

// A path of child steps read off the native tree: "a/*/b", the last step with one
// predicate on a child element's text, "a/*[b='v']". Any other expression gives no
// steps, and goes to the XML library.
struct TChildPath;
bool HasChildWithText(const TNativeTree& tree, const TNativeNode& n, const TChildPath& path);

struct TChildPath {
    std::vector<std::string_view> steps; // a name, or "*"
    std::string_view childName;          // of the predicate; empty for none
    std::string_view childText;
};

bool IsPathName(std::string_view name) {
    if (name == "*")
        return true;
    const auto start = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    const auto rest = [&](char c) {
        return start(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
    };
    return !name.empty() && start(name.front()) && std::all_of(name.begin(), name.end(), rest);
}

TChildPath ReadChildPath(std::string_view expression) {
    TChildPath path;
    if (const auto open = expression.find('['); open != std::string_view::npos) {
        // [name='text'] or [name="text"] closing the expression
        const std::string_view predicate = expression.substr(open + 1);
        const auto equals = predicate.find('=');
        if (equals == std::string_view::npos || predicate.size() < equals + 4 ||
            predicate.back() != ']')
            return {};
        const char quote = predicate[equals + 1];
        const std::string_view text = predicate.substr(equals + 2, predicate.size() - equals - 4);
        if ((quote != '\'' && quote != '"') || predicate[predicate.size() - 2] != quote ||
            text.find(quote) != std::string_view::npos)
            return {};
        path.childName = predicate.substr(0, equals);
        path.childText = text;
        if (path.childName == "*" || !IsPathName(path.childName))
            return {};
        expression = expression.substr(0, open);
    }
    for (std::size_t start = 0;;) {
        const std::size_t slash = expression.find('/', start);
        const std::string_view step = expression.substr(start, slash - start);
        if (!IsPathName(step))
            return {};
        path.steps.push_back(step);
        if (slash == std::string_view::npos)
            return path;
        start = slash + 1;
    }
}

bool HasChildWithText(const TNativeTree& tree, const TNativeNode& n, const TChildPath& path) {
    for (TNativeNode* c = n.firstChild; c; c = c->next)
        if (tree.Name(*c) == path.childName && NativeText(tree, c) == path.childText)
            return true;
    return false;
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
        if (native_ && doc_->NativeOnly()) {
            EachNativeElement(doc_->native.Root(), [&](TNativeNode* n) {
                if (doc_->native.Name(*n) == name)
                    out.push_back(TXmlNode(doc_, n, true));
            });
            return out;
        }
        for (xmlNodePtr node : ElementsNamed(doc_->Dom(), std::string(name)))
            out.push_back(TXmlNode(doc_, node));
        return out;
    }
    if (native_ && doc_->NativeOnly() && !NN(node_)->attribute)
        if (const TChildPath path = ReadChildPath(expression); !path.steps.empty()) {
            std::vector<TNativeNode*> nodes{NN(node_)};
            for (const std::string_view step : path.steps) {
                std::vector<TNativeNode*> children;
                for (TNativeNode* n : nodes)
                    for (TNativeNode* c = n->firstChild; c; c = c->next)
                        if (step == "*" || doc_->native.Name(*c) == step)
                            children.push_back(c);
                nodes.swap(children);
            }
            for (TNativeNode* n : nodes)
                if (path.childName.empty() || HasChildWithText(doc_->native, *n, path))
                    out.push_back(TXmlNode(doc_, n, true));
            return out;
        }
    const xmlNodePtr context = N(DomNode());
    xmlXPathObjectPtr result = nullptr;
    {
        const std::lock_guard lock(doc_->xpathLock);
        result = Xml().xmlXPathEvalExpression(X(expression), &XPathContext(*doc_, context));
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

namespace {

// Parses UTF-8 text into impl.doc; false with the reason when it does not parse.
bool ParseDom(Impl& d, const std::string& utf8) {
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

std::uint32_t Store(std::string& strings, std::string_view text) {
    const auto at = static_cast<std::uint32_t>(strings.size());
    strings.append(text);
    return at;
}

// Reads the text with the pull reader into the native tree; false, with the tree
// empty, when the reader leaves it to the full parser.
bool ReadNative(TNativeTree& tree, std::string utf8) {
    // The arena's offsets are 32 bits; the text bounds what goes into it.
    if (utf8.size() > 0x3FFFFFFF)
        return false;
    tree.source = std::move(utf8);
    TXmlPullReader reader(tree.source);
    TNativeNode* open = nullptr;            // the element being read
    TNativeNode* last = nullptr;            // its last child element read
    std::vector<TNativeNode*> lastChildren; // `last` of each open element
    for (;;) {
        switch (reader.Next()) {
        case TXmlPullReader::TEvent::StartElement: {
            TNativeNode& e = tree.nodes.emplace_back();
            e.nameAt = Store(tree.strings, reader.Name());
            e.nameSize = static_cast<std::uint32_t>(reader.Name().size());
            e.parent = open;
            if (last)
                last->next = &e;
            else if (open)
                open->firstChild = &e;
            TNativeNode* previous = nullptr;
            for (const auto& attribute : reader.Attributes()) {
                TNativeNode& a = tree.nodes.emplace_back();
                a.attribute = true;
                a.parent = &e;
                a.nameAt = Store(tree.strings, attribute.name);
                a.nameSize = static_cast<std::uint32_t>(attribute.name.size());
                a.valueAt = Store(tree.strings, attribute.value);
                a.valueSize = static_cast<std::uint32_t>(attribute.value.size());
                (previous ? previous->next : e.firstAttribute) = &a;
                previous = &a;
            }
            lastChildren.push_back(&e);
            open = &e;
            last = nullptr;
            break;
        }
        case TXmlPullReader::TEvent::EndElement:
            last = lastChildren.back();
            lastChildren.pop_back();
            open = last->parent;
            last->valueAt = Store(tree.strings, reader.Text());
            last->valueSize = static_cast<std::uint32_t>(reader.Text().size());
            break;
        case TXmlPullReader::TEvent::End:
            return true;
        case TXmlPullReader::TEvent::Unsupported:
            tree.Clear();
            return false;
        }
    }
}

} // namespace

xmlDocPtr TXmlNode::Impl::Dom() {
    const std::lock_guard lock(domLock);
    if (doc || native.Empty())
        return doc;
    const std::string source = native.source;
    if (!ParseDom(*this, source))
        throw EXmlError("The document cannot be made again: " + errorReason);
    // The full parser reads what the pull reader read: the same elements in the same
    // order, with the same attributes.
    std::vector<xmlNodePtr> elements;
    EachElement(reinterpret_cast<xmlNodePtr>(doc), doc->children,
                [&](xmlNodePtr n) { elements.push_back(n); });
    std::size_t next = 0;
    xmlAttrPtr attribute = nullptr;
    for (TNativeNode& n : native.nodes) {
        if (!n.attribute) {
            if (next == elements.size())
                throw EXmlError("The document reads otherwise with the XML library");
            n.dom = elements[next++];
            attribute = static_cast<xmlNodePtr>(n.dom)->properties;
        } else {
            if (!attribute)
                throw EXmlError("The document reads otherwise with the XML library");
            n.dom = attribute;
            attribute = attribute->next;
        }
    }
    domMade.store(true, std::memory_order_release);
    return doc;
}

TXmlDocument::TXmlDocument(int codePage) : impl_(std::make_shared<Impl>(codePage)) {}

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
    std::string utf8 = declaredCp == 65001 ? std::string(text)
                                           : AnsiToUtf8(text, declaredCp ? declaredCp : d.codePage);
    if (ReadNative(d.native, utf8))
        return true;
    return ParseDom(d, utf8);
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
    if (impl_->NativeOnly())
        return TXmlNode(impl_, impl_->native.Root(), true);
    if (!impl_->doc)
        return {};
    xmlNodePtr root = Xml().xmlDocGetRootElement(impl_->doc);
    return root ? TXmlNode(impl_, root) : TXmlNode();
}

TXmlNode TXmlDocument::CreateDocumentElement(const AnsiString& name) {
    Impl& d = *impl_;
    const std::string n = Utf8(d, name);
    CheckName(n);
    d.Dom(); // the element read is replaced in the full document
    if (!d.doc)
        d.doc = Xml().xmlNewDoc(X("1.0"));
    xmlNodePtr root = Xml().xmlNewDocNode(d.doc, nullptr, X(n), nullptr);
    if (xmlNodePtr old = Xml().xmlDocSetRootElement(d.doc, root))
        Xml().xmlFreeNode(old);
    return TXmlNode(impl_, root);
}

AnsiString TXmlDocument::XML() const {
    Impl& d = *impl_;
    if (!d.Dom())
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
