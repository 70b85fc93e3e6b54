/*
 * Tests the parser for text form descriptions: every kind of property value, collections, the tree
 * of objects with line numbers, the exact messages for malformed text, formatting values back to
 * text, the registry that parses embedded descriptions by class name, and converting string values
 * to code page bytes. Helpers build expected values. ValueOf wraps a single value text into a
 * one-object description, so each case parses only that value. Errors are caught as EReadError and
 * compared by message.
 */
#include "platform/classes/FormDescription.h"

#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace kv {
// gtest finds this through argument-dependent lookup in namespace kv and uses it for failure
// messages, so a mismatch prints the value in description syntax.
void PrintTo(const FormValue& v, std::ostream* os) {
    *os << FormatFormValue(v);
}
} // namespace kv

using namespace kv;

namespace {

FormValue ValueOf(const std::string& valueText) {
    const auto d = ParseFormDescription("object a: TA\n  P = " + valueText + "\nend\n", "t.kfm");
    // A non-fatal check: a value text that produced extra properties still returns the first one.
    EXPECT_EQ(d.root.properties.size(), 1u);
    return d.root.properties.at(0).value;
}

FormValue Set(std::vector<std::string> elements) {
    FormValue v;
    v.kind = FormValueKind::Set;
    v.set = std::move(elements);
    return v;
}

FormValue List(std::vector<FormText> lines) {
    FormValue v;
    v.kind = FormValueKind::List;
    v.lines = std::move(lines);
    return v;
}

FormValue Binary(std::string bytes) {
    FormValue v;
    v.kind = FormValueKind::Binary;
    v.binary = std::move(bytes);
    return v;
}

FormText Text(std::string_view utf8) {
    return FormText(utf8);
}

// The middle bytes are appended one by one as raw bytes rather than as UTF-8 characters, which is
// how #codes above 127 come out of the parser.
FormText WithRaw(std::string_view before, std::string raw, std::string_view after) {
    FormText t(before);
    for (char c : raw)
        t.AppendByte(static_cast<unsigned char>(c));
    t.AppendUtf8(after);
    return t;
}

// Returns the message of the EReadError thrown by the parse, or a marker when nothing was thrown;
// exceptions of other types propagate.
std::string ErrorOf(const std::string& text) {
    try {
        ParseFormDescription(text, "MyForm.kfm");
    } catch (const EReadError& e) {
        return e.Message();
    }
    return "(no error)";
}

} // namespace

TEST(FormDescription, EveryValueKind) {
    struct Case {
        const char* text;
        FormValue expected;
    };
    // Cases cover decimal and $hex integers, where a full 64-bit hex pattern wraps to a signed
    // value ($FFFFFFFFFFFFFFFF gives -1), floats with exponents, quoted strings with doubled
    // quotes and #codes, joining with +, trailing comments, dotted identifiers, sets, lists of
    // strings, and hex binary data that may span lines.
    const Case cases[] = {
        {"12", FormValue::Integer(12)},
        {"-13", FormValue::Integer(-13)},
        {"$00ECFFFB", FormValue::Integer(0xECFFFB)},
        {"-$10", FormValue::Integer(-16)},
        {"$FFFFFFFFFFFFFFFF", FormValue::Integer(-1)},
        {"-9223372036854775808", FormValue::Integer(INT64_MIN)},
        {"1.5", FormValue::Float(1.5)},
        {"-0.25", FormValue::Float(-0.25)},
        {"2E-3", FormValue::Float(0.002)},
        {"1.5e+10", FormValue::Float(1.5e10)},
        {"'abc'", FormValue::String(Text("abc"))},
        {"''", FormValue::String(FormText())},
        {"'it''s'", FormValue::String(Text("it's"))},
        {"'''a'''", FormValue::String(Text("'a'"))},
        {"'a'#13#10'b'", FormValue::String(Text("a\r\nb"))},
        {"#9", FormValue::String(Text("\t"))},
        {"'one' +\n  ' two' + #33", FormValue::String(Text("one two!"))},
        {"'http://x' // a comment", FormValue::String(Text("http://x"))},
        {"'中文'", FormValue::String(Text("中文"))},
        {"'A'#214#208'B'", FormValue::String(WithRaw("A", "\xD6\xD0", "B"))},
        {"clBtnFace", FormValue::Identifier("clBtnFace")},
        {"True", FormValue::Identifier("True")},
        {"dmMain.dsMain", FormValue::Identifier("dmMain.dsMain")},
        {"[]", Set({})},
        {"[akLeft, akTop]", Set({"akLeft", "akTop"})},
        {"[ 0,3 ]", Set({"0", "3"})},
        {"()", List({})},
        {"(\n 'a'\n 'b' + 'c'\n #9'd' )", List({Text("a"), Text("bc"), Text("\td")})},
        {"{}", Binary("")},
        {"{ 0A1b\n   FF 00 }", Binary(std::string("\x0A\x1B\xFF\x00", 4))},
    };
    // The input text is streamed after the check, so a failing case names its own input.
    for (const auto& c : cases)
        EXPECT_EQ(ValueOf(c.text), c.expected) << c.text;
}

