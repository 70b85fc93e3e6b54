/*
 * Implements the string lists: TStrings, whose shared operations (name=value pairs, text and
 * delimited-text conversion, searching, update counting) are built only on the virtual Get,
 * GetCount, Put, PutObject, Insert and Delete, and TStringList, which stores each line with an
 * optional object in `items_`. TStringList can keep itself sorted, with duplicates ignored,
 * rejected or accepted, and can destroy its objects when `ownsObjects_` is set. Each change is
 * wrapped in Changing and Changed, which fire OnChanging and OnChange only outside
 * BeginUpdate/EndUpdate; BeginUpdate fires Changing once on entry and EndUpdate fires Changed once
 * on the last exit. Names are compared through CompareStrings, which is case-insensitive for ASCII
 * letters unless the list is made case-sensitive.
 */
#include "platform/classes/Classes.h"
#include "platform/classes/Updating.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/NumConv.h"

#include <algorithm>
#include <numeric>

namespace kv {

KV_IMPLEMENT_CLASS(TStrings);
KV_IMPLEMENT_CLASS(TStringList);

namespace {

constexpr const char* SortedListError = "Operation not allowed on sorted string list";
constexpr const char* DuplicateString = "String list does not allow duplicates";

// Index of the character after the one at `i` (double-byte characters count as one).
std::size_t NextChar(std::string_view s, std::size_t i) {
    // Bytes below 0x80 are single-byte characters; otherwise max with 1 guarantees progress even
    // if CharLengthAt reports 0.
    if (static_cast<unsigned char>(s[i]) < 0x80)
        return i + 1;
    return i + std::max<std::size_t>(1, CharLengthAt(s, i));
}

unsigned char UpperAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Without regard to case of single-byte letters; double-byte characters compare
// as their bytes.
int CompareTextBytes(std::string_view a, std::string_view b) {
    // Walks both strings character by character; for example "abc" against "ABD" stops at 'C' and
    // 'D' and returns -1, while "ab" against "abc" runs out on the left and returns -1.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const std::size_t na = NextChar(a, i);
        const std::size_t nb = NextChar(b, j);
        if (na - i == 1 && nb - j == 1) {
            const int ca = UpperAscii(static_cast<unsigned char>(a[i]));
            const int cb = UpperAscii(static_cast<unsigned char>(b[j]));
            if (ca != cb)
                return ca - cb;
        } else if (const int c = a.substr(i, na - i).compare(b.substr(j, nb - j)); c != 0) {
            return c;
        }
        i = na;
        j = nb;
    }
    return (i < a.size()) ? 1 : (j < b.size() ? -1 : 0);
}

// Bytes 1 to 32 only, so NUL is not blank; bytes from 0x80 are never blank whatever the signedness
// of char.
bool IsBlank(char c) {
    return c >= 1 && c <= ' ';
}

// Unlike IsBlank, this includes NUL.
bool IsSpaceOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

// ---- TStrings -------------------------------------------------------------------

void TStrings::Error(const AnsiString& message) const {
    throw EStringListError(message);
}

void TStrings::IndexError(int index) const {
    // For example index 5 gives "List index out of bounds (5)".
    Error("List index out of bounds (" + IntToStr(index) + ")");
}

int TStrings::Add(const AnsiString& S) {
    // The count before the insert is the index the new line gets.
    const int index = GetCount();
    Insert(index, S);
    return index;
}

int TStrings::AddObject(const AnsiString& S, TObject* AObject) {
    const int index = Add(S);
    PutObject(index, AObject);
    return index;
}

void TStrings::AddStrings(TStrings* Strings) {
    const TUpdating updating(*this);
    for (int i = 0; i < Strings->Count(); ++i)
        AddObject(Strings->Get(i), Strings->GetObject(i));
}

// Insert and PutObject are separate virtual calls, so a descendant without objects still inserts
// the text.
void TStrings::InsertObject(int Index, const AnsiString& S, TObject* AObject) {
    Insert(Index, S);
    PutObject(Index, AObject);
}

void TStrings::Exchange(int Index1, int Index2) {
    const TUpdating updating(*this);
    // The first line is saved before it is overwritten; each step goes through Put and PutObject,
    // so any descendant works.
    const AnsiString text = Get(Index1);
    TObject* object = GetObject(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, text);
    PutObject(Index2, object);
}

void TStrings::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex)
        return;
    const TUpdating updating(*this);
    const AnsiString text = Get(CurIndex);
    TObject* object = GetObject(CurIndex);
    // Delete first and then insert at NewIndex, so NewIndex is the line's final position.
    Delete(CurIndex);
    InsertObject(NewIndex, text, object);
}

