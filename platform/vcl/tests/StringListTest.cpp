/*
 * Exercises TStringList through its public calls: name=value lookup, comma and delimited text in
 * both directions, line splitting, index checks, sorted insertion under each duplicate policy,
 * custom sorting, owned objects, change events with nested updates, and copying between lists. Two
 * helpers convert between a list and a vector of its lines, so each check compares whole contents
 * at once. A TObject subclass counts its own destructions, which shows when an owning list frees
 * objects. The table-driven tests reuse one list for every case, so each case must fully replace
 * the previous contents.
 */
#include "testing/ObjectModelFixtures.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace vcltest;

namespace {

// Reads by index from 0 to Count()-1, so the vector keeps the list's current order, sorted or not.
std::vector<std::string> Lines(const TStrings& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
        lines.push_back(list[i]);
    return lines;
}

// Clears first so lines from the previous table case never carry over into the next one.
void SetLines(TStrings& list, const std::vector<std::string>& lines) {
    list.Clear();
    for (const std::string& line : lines)
        list.Add(line);
}

// Increments the caller's counter from its destructor, so a test can count how many objects a list
// has deleted. The counter is held by reference and must outlive every instance.
struct Counted : TObject {
    explicit Counted(int& freed) : freed_(freed) {}
    ~Counted() override { ++freed_; }
    int& freed_;
};

} // namespace

TEST(StringList, NameValueLines) {
    TStringList list;
    list.SetText("Server=127.0.0.1\nPort=211\nnote\nPath=a=b\n");
    EXPECT_EQ(list.Values("server"), "127.0.0.1");
    EXPECT_EQ(list.Values("PATH"), "a=b"); // after the first '='
    EXPECT_EQ(list.Values("note"), "");    // a line without '=' has no name
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.IndexOfName("port"), 1);
    EXPECT_EQ(list.IndexOfName("note"), -1);
    EXPECT_EQ(list.Names(3), "Path");
    EXPECT_EQ(list.Names(2), "");
    EXPECT_EQ(list.ValueFromIndex(3), "a=b");
    EXPECT_EQ(list.ValueFromIndex(2), "");

    list.SetValues("PORT", "212"); // replaces the line, spelled as given
    list.SetValues("User", "kv");  // adds one
    list.SetValues("server", "");  // an empty value deletes the line
    list.SetValues("absent", "");  // nothing to delete
    // PORT replaced its line in place and User was appended at the end. Deleting the Server line
    // shifted every later line up by one, which is why 'Path=a=b' now sits at index 2.
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"PORT=212", "note", "Path=a=b", "User=kv"}));
    // Keeps the name at index 2 and replaces only the part after '='.
    list.SetValueFromIndex(2, "c");
    EXPECT_EQ(list[2], "Path=c");
}

// An item holding a blank, tab, comma or quote is wrapped in quotes, and each inner quote is
// doubled, so e"f becomes "e""f". A list of one empty line gives a pair of quotes, which keeps it
// apart from the empty list. An empty line between other lines is left bare, as in 'a,,b'.
TEST(StringList, CommaTextOfLines) {
    struct Case {
        std::vector<std::string> lines;
        const char* text;
    };
    const Case cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"a", "b"}, "a,b"},
        {{"a b", "c,d", "e\"f"}, "\"a b\",\"c,d\",\"e\"\"f\""},
        {{"a", "", "b"}, "a,,b"},
        {{"tab\there"}, "\"tab\there\""},
        {{"\xD6\xD0\xCE\xC4", "x"}, "\xD6\xD0\xCE\xC4,x"},
    };
    TStringList list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SetLines(list, c.lines);
        EXPECT_EQ(list.CommaText(), c.text);
    }
}

// Parsing is more lenient than writing. Blanks around items are dropped, and a blank outside
// quotes splits items just as a comma does. A trailing comma yields a final empty line, an
// unclosed quote runs to the end of the text, and text right after a closing quote starts a new
// item. Blank-only text gives an empty list.
TEST(StringList, LinesOfCommaText) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"  ", {}},
        {"\"\"", {""}},
        {"a,b", {"a", "b"}},
        {" a , b ", {"a", "b"}},
        {"a b", {"a", "b"}}, // blanks separate outside quotes
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"\"a b\",\"c,d\",\"e\"\"f\"", {"a b", "c,d", "e\"f"}},
        {"\"open", {"open"}},
        {"\"q\"x", {"q", "x"}},
    };
    TStringList list;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        list.SetCommaText(c.text);
        EXPECT_EQ(Lines(list), c.lines);
    }
}