TEST(FormDescription, CollectionsKeepItemsAndNestedValues) {
    const FormValue v = ValueOf("<\n"
                                "  item\n"
                                "    Title.Caption = 'Code'\n"
                                "    Width = 80\n"
                                "  end\n"
                                "  item\n"
                                "    Lines = ('x')\n"
                                "    Sub = < item Tag = 1 end >\n"
                                "  end>");
    ASSERT_EQ(v.kind, FormValueKind::Collection);
    ASSERT_EQ(v.items.size(), 2u);
    EXPECT_EQ(v.items[0].line, 3);
    ASSERT_EQ(v.items[0].properties.size(), 2u);
    EXPECT_EQ(v.items[0].properties[0].name, "Title.Caption");
    EXPECT_EQ(v.items[0].properties[0].value, FormValue::String(Text("Code")));
    EXPECT_EQ(v.items[0].properties[1].line, 5);
    EXPECT_EQ(v.items[1].properties[0].value, List({Text("x")}));
    // A collection inside an item is parsed the same way, with its own items.
    const FormValue& sub = v.items[1].properties[1].value;
    ASSERT_EQ(sub.items.size(), 1u);
    EXPECT_EQ(sub.items[0].properties[0].value, FormValue::Integer(1));
    // An empty collection has no items.
    EXPECT_EQ(ValueOf("<>").items.size(), 0u);
}

TEST(FormDescription, TreeOfObjectsWithLinesAndOrder) {
    // The text begins with a UTF-8 byte order mark and a comment line, spells INHERITED and End in
    // mixed case, puts a property after a child, and holds a property named End inside a nested
    // object.
    const auto d = ParseFormDescription("\xEF\xBB\xBF// header comment\n"
                                        "INHERITED frmDerived: TfrmDerived\n"
                                        "  Caption = 'Derived'\n"
                                        "  inherited btnOk: TButton\n"
                                        "    Font.Name = 'Arial'\n"
                                        "    OnClick = btnOkClick\n"
                                        "  End\n"
                                        "  Left = 3 // properties may follow children\n"
                                        "  object pnl: TPanel\n"
                                        "    object Item: TLabel\n"
                                        "      End = 1 // a property that happens to be named End\n"
                                        "    end\n"
                                        "  end\n"
                                        "end\n",
                                        "Derived.kfm");
    EXPECT_EQ(d.fileName, "Derived.kfm");
    const FormNode& root = d.root;
    EXPECT_TRUE(root.inherited);
    EXPECT_EQ(root.name, "frmDerived");
    EXPECT_EQ(root.className, "TfrmDerived");
    EXPECT_EQ(root.line, 2);
    ASSERT_EQ(root.properties.size(), 2u);
    EXPECT_EQ(root.properties[0].name, "Caption");
    EXPECT_EQ(root.properties[1].name, "Left");
    // Left comes after the btnOk child in the text yet is the root's second property, because
    // properties and children are kept in separate lists.
    EXPECT_EQ(root.properties[1].line, 8);
    ASSERT_EQ(root.children.size(), 2u);

    // FindChild and FindProperty ignore case, and a dotted name such as Font.Name is looked up as
    // one property name.
    const FormNode* ok = root.FindChild("BTNOK");
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->inherited);
    EXPECT_EQ(ok->line, 4);
    ASSERT_NE(ok->FindProperty("font.name"), nullptr);
    EXPECT_EQ(ok->FindProperty("OnClick")->value, FormValue::Identifier("btnOkClick"));
    // Caption belongs to the root, not to btnOk, so the lookup on the child finds nothing.
    EXPECT_EQ(ok->FindProperty("Caption"), nullptr);

    const FormNode& pnl = root.children[1];
    EXPECT_FALSE(pnl.inherited);
    ASSERT_EQ(pnl.children.size(), 1u);
    EXPECT_EQ(pnl.children[0].className, "TLabel");
    ASSERT_EQ(pnl.children[0].properties.size(), 1u);
    EXPECT_EQ(pnl.children[0].properties[0].name, "End");
}

