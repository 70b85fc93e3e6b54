/*
 * Collects a form description's translatable texts and writes a language package as XML. AddNode
 * walks the node tree depth-first, root first, and passes every property except the status bar's
 * Panels to AddProperty. AddProperty keeps only values with a byte of 0x80 or above and names each
 * one by component and path. PackageXml groups the texts by component in order of first appearance
 * and writes them as attributes, then writes one element per message.
 */
#include "tools/langpack/LangTexts.h"

#include "platform/rtl/Markup.h"

#include <algorithm>

namespace kvlang {

namespace {

bool BeyondAscii(const std::string& s) {
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The last step of a dotted property name.
std::string LastStep(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

void AddProperty(const std::string& component, const kv::FormProperty& p, std::vector<Text>& out) {
    // Name properties never count as texts, and neither do nested ones whose last step is Name,
    // such as "Font.Name".
    if (LastStep(p.name) == "Name")
        return;
    switch (p.value.kind) {
    case kv::FormValueKind::String:
        if (const std::string v = p.value.text.Bytes(); BeyondAscii(v))
            out.push_back({component, p.name, v});
        break;
    case kv::FormValueKind::List:
        for (std::size_t i = 0; i < p.value.lines.size(); ++i)
            if (const std::string v = p.value.lines[i].Bytes(); BeyondAscii(v))
                out.push_back({component, p.name + "_" + std::to_string(i), v});
        break;
    case kv::FormValueKind::Collection:
        // Only a string Text property of a collection item counts: item 0 of Panels gives
        // "Panels.Items_0.Text".
        for (std::size_t i = 0; i < p.value.items.size(); ++i)
            for (const kv::FormProperty& q : p.value.items[i].properties)
                if (q.name == "Text" && q.value.kind == kv::FormValueKind::String)
                    if (const std::string v = q.value.text.Bytes(); BeyondAscii(v))
                        out.push_back(
                            {component, p.name + ".Items_" + std::to_string(i) + ".Text", v});
        break;
    default:
        break;
    }
}

// The status bar's panels show what the program writes there (the edit state, the
// count captions of the messages sHeadRecCount and sBodyRecCount): a package applied
// after it would put the description's first texts back.
bool WrittenByTheProgram(const kv::FormNode& node, const kv::FormProperty& p) {
    return node.className == "TStatusBar" && p.name == "Panels";
}

void AddNode(const kv::FormNode& node, bool root, std::vector<Text>& out) {
    // The root's texts get the empty component because packages write the root's settings on the
    // root element itself.
    const std::string component = root ? std::string() : node.name;
    for (const kv::FormProperty& p : node.properties)
        if (!WrittenByTheProgram(node, p))
            AddProperty(component, p, out);
    for (const kv::FormNode& child : node.children)
        AddNode(child, false, out);
}

void AppendAttributes(std::string& xml, const std::vector<const Text*>& texts) {
    for (const Text* t : texts)
        xml += " " + t->path + "=\"" + kv::MarkupEscaped(t->value, kv::MarkupAttribute) + "\"";
}

} // namespace

std::vector<Text> DescriptionTexts(const kv::FormNode& Root) {
    std::vector<Text> out;
    AddNode(Root, true, out);
    return out;
}

std::string PackageXml(const Package& P) {
    // Components in the order they first appear, each with all its settings.
    std::vector<std::string> order;
    std::map<std::string, std::vector<const Text*>> byComponent;
    for (const Text& t : P.texts) {
        // count is checked before operator[] inserts the key, so each component enters order only
        // once, at its first text.
        if (!byComponent.count(t.component))
            order.push_back(t.component);
        byComponent[t.component].push_back(&t);
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + P.className;
    if (byComponent.count(""))
        AppendAttributes(xml, byComponent[""]);
    xml += ">\n";
    for (const std::string& c : order) {
        // The root's texts already went onto the root element, so the empty component gets no
        // element of its own.
        if (c.empty())
            continue;
        xml += "  <" + c;
        AppendAttributes(xml, byComponent[c]);
        xml += "/>\n";
    }
    for (const Message& m : P.messages)
        xml +=
            "  <" + m.id + " Msg=\"" + kv::MarkupEscaped(m.value, kv::MarkupAttribute) + "\"/>\n";
    xml += "</" + P.className + ">\n";
    return xml;
}

} // namespace kvlang