int TStrings::IndexOf(std::string_view S) const {
    for (int i = 0; i < GetCount(); ++i)
        if (CompareStrings(Get(i), S) == 0)
            return i;
    return -1;
}

int TStrings::IndexOfName(std::string_view Name) const {
    for (int i = 0; i < GetCount(); ++i) {
        const AnsiString line = Get(i);
        const std::size_t eq = line.find('=');
        // Only the part before the first '=' is the name: "a=b=c" has name "a" and value "b=c".
        if (eq != AnsiString::npos &&
            CompareStrings(std::string_view(line).substr(0, eq), Name) == 0)
            return i;
    }
    return -1;
}

int TStrings::IndexOfObject(const TObject* AObject) const {
    for (int i = 0; i < GetCount(); ++i)
        if (GetObject(i) == AObject)
            return i;
    return -1;
}

AnsiString TStrings::Names(int Index) const {
    const AnsiString line = Get(Index);
    const std::size_t eq = line.find('=');
    return eq == AnsiString::npos ? AnsiString() : line.substr(0, eq);
}

AnsiString TStrings::Values(std::string_view Name) const {
    const int index = IndexOfName(Name);
    return index < 0 ? AnsiString() : ValueFromIndex(index);
}

void TStrings::SetValues(std::string_view Name, const AnsiString& Value) {
    int index = IndexOfName(Name);
    // An empty value removes the pair; otherwise the line is rewritten with the caller's spelling
    // of the name, or appended when the name is new.
    if (!Value.empty()) {
        if (index < 0)
            index = Add(AnsiString());
        Put(index, AnsiString(Name) + "=" + Value);
    } else if (index >= 0) {
        Delete(index);
    }
}

AnsiString TStrings::ValueFromIndex(int Index) const {
    if (Index < 0)
        return {};
    const AnsiString line = Get(Index);
    const std::size_t eq = line.find('=');
    return eq == AnsiString::npos ? AnsiString() : line.substr(eq + 1);
}

void TStrings::SetValueFromIndex(int Index, const AnsiString& Value) {
    if (!Value.empty()) {
        // With a negative index an empty line is appended and its name is empty, so the line
        // becomes "=Value".
        if (Index < 0)
            Index = Add(AnsiString());
        Put(Index, Names(Index) + "=" + Value);
    } else if (Index >= 0) {
        Delete(Index);
    }
}

AnsiString TStrings::Text() const {
    // Every line, the last included, ends with CR LF; an empty list gives an empty string.
    AnsiString text;
    for (int i = 0; i < GetCount(); ++i) {
        text += Get(i);
        text += "\r\n";
    }
    return text;
}

void TStrings::SetText(std::string_view Value) {
    const TUpdating updating(*this);
    Clear();
    std::size_t p = 0;
    // CR LF, a lone CR and a lone LF each end a line; "a\r\nb\r\n" gives "a" and "b" with no empty
    // last line, while "a\n\nb" gives "a", "" and "b".
    while (p < Value.size()) {
        const std::size_t start = p;
        while (p < Value.size() && Value[p] != '\r' && Value[p] != '\n')
            ++p;
        Add(AnsiString(Value.substr(start, p - start)));
        if (p < Value.size() && Value[p] == '\r')
            ++p;
        if (p < Value.size() && Value[p] == '\n')
            ++p;
    }
}

AnsiString TStrings::DelimitedText() const {
    return JoinDelimited(delimiter_, quoteChar_);
}

void TStrings::SetDelimitedText(std::string_view Value) {
    SplitDelimited(Value, delimiter_, quoteChar_);
}

