// Form descriptions (.kfm texts) under arbitrary text.
//
// Oracle, for any input x:
//   - ParseFormDescription(x) either raises EReadError whose message starts with
//     "<file>(<line>): " and names a line of the text, or gives a tree; nothing else;
//   - the tree written out again (by the writer below, one of the forms the format
//     allows) parses to an equal tree, and writing that tree gives the same text
//     (parse-write round trip, stable).
#include "fuzz/FuzzSupport.h"
#include "platform/classes/FormDescription.h"
#include "platform/rtl/Exceptions.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace kv;

namespace {

// Every parse is given this name, and CheckMessage expects each error message to start with it
// followed by "(".
constexpr std::string_view kFile = "fuzz.kfm";

// Empty text is written as ''. Otherwise each piece is written in turn. Raw bytes, and bytes below
// 0x20 or equal to 0x7F, become #n codes, and an open quote is closed before each one. All other
// bytes go inside quotes, with a quote doubled. For example, the bytes "a'\r" give 'a'''#13.
void WriteText(const FormText& text, std::string& out) {
    if (text.Empty()) {
        out += "''";
        return;
    }
    for (const FormText::Piece& piece : text.Pieces()) {
        bool quoted = false;
        for (const char ch : piece.bytes) {
            const auto c = static_cast<unsigned char>(ch);
            if (piece.raw || c < 0x20 || c == 0x7F) {
                if (quoted)
                    out += '\'';
                quoted = false;
                out += '#' + std::to_string(c);
                continue;
            }
            if (!quoted)
                out += '\'';
            quoted = true;
            out += ch;
            if (ch == '\'')
                out += '\'';
        }
        if (quoted)
            out += '\'';
        // An empty piece would otherwise add nothing to the output, so '' is written for it.
        if (piece.bytes.empty())
            out += "''";
    }
}

void WriteProperties(const std::vector<FormProperty>& properties, std::string& out);

void WriteValue(const FormValue& v, std::string& out) {
    switch (v.kind) {
    case FormValueKind::Integer:
        out += std::to_string(v.integer);
        return;
    // std::to_chars with no format gives the shortest text that reads back as the same double. For
    // 2.0 that text is "2", so ".0" is appended to make "2.0", which is not written like an
    // integer.
    case FormValueKind::Float: {
        char buf[64];
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.number);
        std::string s(buf, end);
        if (s.find_first_of(".e") == std::string::npos)
            s += ".0";
        out += s;
        return;
    }
    case FormValueKind::String:
        return WriteText(v.text, out);
    case FormValueKind::Identifier:
        out += v.identifier;
        return;
    case FormValueKind::Set:
        out += '[';
        // Set members are joined by ", ", so {fsBold, 3} is written as [fsBold, 3].
        for (std::size_t i = 0; i < v.set.size(); ++i)
            out += (i ? ", " : "") + v.set[i];
        out += ']';
        return;
    case FormValueKind::List:
        out += '(';
        // Each line is written after a space, and the list ends with " )".
        for (const FormText& line : v.lines) {
            out += ' ';
            WriteText(line, out);
        }
        out += " )";
        return;
    case FormValueKind::Collection:
        out += "<\n";
        // Each item is written between its own "item" and "end" lines, using the same property
        // writer as nodes.
        for (const FormItem& item : v.items) {
            out += "item\n";
            WriteProperties(item.properties, out);
            out += "end\n";
        }
        out += '>';
        return;
    case FormValueKind::Binary: {
        static const char hex[] = "0123456789ABCDEF";
        out += '{';
        // Each byte becomes two uppercase hex digits, high nibble first. For example, 0x0A is
        // written as 0A.
        for (const char b : v.binary) {
            out += hex[static_cast<unsigned char>(b) >> 4];
            out += hex[static_cast<unsigned char>(b) & 15];
        }
        out += '}';
        return;
    }
    }
}

void WriteProperties(const std::vector<FormProperty>& properties, std::string& out) {
    for (const FormProperty& p : properties) {
        // Each property is written as "name = value" on a line of its own.
        out += p.name + " = ";
        WriteValue(p.value, out);
        out += '\n';
    }
}

void WriteNode(const FormNode& node, std::string& out) {
    // The header line starts with "inherited" or "object" according to the node. Properties come
    // next, then children depth-first, then "end".
    out += (node.inherited ? "inherited " : "object ") + node.name + ": " + node.className + "\n";
    WriteProperties(node.properties, out);
    for (const FormNode& child : node.children)
        WriteNode(child, out);
    out += "end\n";
}