// The two bytes of one character must be handled as a unit in both directions. Otherwise the
// delimiter byte inside the first item would split it when the text is read back.
TEST(StringList, DelimitedTextKeepsDoubleByteCharactersWhole) {
    TStringList list;
    list.SetDelimiter('|');
    list.SetQuoteChar('\'');
    // The second byte of this character is '|'.
    SetLines(list, {"\xD6\x7C", "it's", "x"});
    // Only it's is quoted, because it holds the list's own quote char, which is doubled inside.
    // The first item is written bare even though one of its bytes equals the delimiter.
    EXPECT_EQ(list.DelimitedText(), "\xD6\x7C|'it''s'|x");
    list.SetDelimitedText("\xD6\x7C|'it''s'|x");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"\xD6\x7C", "it's", "x"}));
    // CommaText uses ',' and '"' whatever the list's own delimiter.
    EXPECT_EQ(list.CommaText(), "\xD6\x7C,it's,x");
    EXPECT_EQ(list.Delimiter(), '|');
}

// CR LF, a lone LF and a lone CR each end a line, and a trailing break adds no empty last line.
// Text writes CR LF after every line, including the last.
TEST(StringList, TextSplitsAtAnyLineBreakAndJoinsWithCrLf) {
    TStringList list;
    list.SetText("a\r\nb\nc\rd\r\n\r\ne");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
    list.SetText("one\n");
    EXPECT_EQ(Lines(list), std::vector<std::string>{"one"});
    EXPECT_EQ(list.Text(), "one\r\n");
    list.SetText("");
    // Empty text leaves an empty list, not a list holding one empty line.
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Text(), "");
}

// Reading, deleting, setting objects and exchanging accept indexes 0 to Count()-1. Insert also
// accepts Count(), which appends. The error message carries the offending index.
TEST(StringList, IndexErrors) {
    TStringList list;
    list.Add("a");
    try {
        list.Strings(1);
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (1)");
    }
    EXPECT_THROW(list.Delete(-1), EStringListError);
    EXPECT_THROW(list.Insert(2, "x"), EStringListError);
    EXPECT_THROW(list.SetObjects(3, nullptr), EStringListError);
    EXPECT_THROW(list.Exchange(0, 1), EStringListError);
    list.Insert(1, "b"); // at the end is allowed
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "b"}));
}