AnsiString TStrings::CommaText() const {
    return JoinDelimited(',', '"');
}

void TStrings::SetCommaText(std::string_view Value) {
    SplitDelimited(Value, ',', '"');
}

AnsiString TStrings::JoinDelimited(char delimiter, char quoteChar) const {
    const int count = GetCount();
    // A single empty line is written as two quote characters so that it differs from an empty
    // list, which gives an empty string.
    if (count == 1 && Get(0).empty())
        return AnsiString(2, quoteChar);
    AnsiString result;
    for (int i = 0; i < count; ++i) {
        const AnsiString line = Get(i);
        bool quote = false;
        // Only the lead byte of each character is tested, so a trail byte equal to the delimiter
        // does not force quoting.
        for (std::size_t p = 0; p < line.size() && !quote; p = NextChar(line, p)) {
            const char c = line[p];
            quote = IsSpaceOrControl(c) || c == quoteChar || c == delimiter;
        }
        if (i > 0)
            result += delimiter;
        if (!quote) {
            result += line;
            continue;
        }
        result += quoteChar;
        for (std::size_t p = 0; p < line.size();) {
            const std::size_t next = NextChar(line, p);
            // A single-byte quote character inside the line is doubled: with ',' and '"' the line
            // a "b becomes "a ""b".
            if (line[p] == quoteChar && next == p + 1)
                result += quoteChar;
            result.append(line, p, next - p);
            p = next;
        }
        result += quoteChar;
    }
    return result;
}

void TStrings::SplitDelimited(std::string_view Value, char delimiter, char quoteChar) {
    const TUpdating updating(*this);
    Clear();
    std::size_t p = 0;
    const std::size_t n = Value.size();
    // Blanks before the first item and around each delimiter are skipped.
    while (p < n && IsBlank(Value[p]))
        ++p;
    while (p < n) {
        AnsiString item;
        if (Value[p] == quoteChar) {
            ++p;
            while (p < n) {
                const std::size_t next = NextChar(Value, p);
                // Inside quotes a doubled quote character yields one; a single one closes the
                // item; a missing closing quote takes the rest of the value.
                if (next == p + 1 && Value[p] == quoteChar) {
                    if (p + 1 < n && Value[p + 1] == quoteChar) {
                        item += quoteChar;
                        p += 2;
                        continue;
                    }
                    ++p; // closing quote
                    break;
                }
                item.append(Value.substr(p, next - p));
                p = next;
            }
        } else {
            const std::size_t start = p;
            // An unquoted item also ends at a space or control byte, so "a b" gives two items, "a"
            // and "b".
            while (p < n && !IsSpaceOrControl(Value[p]) && Value[p] != delimiter)
                p = NextChar(Value, p);
            item.assign(Value.substr(start, p - start));
        }
        Add(item);
        while (p < n && IsBlank(Value[p]))
            ++p;
        if (p < n && Value[p] == delimiter) {
            // A delimiter as the very last byte adds an empty last item: "a," gives "a" and "",
            // but "a, " gives only "a".
            if (p + 1 == n)
                Add(AnsiString());
            do
                ++p;
            while (p < n && IsBlank(Value[p]));
        }
    }
}

void TStrings::BeginUpdate() {
    // SetUpdateState(true) runs while the counter is still 0, and SetUpdateState(false) below runs
    // once it is back at 0, so nested updates report only the outermost pair.
    if (updateCount_ == 0)
        SetUpdateState(true);
    ++updateCount_;
}

void TStrings::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate is ignored rather than driving the counter
    // negative.
    if (updateCount_ == 0)
        return;
    if (--updateCount_ == 0)
        SetUpdateState(false);
}

bool TStrings::Equals(const TStrings* Strings) const {
    if (!Strings || Strings->GetCount() != GetCount())
        return false;
    for (int i = 0; i < GetCount(); ++i)
        if (Get(i) != Strings->Get(i))
            return false;
    return true;
}