TEST(FormDescription, MalformedTextsNameFileLineAndProperty) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"object f: TF\n  Left = 1\n  Caption = 'abc\nend\n",
         "MyForm.kfm(3): property 'Caption': unterminated string"},
        {"object f: TF\n  Caption = 'ab' +\nend\n",
         "MyForm.kfm(3): property 'Caption': expected a string after '+', found 'end'"},
        {"object f: TF\n  Tag = 12ab\nend\n",
         "MyForm.kfm(2): property 'Tag': invalid number '12a'"},
        {"object f: TF\n  Tag = 99999999999999999999\nend\n",
         "MyForm.kfm(2): property 'Tag': integer out of range '99999999999999999999'"},
        {"object f: TF\n  Tag = 1.\nend\n", "MyForm.kfm(2): property 'Tag': invalid number '1.'"},
        {"object f: TF\n  Caption = 'a'#300\nend\n",
         "MyForm.kfm(2): property 'Caption': character code out of range '#300' (0..255)"},
        {"object f: TF\n  Caption = 'a\xFF'\nend\n",
         "MyForm.kfm(2): property 'Caption': invalid UTF-8 in string"},
        {"object f: TF\n  Data = {\n 0A 1\n }\nend\n",
         "MyForm.kfm(4): property 'Data': odd number of hex digits in binary data"},
        {"object f: TF\n  Data = { 0G }\nend\n",
         "MyForm.kfm(2): property 'Data': invalid character in binary data"},
        {"object f: TF\n  Anchors = [akLeft akTop]\nend\n",
         "MyForm.kfm(2): property 'Anchors': expected ',' or ']' in a set, found 'akTop'"},
        {"object f: TF\n  Lines.Strings = ('a' b)\nend\n",
         "MyForm.kfm(2): property 'Lines.Strings': expected a string or ')' in a list, found 'b'"},
        {"object f: TF\n  Columns = <\n    item\n      Width =\n    end>\nend\n",
         "MyForm.kfm(5): property 'Columns[0].Width': expected a value, found 'end'"},
        {"object f: TF\n  Columns = < Width = 1 >\nend\n",
         "MyForm.kfm(2): property 'Columns': expected 'item' or '>' in a collection, found "
         "'Width'"},
        {"object f: TF\n  Caption 'x'\nend\n",
         "MyForm.kfm(2): property 'Caption': expected '=' after the property name, found a "
         "string"},
        {"object f: TF\n  Font. = 1\nend\n",
         "MyForm.kfm(2): property 'Font': expected a name after '.', found '='"},
        {"object f: TF\n  object b: TButton\n    Left = 1\n  end\n",
         "MyForm.kfm(5): expected 'end' of object 'f' but the file ends"},
        {"object f TF\nend\n", "MyForm.kfm(1): expected ':' after the component name, found 'TF'"},
        {"// nothing\n\nf: TF\nend\n",
         "MyForm.kfm(3): expected 'object' or 'inherited' at the start of the description"},
        {"object f: TF\nend\nobject g: TG\nend\n",
         "MyForm.kfm(3): unexpected text after the end of the root object"},
        {"object f: TF\n  Left = 1;\nend\n", "MyForm.kfm(2): unexpected character ';'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
}