// A sorted list compares without case and by default drops a duplicate silently. Adding 'apple' is
// ignored because 'Apple' is present, and Add('APPLE') returns the existing index 0 instead of
// inserting.
TEST(StringList, SortedListsAndDuplicates) {
    TStringList list;
    list.SetSorted(true);
    for (const char* s : {"pear", "Apple", "fig", "apple"})
        list.Add(s);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Apple", "fig", "pear"})); // dupIgnore
    EXPECT_EQ(list.Add("APPLE"), 0);
    int index = -1;
    // When the search fails, Find reports where the string would be inserted. 'grape' falls
    // between 'fig' (1) and 'pear' (2), so index becomes 2.
    EXPECT_TRUE(list.Find("FIG", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(list.Find("grape", index));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(list.IndexOf("PEAR"), 2);

    // Placing a string at a chosen position could break the order, so a sorted list rejects these
    // calls.
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
    EXPECT_THROW(list.SetStrings(0, "x"), EStringListError);
    EXPECT_THROW(list.Move(0, 1), EStringListError);

    list.SetDuplicates(dupError);
    try {
        list.Add("pear");
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_EQ(e.Message(), "String list does not allow duplicates");
    }
    list.SetDuplicates(dupAccept);
    // With dupAccept, an equal string is inserted next to the existing one.
    list.Add("fig");
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Apple", "fig", "fig", "pear"}));

    // From here on comparisons respect case. 'apple' no longer matches 'Apple' and lands after it,
    // and IndexOf no longer finds 'APPLE'.
    list.SetCaseSensitive(true);
    list.Add("apple");
    EXPECT_EQ(list.IndexOf("APPLE"), -1);
    EXPECT_EQ(Lines(list), (std::vector<std::string>{"Apple", "apple", "fig", "fig", "pear"}));
}

// Sort ignores case, so 'b10' comes before 'B2' because '1' < '2'.
TEST(StringList, SortAndCustomSort) {
    TStringList list;
    list.SetCommaText("b10,B2,a,c");
    list.Sort();
    EXPECT_EQ(list.CommaText(), "a,b10,B2,c");
    // The comparer returns the length at j minus the length at i, which is negative when i is
    // longer, so longer strings go first. 'b10' (3) comes first, then 'B2' (2); 'a' and 'c' tie at
    // 1 and keep their previous order.
    list.CustomSort([](TStringList* l, int i, int j) {
        return static_cast<int>(l->Strings(j).size()) - static_cast<int>(l->Strings(i).size());
    });
    EXPECT_EQ(list.CommaText(), "b10,B2,a,c"); // longest first, ties keep their order
    // Unsorted lists search without case too.
    EXPECT_EQ(list.IndexOf("b2"), 1);
}

// With OwnsObjects set, the list deletes an object when its line is deleted or cleared, and when
// the list itself is destroyed. Exchange and Move carry each pointer along with its string. The
// count goes to 1 after Delete(0), to 3 after Clear frees two and three, and to 4 when the scope
// ends and frees four.
TEST(StringList, ObjectsTravelWithTheirLines) {
    int freed = 0;
    {
        TStringList list;
        list.SetOwnsObjects(true);
        auto* one = new Counted(freed);
        list.AddObject("one", one);
        list.AddObject("two", new Counted(freed));
        list.AddObject("three", new Counted(freed));
        list.Exchange(0, 2);
        EXPECT_EQ(list.Objects(2), one);
        list.Move(2, 0);
        EXPECT_EQ(list.Objects(0), one);
        EXPECT_EQ(freed, 0); // moving frees nothing
        EXPECT_EQ(list.IndexOfObject(one), 0);
        list.Delete(0);
        EXPECT_EQ(freed, 1);
        list.Clear();
        EXPECT_EQ(freed, 3);
        list.AddObject("four", new Counted(freed));
    }
    EXPECT_EQ(freed, 4);

    TStringList borrowed; // not owning: objects are left alone
    // kept lives on the stack, so only a list that does not own its objects may hold it.
    Counted kept(freed);
    borrowed.AddObject("k", &kept);
    borrowed.Clear();
    EXPECT_EQ(freed, 4);
}

// Each single change fires both events once, and the listener sees the list as sender. BeginUpdate
// nests, and changes made inside are held back. Leaving the outermost EndUpdate fires each event
// once for the whole batch, taking both counts from 2 to 3.
TEST(StringList, ChangeEventsAndUpdates) {
    TStringList list;
    TTestListener changed, changing;
    list.OnChange = {&changed, &TTestListener::Handle};
    list.OnChanging = {&changing, &TTestListener::Handle};
    list.Add("a");
    list.SetStrings(0, "b");
    EXPECT_EQ(changed.calls, 2);
    EXPECT_EQ(changing.calls, 2);
    EXPECT_EQ(changed.lastSender, &list);

    list.BeginUpdate();
    list.BeginUpdate();
    list.SetCommaText("x,y,z");
    list.Delete(0);
    list.EndUpdate();
    // The inner EndUpdate still leaves one level open, so nothing has fired yet.
    EXPECT_EQ(changed.calls, 2);
    list.EndUpdate();
    EXPECT_EQ(changed.calls, 3);
    EXPECT_EQ(changing.calls, 3);
}

// Assign replaces the old contents with the source's strings, object pointers and delimiter, after
// which Equals holds. AddStrings appends, giving four lines, so Equals then fails. Assigning from
// an object that is not a string list throws EConvertError.
TEST(StringList, AssignAddStringsAndEquals) {
    TStringList source;
    source.SetCommaText("a,b");
    // The list stores a pointer to itself only as a recognizable non-null object; this list does
    // not own its objects.
    source.SetObjects(1, &source);
    source.SetDelimiter(';');
    TStringList copy;
    copy.Add("old");
    copy.Assign(&source);
    EXPECT_EQ(Lines(copy), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(copy.Objects(1), &source);
    EXPECT_EQ(copy.Delimiter(), ';');
    EXPECT_TRUE(copy.Equals(&source));
    copy.AddStrings(&source);
    EXPECT_EQ(copy.Count(), 4);
    EXPECT_FALSE(copy.Equals(&source));
    TTestFont font;
    EXPECT_THROW(copy.Assign(&font), EConvertError);
}
