// Profile (INI) texts and edits under arbitrary input.
//
// Input: u16 length and the text of the document, then edits: one byte (set,
// delete a key, erase a section, add a section) with its names and value as short
// texts.
//
// Oracle, for any input:
//   - parsing never raises; Text() parses to a document that reads the same
//     (sections, keys, values) and writes the same text (stable);
//   - an edit either raises EIniFileException (a name or value that cannot be
//     stored) or does what it says and nothing else: after SetValue the key reads
//     the value (trimmed), after DeleteKey it is gone, after EraseSection the
//     section is gone, and every other key of every other section reads as before,
//     also once the document is written and parsed again.
#include "fuzz/FuzzSupport.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/SysUtils.h"

#include <map>
#include <optional>

using namespace kv;

namespace {

// Every (section, key) that reads a value, keyed by upper-cased names.
using Snapshot = std::map<std::pair<AnsiString, AnsiString>, AnsiString>;

Snapshot Read(const IniDocument& doc) {
    Snapshot s;
    for (const AnsiString& section : doc.Sections())
        for (const AnsiString& key : doc.Keys(section)) {
            const auto value = doc.Value(section, key);
            kvfuzz::Check(value.has_value(), "a listed key has no value", section + "/" + key);
            s.emplace(std::pair(UpperCase(section), UpperCase(key)), *value);
        }
    return s;
}

void CheckReparse(const IniDocument& doc, const Snapshot& expected) {
    const AnsiString text = doc.Text();
    const IniDocument again(text);
    kvfuzz::Check(again.Text() == text, "text not stable", kvfuzz::Escaped(text));
    kvfuzz::Check(Read(again) == expected, "the written text reads differently",
                  kvfuzz::Escaped(text));
}

// The snapshot without the entries the edit may touch.
Snapshot Without(Snapshot s, const AnsiString& section, const std::optional<AnsiString>& key) {
    const AnsiString sec = UpperCase(Trim(section));
    for (auto it = s.begin(); it != s.end();)
        if (it->first.first == sec && (!key || it->first.second == UpperCase(Trim(*key))))
            it = s.erase(it);
        else
            ++it;
    return s;
}

void Edit(IniDocument& doc, kvfuzz::TInput& in) {
    const std::uint8_t op = in.Byte() % 4;
    const AnsiString section(in.ShortText());
    const AnsiString key(op <= 1 ? in.ShortText() : std::string_view());
    const AnsiString value(op == 0 ? in.ShortText() : std::string_view());
    const Snapshot before = Read(doc);
    const bool wholeSection = op >= 2;
    try {
        switch (op) {
        case 0:
            doc.SetValue(section, key, value);
            kvfuzz::Check(doc.Value(section, key) == Trim(value), "a set value reads otherwise");
            break;
        case 1:
            doc.DeleteKey(section, key);
            kvfuzz::Check(!doc.Value(section, key), "a deleted key still reads");
            break;
        case 2:
            doc.EraseSection(section);
            kvfuzz::Check(!doc.HasSection(section), "an erased section is still there");
            break;
        default:
            doc.AddSection(section);
            kvfuzz::Check(doc.HasSection(section), "an added section is missing");
        }
    } catch (const EIniFileException&) {
        kvfuzz::Check(Read(doc) == before, "a refused edit changed the document");
        return;
    }
    const std::optional<AnsiString> touched = wholeSection ? std::nullopt : std::optional(key);
    const Snapshot after = Read(doc);
    kvfuzz::Check(Without(after, section, touched) == Without(before, section, touched),
                  "an edit changed other entries", kvfuzz::Escaped(doc.Text()));
    CheckReparse(doc, after);
}

} // namespace

void kvfuzz::Init() {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kvfuzz::TInput in(data, size);
    const std::size_t length = in.Byte() | (std::size_t{in.Byte()} << 8);
    IniDocument doc(in.Take(length));
    CheckReparse(doc, Read(doc));
    while (!in.Empty())
        Edit(doc, in);
    return 0;
}

std::vector<std::string> kvfuzz::Seeds() {
    const std::string text =
        "; client settings\r\n[Server]\r\nName = 127.0.0.1 \r\nPort=211\r\n\r\n"
        "[UI]\nCodePage=950\n;comment=1\n[ui]\nCodePage=936\nnot a key\n"
        "[Empty]\n  = no name\n[Open";
    kvfuzz::TScript s;
    s.Byte(static_cast<std::uint8_t>(text.size()))
        .Byte(static_cast<std::uint8_t>(text.size() >> 8));
    s.Raw(text);
    s.Byte(0).ShortText("server").ShortText("PORT").ShortText(" 212 ");
    s.Byte(0).ShortText("New").ShortText("Key").ShortText("v");
    s.Byte(1).ShortText("UI").ShortText("codepage");
    s.Byte(2).ShortText("ui");
    s.Byte(3).ShortText("Added");
    s.Byte(0).ShortText("Bad]").ShortText("k").ShortText("v");
    s.Byte(0).ShortText("S").ShortText("k=1").ShortText("v");
    return {s.Done(), "[A]\nk=v"};
}