bool SameTree(const FormNode& a, const FormNode& b) {
    // The sizes are compared first because std::equal reads as many children from b as a has. The
    // function then recurses through itself as the predicate.
    return a.name == b.name && a.className == b.className && a.inherited == b.inherited &&
           a.properties == b.properties && a.children.size() == b.children.size() &&
           std::equal(a.children.begin(), a.children.end(), b.children.begin(), SameTree);
}

void CheckMessage(const EReadError& e, std::string_view text) {
    const std::string& m = e.Message();
    const std::string prefix = std::string(kFile) + "(";
    kvfuzz::Check(m.starts_with(prefix), "error message without the file", m);
    int line = 0;
    const char* first = m.data() + prefix.size();
    // The line number is read directly after "fuzz.kfm(". It must be followed by "): " and must
    // lie between 1 and the text's line count, which is the number of newlines plus one, so "a\nb"
    // has 2 lines.
    const auto [end, ec] = std::from_chars(first, m.data() + m.size(), line);
    const auto lines = 1 + std::count(text.begin(), text.end(), '\n');
    kvfuzz::Check(ec == std::errc() && std::string_view(end).starts_with("): ") && line >= 1 &&
                      line <= lines,
                  "error message without a line of the text", m);
}

} // namespace

void kvfuzz::Init() {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FormDescription parsed;
    try {
        // A text that fails to parse ends the run once its message has been checked. Only a parsed
        // tree goes on to the round trip.
        parsed = ParseFormDescription(text, kFile);
    } catch (const EReadError& e) {
        CheckMessage(e, text);
        return 0;
    }
    std::string written;
    WriteNode(parsed.root, written);
    FormDescription again;
    try {
        // The writer's output must always parse. A failure here reports both the message and the
        // written text.
        again = ParseFormDescription(written, kFile);
    } catch (const EReadError& e) {
        kvfuzz::Fail("the written tree does not parse", e.Message() + "\n" + written);
    }
    kvfuzz::Check(SameTree(parsed.root, again.root), "the written tree parses to another tree",
                  written);
    std::string twice;
    // Writing the reparsed tree must give byte-identical text. This shows that the written form is
    // fixed by the tree alone.
    WriteNode(again.root, twice);
    kvfuzz::Check(twice == written, "writing is not stable", written);
    return 0;
}

std::vector<std::string> kvfuzz::Seeds() {
    std::vector<std::string> seeds;
    std::vector<std::filesystem::path> files;
    // The project's own descriptions (build folders and the repository left out).
    for (const auto& top : std::filesystem::directory_iterator(KV_SOURCE_DIR)) {
        const std::string name = top.path().filename().string();
        if (!top.is_directory() || name.starts_with("build") || name.starts_with("."))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(top.path()))
            if (entry.path().extension() == ".kfm")
                files.push_back(entry.path());
    }
    // Directory iteration order is unspecified, so the paths are sorted to keep the seed order the
    // same from run to run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The hand-written description begins with a UTF-8 byte order mark and carries a trailing
    // comment. It covers negative, hex and float numbers, joined and coded strings, sets,
    // identifiers, a dotted reference, lists, a collection with an empty item, binary data with
    // lowercase hex, and nested object and inherited nodes.
    seeds.push_back("\xEF\xBB\xBF"
                    "object frmMain: TfrmMain // every kind of value\n"
                    "  Left = -13\n  Color = $00ECFFFB\n  Ratio = 1.5\n  Tiny = 2E-3\n"
                    "  Caption = '\xE9\x80\x80\xE8\xB4\xA7''s'#13#10'x' + #178#226\n"
                    "  Font.Style = [fsBold, 3]\n  OnClick = btnOkClick\n"
                    "  DataSource = dmMain.dsMain\n"
                    "  Lines.Strings = (\n    'one'\n    'two' + 'three'\n  )\n"
                    "  Columns = <\n    item\n      Width = 40\n      Title.Caption = 'K'\n"
                    "    end\n    item\n    end>\n"
                    "  Glyph.Data = {0A0B 0c}\n"
                    "  object pnl: TPanel\n    inherited btn: TButton\n    end\n  end\nend\n");
    return seeds;
}