void TStrings::Assign(TPersistent* Source) {
    auto* source = dynamic_cast<TStrings*>(Source);
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    // Assigning a list to itself must stop here, because Clear would empty the source before
    // AddStrings reads it.
    if (source == this)
        return;
    const TUpdating updating(*this);
    Clear();
    delimiter_ = source->delimiter_;
    quoteChar_ = source->quoteChar_;
    AddStrings(source);
}

// The base class stores no objects; descendants that do override this and PutObject.
TObject* TStrings::GetObject(int) const {
    return nullptr;
}

void TStrings::Put(int Index, const AnsiString& S) {
    // Replacing a line as delete plus insert keeps its object in place.
    TObject* object = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, object);
}

void TStrings::PutObject(int, TObject*) {}

void TStrings::SetUpdateState(bool) {}

int TStrings::CompareStrings(std::string_view S1, std::string_view S2) const {
    return CompareTextBytes(S1, S2);
}

// ---- TStringList ----------------------------------------------------------------

TStringList::~TStringList() {
    OnChange = nullptr;
    OnChanging = nullptr;
    // Each object is taken out of its slot before it is destroyed.
    if (ownsObjects_)
        for (Item& item : items_)
            FreeObject(std::exchange(item.object, nullptr));
}

void TStringList::CheckIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(items_.size()))
        IndexError(index);
}

void TStringList::FreeObject(TObject* object) {
    DestroyObject(object);
}

int TStringList::Add(const AnsiString& S) {
    return AddObject(S, nullptr);
}

int TStringList::AddObject(const AnsiString& S, TObject* AObject) {
    int index = static_cast<int>(items_.size());
    // On a sorted list Find gives the insertion point; dupIgnore returns the existing line's index
    // without adding or storing AObject, dupError throws, and dupAccept inserts before the equal
    // lines.
    if (sorted_ && Find(S, index)) {
        if (duplicates_ == dupIgnore)
            return index;
        if (duplicates_ == dupError)
            Error(DuplicateString);
    }
    InsertItem(index, S, AObject);
    return index;
}

void TStringList::Insert(int Index, const AnsiString& S) {
    if (sorted_)
        Error(SortedListError);
    // Index may equal the count, which appends.
    if (Index < 0 || Index > static_cast<int>(items_.size()))
        IndexError(Index);
    InsertItem(Index, S, nullptr);
}

void TStringList::InsertItem(int index, const AnsiString& s, TObject* object) {
    Changing();
    items_.insert(items_.begin() + index, Item{s, object});
    Changed();
}

void TStringList::Delete(int Index) {
    CheckIndex(Index);
    Changing();
    // The object is erased from the vector before it is freed, so the list no longer refers to it
    // while it is destroyed.
    TObject* object = items_[static_cast<std::size_t>(Index)].object;
    items_.erase(items_.begin() + Index);
    if (ownsObjects_)
        FreeObject(object);
    Changed();
}

void TStringList::Clear() {
    // Clearing an empty list fires no events.
    if (items_.empty())
        return;
    Changing();
    std::vector<Item> old;
    // The items are moved out first, so the list is already empty while owned objects are
    // destroyed.
    old.swap(items_);
    if (ownsObjects_)
        for (Item& item : old)
            FreeObject(item.object);
    Changed();
}

void TStringList::Exchange(int Index1, int Index2) {
    CheckIndex(Index1);
    CheckIndex(Index2);
    Changing();
    std::swap(items_[static_cast<std::size_t>(Index1)], items_[static_cast<std::size_t>(Index2)]);
    Changed();
}

void TStringList::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex)
        return;
    if (sorted_)
        Error(SortedListError);
    CheckIndex(CurIndex);
    // NewIndex must name an existing line: [a, b, c] with Move(0, 2) becomes [b, c, a].
    CheckIndex(NewIndex);
    Changing();
    Item item = std::move(items_[static_cast<std::size_t>(CurIndex)]);
    items_.erase(items_.begin() + CurIndex);
    items_.insert(items_.begin() + NewIndex, std::move(item));
    Changed();
}

int TStringList::IndexOf(std::string_view S) const {
    if (sorted_) {
        // A sorted list is searched by binary search; otherwise the scan is linear.
        int index = -1;
        return Find(S, index) ? index : -1;
    }
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (CompareStrings(items_[i].text, S) == 0)
            return static_cast<int>(i);
    return -1;
}