// Binary data is the one kind whose message form is not parsed back; it is checked as text only.
TEST(FormDescription, FormattedValuesReadBack) {
    // The message form of a value is description syntax, so it parses to the same value.
    for (const char* text : {"-13", "1.5", "'it''s'#13#10'x'", "'A'#214'B'", "[a, b]", "{0A1B}"}) {
        const FormValue v = ValueOf(text);
        if (v.kind == FormValueKind::Binary)
            EXPECT_EQ(FormatFormValue(v), "{2 bytes}");
        else
            EXPECT_EQ(ValueOf(FormatFormValue(v)), v) << text;
    }
}

TEST(FormDescriptionRegistry, EmbeddedTextsAreFoundByClassName) {
    // Lookup by class name ignores case: the lowercase name finds the TSampleDescription text.
    const FormDescription* d = FindFormDescription("tsampledescription");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->fileName, "SampleDescription.kfm");
    EXPECT_EQ(d->root.name, "frmSample");
    EXPECT_EQ(d->root.FindProperty("Caption")->value, FormValue::String(Text("选项")));
    ASSERT_EQ(d->root.children.size(), 1u);
    EXPECT_EQ(d->root.children[0].FindProperty("Caption")->value,
              FormValue::String(Text("确定\r\nOK")));
    EXPECT_EQ(d->root.children[0].line, 5);
    // Pointer equality over two lookups shows the registry returns one stored result.
    EXPECT_EQ(FindFormDescription("TSampleDescription"), d) << "parsed once and kept";
    // An unregistered class gives nullptr rather than an error.
    EXPECT_EQ(FindFormDescription("TNoSuchForm"), nullptr);
}

TEST(FormDescriptionRegistry, RegistrationLastsForItsScope) {
    {
        // The registration adds the text for as long as the object lives; once it is destroyed the
        // class is no longer found.
        FormDescriptionRegistration reg("TScoped", "Scoped.kfm", "object s: TScoped\nend\n");
        ASSERT_NE(FindFormDescription("TScoped"), nullptr);
        {
            // A later registration replaces the text; the older one leaving does not remove it.
            auto older = std::make_unique<FormDescriptionRegistration>("TScoped2", "A.kfm",
                                                                       "object a: TScoped2\nend\n");
            FormDescriptionRegistration newer("TScoped2", "B.kfm", "object b: TScoped2\nend\n");
            older.reset();
            ASSERT_NE(FindFormDescription("TScoped2"), nullptr);
            EXPECT_EQ(FindFormDescription("TScoped2")->fileName, "B.kfm");
        }
        // Once the newer registration is destroyed too, TScoped2 is gone; the older text did not
        // come back.
        EXPECT_EQ(FindFormDescription("TScoped2"), nullptr);
    }
    EXPECT_EQ(FindFormDescription("TScoped"), nullptr);
}

TEST(FormDescriptionRegistry, BrokenOrMismatchedTextFailsOnFirstUse) {
    // Registering does not parse: the broken text throws only when it is first looked up.
    FormDescriptionRegistration broken("TBroken", "Broken.kfm", "object b: TBroken\n  Tag = \n");
    EXPECT_THROW(FindFormDescription("TBroken"), EReadError);
    FormDescriptionRegistration other("TWanted", "Wanted.kfm", "object w: TOther\nend\n");
    try {
        FindFormDescription("TWanted");
        ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(),
                  "Wanted.kfm(1): the description is of class 'TOther', registered for 'TWanted'");
    }
}

TEST(FormDescription, TextsBecomeCodePageBytesAndKeepRawBytes) {
    // 中 is D6 D0 in code page 936; the raw bytes #214#208 are the same character already.
    const FormText t = ValueOf("'中A'#214#208").text;
    // ToAnsi turns the UTF-8 characters into code page 936 bytes, while the raw bytes pass through
    // unchanged.
    EXPECT_EQ(t.ToAnsi(936), "\xD6\xD0"
                             "A\xD6\xD0");
    EXPECT_EQ(t.ToWide(936), u"中A中");
    // Bytes gives the stored form: UTF-8 for the quoted part and the raw bytes as they were.
    EXPECT_EQ(t.Bytes(), "中A\xD6\xD0");
}