int TStringList::IndexOfName(std::string_view Name) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const std::string_view line = items_[i].text;
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos && CompareStrings(line.substr(0, eq), Name) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

bool TStringList::Find(std::string_view S, int& Index) const {
    bool found = false;
    int low = 0;
    // For items [a, c, e] and S = "d": mid 1 gives "c" < "d", so low = 2; mid 2 gives "e" > "d",
    // so high = 1; Index = 2, the insertion point, and false.
    int high = static_cast<int>(items_.size()) - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int c = CompareStrings(items_[static_cast<std::size_t>(mid)].text, S);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                // Without dupAccept the search stops at the first equal line it meets; with
                // dupAccept it keeps narrowing to the left and ends on the first of the equal
                // lines.
                if (duplicates_ != dupAccept)
                    low = mid;
            }
        }
    }
    Index = low;
    return found;
}

void TStringList::Sort() {
    CustomSort([](TStringList* list, int a, int b) {
        return list->CompareStrings(list->items_[static_cast<std::size_t>(a)].text,
                                    list->items_[static_cast<std::size_t>(b)].text);
    });
}

void TStringList::CustomSort(const TStringListSortCompare& Compare) {
    // A sorted list is already in order, so SetSorted and SetCaseSensitive call Sort while
    // `sorted_` is still false.
    if (sorted_ || items_.size() < 2)
        return;
    Changing();
    std::vector<int> order(items_.size());
    std::iota(order.begin(), order.end(), 0);
    // Compare sees the list as it was; the new order is applied afterwards.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return Compare(this, a, b) < 0; });
    std::vector<Item> sorted;
    sorted.reserve(items_.size());
    for (int i : order)
        sorted.push_back(std::move(items_[static_cast<std::size_t>(i)]));
    items_.swap(sorted);
    Changed();
}

void TStringList::SetSorted(bool value) {
    if (sorted_ == value)
        return;
    // Sorting happens before the flag is set; clearing the flag keeps the current order.
    if (value)
        Sort();
    sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
    if (caseSensitive_ == value)
        return;
    caseSensitive_ = value;
    if (sorted_) {
        // The flag is lowered for the call because CustomSort does nothing on a sorted list; the
        // lines are re-sorted by the new comparison.
        sorted_ = false;
        Sort();
        sorted_ = true;
    }
}

AnsiString TStringList::Get(int Index) const {
    CheckIndex(Index);
    return items_[static_cast<std::size_t>(Index)].text;
}

int TStringList::GetCount() const {
    return static_cast<int>(items_.size());
}

TObject* TStringList::GetObject(int Index) const {
    CheckIndex(Index);
    return items_[static_cast<std::size_t>(Index)].object;
}

void TStringList::Put(int Index, const AnsiString& S) {
    // Replacing text could break the sort order, so it is refused on a sorted list.
    if (sorted_)
        Error(SortedListError);
    CheckIndex(Index);
    Changing();
    items_[static_cast<std::size_t>(Index)].text = S;
    Changed();
}

void TStringList::PutObject(int Index, TObject* AObject) {
    CheckIndex(Index);
    Changing();
    items_[static_cast<std::size_t>(Index)].object = AObject;
    Changed();
}

void TStringList::SetUpdateState(bool Updating) {
    if (Updating)
        Changing();
    else
        Changed();
}

int TStringList::CompareStrings(std::string_view S1, std::string_view S2) const {
    // Case-sensitive comparison is plain byte order; otherwise ASCII letters are compared without
    // regard to case.
    if (caseSensitive_)
        return S1.compare(S2);
    return CompareTextBytes(S1, S2);
}

void TStringList::Changing() {
    // Inside BeginUpdate/EndUpdate the events are held back; SetUpdateState fires them once at the
    // start and the end.
    if (UpdateCount() == 0)
        CallEvent(OnChanging, this);
}

void TStringList::Changed() {
    if (UpdateCount() == 0)
        CallEvent(OnChange, this);
}

} // namespace kv
