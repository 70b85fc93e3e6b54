/*
 * Provides a data set with a current-record cursor, edit states and a window of buffered records,
 * the data source that relays its events, and the data links that controls attach to. Storage is
 * reached only through the Internal* methods (open, close, record count, values by index, insert,
 * post, delete, row ids); TDataSet itself keeps the cursor index cur_, the window start, the
 * bof/eof flags, the calculated-field values and the state. Changes travel as DataEvent calls from
 * the data set to each registered TDataSource, which passes them to its links and raises
 * OnDataChange, OnUpdateData or OnStateChange. DisableControls holds that relay back until
 * EnableControls sends one catch-up event. A filter is parsed into an expression tree when its
 * text is set and evaluated per row while the state is dsFilter for that row.
 */
#include "platform/data/DB.h"

#include "platform/classes/Updating.h"
#include "platform/rtl/NumConv.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <utility>

namespace kv {

namespace {

// A single shared Null, so functions that return const Variant& have a value that outlives the
// call.
const Variant& NullValue() {
    static const Variant v = Null();
    return v;
}

// Text is either of the two string variant kinds; comparison and key matching treat both as text.
bool IsTextVar(const Variant& v) {
    TVarType t = VarType(v);
    return t == varString || t == varOleStr;
}

// Restores a value on scope exit.
template <class T> class TRestore {
public:
    // Used to set calculating_, state_ and filterRow_ for a nested call; the saved value comes
    // back on every exit path, exceptions included.
    TRestore(T& target, T value) : target_(target), saved_(target) { target_ = value; }
    ~TRestore() { target_ = saved_; }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

private:
    T& target_;
    T saved_;
};

// Splits a ';'-separated list, trimming each name and dropping empty ones: ' A ;; B; ' gives A and
// B. The loop runs while start <= size, so a last name with no trailing ';' is still taken.
std::vector<AnsiString> SplitNames(std::string_view names) {
    std::vector<AnsiString> out;
    std::size_t start = 0;
    while (start <= names.size()) {
        std::size_t p = names.find(';', start);
        if (p == std::string_view::npos)
            p = names.size();
        AnsiString name = Trim(names.substr(start, p - start));
        if (!name.empty())
            out.push_back(std::move(name));
        start = p + 1;
    }
    return out;
}

} // namespace

// ---- Filter expressions ---------------------------------------------------------

struct TDataSet::FilterNode {
    // A node of the parsed filter: Or and And hold two children, Not holds only left, Compare
    // holds two operand nodes plus op, and FieldRef and Literal are leaves with a field name or a
    // constant.
    enum Kind { Or, And, Not, Compare, FieldRef, Literal } kind = Literal;
    AnsiString op; // =, <>, <, >, <=, >=
    AnsiString name;
    Variant value;
    std::shared_ptr<const FilterNode> left, right;

    // A field reference reads the field through the data set, which during filtering gives the
    // value from the row being tested; any other node gives its stored constant.
    Variant Operand(const TDataSet& ds) const {
        if (kind == FieldRef)
            return ds.FieldByName(name)->Value();
        return value;
    }

    bool Eval(const TDataSet& ds) const {
        switch (kind) {
        case Or:
            return left->Eval(ds) || right->Eval(ds);
        case And:
            return left->Eval(ds) && right->Eval(ds);
        case Not:
            return !left->Eval(ds);
        case Compare:
            return EvalCompare(ds);
        // A leaf used alone as a condition is converted to a boolean, so a bare [Active] is a
        // complete filter.
        default:
            return VarToBool(Operand(ds));
        }
    }

    bool EvalCompare(const TDataSet& ds) const {
        Variant a = left->Operand(ds);
        Variant b = right->Operand(ds);
        bool ci = ds.FilterOptions().Contains(foCaseInsensitive);
        // With any null side, = is true only when both are null, <> only when exactly one is, and
        // the ordering operators are false.
        if (VarIsEmptyOrNull(a) || VarIsEmptyOrNull(b)) {
            bool bothNull = VarIsEmptyOrNull(a) && VarIsEmptyOrNull(b);
            if (op == "=")
                return bothNull;
            if (op == "<>")
                return !bothNull;
            return false;
        }
        // A quoted literal ending in '*' on the right of = is a prefix match unless
        // foNoPartialCompare is set: Name = 'Sm*' compares the field's first 2 characters with
        // 'Sm'. A lone '*' leaves an empty key and matches any non-null text.
        if (op == "=" && right->kind == Literal && IsTextVar(b) &&
            !ds.FilterOptions().Contains(foNoPartialCompare)) {
            AnsiString key = VarToStr(b);
            if (!key.empty() && key.back() == '*') {
                key.pop_back();
                AnsiString text = VarToStr(a).substr(0, key.size());
                return ci ? SameText(text, key) : text == key;
            }
        }
        // Everything else goes through CompareValues, so number, text and mixed comparisons follow
        // its rules, with case folding from foCaseInsensitive.
        int c = CompareValues(a, b, ci);
        if (op == "=")
            return c == 0;
        if (op == "<>")
            return c != 0;
        if (op == "<")
            return c < 0;
        if (op == ">")
            return c > 0;
        if (op == "<=")
            return c <= 0;
        return c >= 0;
    }
};

// Recursive-descent parser in which or binds loosest, then and, then not and comparisons: 'a = 1
// or b = 2 and c = 3' groups as a = 1 or (b = 2 and c = 3). It reads through a string_view, so the
// text must outlive Parse.
class TDataSet::FilterParser {
public:
    explicit FilterParser(std::string_view text) : s_(text) {}

    // Anything but blanks after the top-level expression is an error reported with its position.
    std::shared_ptr<const FilterNode> Parse() {
        auto node = ParseOr();
        SkipBlanks();
        if (pos_ < s_.size())
            Fail("unexpected text");
        return node;
    }

private:
    using Node = std::shared_ptr<FilterNode>;

    // The position is reported 1-based: failing at pos_ 4 says 'at 5'.
    [[noreturn]] void Fail(const char* what) const {
        DatabaseError("Filter expression incorrectly formatted: " + AnsiString(what) + " at " +
                      IntToStr(static_cast<std::int64_t>(pos_) + 1) + " in '" + AnsiString(s_) +
                      "'");
    }
    void SkipBlanks() {
        // Every character code up to and including space counts as blank, control characters among
        // them.
        while (pos_ < s_.size() && static_cast<unsigned char>(s_[pos_]) <= ' ')
            ++pos_;
    }
    // A keyword matches case-insensitively only when no letter, digit or '_' follows it, so a
    // field named notes is not read as 'not' followed by 'es'. Blanks before the keyword are
    // skipped even when it does not match.
    bool Keyword(std::string_view word) {
        SkipBlanks();
        if (s_.size() - pos_ < word.size() || !SameText(s_.substr(pos_, word.size()), word))
            return false;
        std::size_t end = pos_ + word.size();
        if (end < s_.size() &&
            (std::isalnum(static_cast<unsigned char>(s_[end])) || s_[end] == '_'))
            return false;
        pos_ = end;
        return true;
    }
    std::shared_ptr<FilterNode> Binary(FilterNode::Kind kind, Node l, Node r) {
        auto n = std::make_shared<FilterNode>();
        n->kind = kind;
        n->left = std::move(l);
        n->right = std::move(r);
        return n;
    }
    // Left-associative: 'a or b or c' becomes ((a or b) or c).
    Node ParseOr() {
        Node left = ParseAnd();
        while (Keyword("or"))
            left = Binary(FilterNode::Or, left, ParseAnd());
        return left;
    }
    Node ParseAnd() {
        Node left = ParseUnary();
        while (Keyword("and"))
            left = Binary(FilterNode::And, left, ParseUnary());
        return left;
    }
    Node ParseUnary() {
        // not applies to a single term, so 'not a = 1 and b' is (not a = 1) and b.
        if (Keyword("not"))
            return Binary(FilterNode::Not, ParseUnary(), nullptr);
        SkipBlanks();
        // Parentheses start again at the loosest level.
        if (pos_ < s_.size() && s_[pos_] == '(') {
            ++pos_;
            Node inner = ParseOr();
            SkipBlanks();
            if (pos_ >= s_.size() || s_[pos_] != ')')
                Fail("')' expected");
            ++pos_;
            return inner;
        }
        Node left = ParseOperand();
        SkipBlanks();
        AnsiString op = ParseOperator();
        // With no operator after it, only a bare field reference may stand alone; a lone literal
        // is an error.
        if (op.empty()) {
            if (left->kind == FilterNode::FieldRef)
                return left;
            Fail("operator expected");
        }
        Node right = ParseOperand();
        auto n = Binary(FilterNode::Compare, left, right);
        n->op = op;
        return n;
    }
    AnsiString ParseOperator() {
        // Two-character operators are tried first, so '<=' is not read as '<' followed by '='.
        static const char* ops[] = {"<>", "<=", ">=", "=", "<", ">"};
        for (const char* op : ops) {
            std::string_view o(op);
            if (s_.substr(pos_, o.size()) == o) {
                pos_ += o.size();
                return AnsiString(o);
            }
        }
        return {};
    }
    // An operand is a quoted string in ' or ", a [bracketed] field name that may hold spaces, a
    // number, the word null, or a bare identifier taken as a field name; bare names may contain
    // dots and bytes at or above 0x80.
    Node ParseOperand() {
        SkipBlanks();
        if (pos_ >= s_.size())
            Fail("operand expected");
        auto n = std::make_shared<FilterNode>();
        char c = s_[pos_];
        if (c == '\'' || c == '"') {
            n->kind = FilterNode::Literal;
            n->value = Variant(ParseQuoted(c));
        } else if (c == '[') {
            // Brackets do not nest: the name runs to the first ']'.
            std::size_t end = s_.find(']', pos_);
            if (end == std::string_view::npos)
                Fail("']' expected");
            n->kind = FilterNode::FieldRef;
            n->name = AnsiString(s_.substr(pos_ + 1, end - pos_ - 1));
            pos_ = end + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
            // A number begins with a digit, '-' or '.', then takes digits, '.', E and e; the whole
            // run goes through TryStrToFloat, so every numeric literal is stored as a double and a
            // run such as '1..2' is an error.
            std::size_t start = pos_++;
            while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) ||
                                        s_[pos_] == '.' || s_[pos_] == 'E' || s_[pos_] == 'e'))
                ++pos_;
            double d = 0;
            if (!TryStrToFloat(AnsiString(s_.substr(start, pos_ - start)), d))
                Fail("number expected");
            n->kind = FilterNode::Literal;
            n->value = Variant(d);
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
                   static_cast<unsigned char>(c) >= 0x80) {
            std::size_t start = pos_;
            while (pos_ < s_.size() &&
                   (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_' ||
                    s_[pos_] == '.' || static_cast<unsigned char>(s_[pos_]) >= 0x80))
                ++pos_;
            AnsiString word(s_.substr(start, pos_ - start));
            // null in any case is the null literal, never a field name.
            if (SameText(word, "null")) {
                n->kind = FilterNode::Literal;
                n->value = Null();
            } else {
                n->kind = FilterNode::FieldRef;
                n->name = word;
            }
        } else {
            Fail("operand expected");
        }
        return n;
    }
    // A doubled quote character inside stands for one: 'it''s' gives it's. The other quote kind is
    // ordinary text inside.
    AnsiString ParseQuoted(char quote) {
        AnsiString out;
        ++pos_;
        for (;;) {
            if (pos_ >= s_.size())
                Fail("unterminated string");
            char c = s_[pos_++];
            if (c == quote) {
                if (pos_ < s_.size() && s_[pos_] == quote) {
                    out += quote;
                    ++pos_;
                    continue;
                }
                return out;
            }
            out += c;
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

// ---- TDataSet -------------------------------------------------------------------

TDataSet::TDataSet(TComponent* AOwner)
    : TComponent(AOwner), fields_(this), fieldDefs_(std::make_unique<TFieldDefs>(this)) {}

// Data sources are detached first; the loop runs over a copy because SetDataSet(nullptr) removes
// the source from dataSources_. Each field is then told its data set is gone before the list is
// cleared.
TDataSet::~TDataSet() {
    for (TDataSource* source : std::vector<TDataSource*>(dataSources_))
        source->SetDataSet(nullptr);
    for (TField* field : std::vector<TField*>(fields_.begin(), fields_.end()))
        field->DataSetDestroyed();
    fields_.Clear();
}

// Data sources are detached here, before destruction proper; the destructor's loop then finds the
// list already emptied by RemoveDataSource.
void TDataSet::BeforeDestruction() {
    Destroying();
    for (TDataSource* source : std::vector<TDataSource*>(dataSources_))
        source->SetDataSet(nullptr);
    TComponent::BeforeDestruction();
}

// A field leaving the component tree is dropped from the field list, so the list keeps no pointer
// to it.
void TDataSet::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove) {
        if (auto* field = dynamic_cast<TField*>(AComponent))
            fields_.Remove(field);
    }
}

// An Active value read from a stream was only stored in streamedActive_; it is applied now that
// loading is complete.
void TDataSet::Loaded() {
    TComponent::Loaded();
    if (streamedActive_) {
        streamedActive_ = false;
        SetActive(true);
    }
}

void TDataSet::CheckActive() const {
    if (state_ == dsInactive)
        DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckInactive() const {
    if (state_ != dsInactive)
        DatabaseError("Cannot perform this operation on an open dataset", this);
}

void TDataSet::CheckEditing() const {
    if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey)
        DatabaseError("Dataset not in edit or insert mode", this);
}

void TDataSet::SetFieldDefs(TFieldDefs* value) {
    fieldDefs_->Assign(value);
}

// Turning read-only on while editing cancels the edit first, so unposted changes are dropped.
void TDataSet::SetReadOnly(bool value) {
    if (value && Editing())
        Cancel();
    readOnly_ = value;
}

// --- Opening ---

void TDataSet::SetActive(bool value) {
    // While loading or reading, the value is only stored; Loaded opens the set later.
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csReading)) {
        streamedActive_ = value;
        return;
    }
    if (Active() == value)
        return;
    if (value) {
        CallEvent(BeforeOpen, this);
        state_ = dsOpening; // quietly: links hear of the opening once it is done
        // If the cursor fails to open, the state goes back to dsInactive before the error
        // propagates, so the set is not left in dsOpening.
        try {
            OpenCursor();
        } catch (...) {
            state_ = dsInactive;
            throw;
        }
        // The cursor starts on the first record, or at -1 with eof when there are none.
        bof_ = true;
        windowFirst_ = 0;
        tempRecord_ = -1;
        InternalSync();
        int count = InternalRecordCount();
        cur_ = count > 0 ? 0 : -1;
        eof_ = count == 0;
        // SetState sends deUpdateState, so links see the open set only after the cursor and window
        // are placed.
        SetState(dsBrowse);
        ComputeCalcValues();
        // A nested data set that fails to open closes this one too, and then the error propagates.
        try {
            OpenNestedDataSets();
        } catch (...) {
            Close();
            throw;
        }
        CallEvent(AfterOpen, this);
        // AfterScroll runs on open only when there is a record.
        if (!IsEmpty())
            DoAfterScroll();
    } else {
        // While the component is being destroyed the set still closes, but without BeforeClose and
        // AfterClose.
        bool destroying = ComponentState().Contains(csDestroying);
        if (!destroying)
            CallEvent(BeforeClose, this);
        // A pending edit or insert is dropped, not posted.
        EndEditBuffer();
        SetState(dsInactive);
        CloseCursor();
        if (!destroying)
            CallEvent(AfterClose, this);
    }
}

// Fields are created from field defs only when none exist; BindFields then gives every field its
// slot. On any failure storage is closed, with errors from that close ignored so the first error
// is the one rethrown, and fields created by default are destroyed.
void TDataSet::OpenCursor() {
    try {
        InternalOpen();
        if (fields_.Count() == 0)
            CreateFields();
        BindFields();
    } catch (...) {
        try {
            InternalClose();
        } catch (...) {
        }
        if (defaultFields_)
            DestroyDefaultFields();
        throw;
    }
}

// The loop runs over a copy of the field list, so changes to fields_ during a nested Open do not
// disturb it.
void TDataSet::OpenNestedDataSets() {
    for (TField* f : std::vector<TField*>(fields_.begin(), fields_.end()))
        if (auto* field = dynamic_cast<TDataSetField*>(f))
            if (TDataSet* nested = field->NestedDataSet(); nested && !nested->Active())
                nested->Open();
}

// After closing, every field is unbound to slot -1, so reads give Null until the next open.
void TDataSet::CloseCursor() {
    InternalClose();
    if (defaultFields_)
        DestroyDefaultFields();
    for (TField* f : fields_)
        f->Bind(-1, 0);
    calcValues_.clear();
    calcCount_ = 0;
    cur_ = -1;
    bof_ = eof_ = true;
}

// Fields made here are marked as defaults, so closing or a failed open destroys them again.
void TDataSet::CreateFields() {
    for (int i = 0; i < fieldDefs_->Count(); ++i)
        fieldDefs_->Items(i)->CreateField(this, this);
    defaultFields_ = true;
}

// Only fields this data set owns are destroyed; fields owned by another component go back into the
// list.
void TDataSet::DestroyDefaultFields() {
    std::vector<TComponent*> own;
    std::vector<TField*> list(fields_.begin(), fields_.end());
    fields_.Clear();
    for (TField* f : list)
        if (f->Owner() == this)
            own.push_back(f);
        else
            fields_.Add(f);
    DestroyOwned(own);
    defaultFields_ = false;
}

// Calculated fields get consecutive slots 0..n-1 in calcValues_; the rest start unbound until
// InternalBindFields gives them storage slots. A data field still without a slot names a column
// storage does not have, and opening fails.
void TDataSet::BindFields() {
    calcCount_ = 0;
    for (TField* f : fields_) {
        if (f->Calculated())
            f->Bind(calcCount_++, 0);
        else
            f->Bind(-1, 0);
    }
    InternalBindFields();
    for (TField* f : fields_)
        if (!f->Calculated() && f->Slot() < 0 && f->FieldKind() == fkData)
            DatabaseError("Field '" + f->DisplayName() + "' not found", this);
    calcValues_.assign(static_cast<std::size_t>(calcCount_), Null());
}

void TDataSet::AttachField(TField* field) {
    fields_.Add(field);
    FieldListChanged();
}

void TDataSet::DetachField(TField* field) {
    if (heldFieldChanges_.field == field)
        heldFieldChanges_.severalFields = true; // never names a field that is gone
    fields_.Remove(field);
    FieldListChanged();
}

void TDataSet::FieldListChanged() {
    if (Active())
        DataEvent(deFieldListChange);
}

// While fieldChangesLock_ is above 0, changes are merged for EndFieldChanges instead of sent at
// once.
void TDataSet::FieldPropertyChanged(TField* field, bool layoutAffected) {
    if (!Active())
        return;
    if (fieldChangesLock_ > 0)
        heldFieldChanges_.Add(field, layoutAffected);
    else
        DataEvent(layoutAffected ? deLayoutChange : deDataSetChange, field);
}

// Keeps the first changed field; a later, different field sets severalFields so the final event
// names none. Display and layout changes are flagged apart.
void TDataSet::HeldFieldChanges::Add(TField* changed, bool layoutAffected) {
    if (!display && !layout)
        field = changed;
    else if (changed != field)
        severalFields = true;
    (layoutAffected ? layout : display) = true;
}

// Only the end that brings the lock to 0 sends anything, and an end with no lock is ignored. Held
// changes are taken and reset even when the set is inactive. Display changes to field X alone send
// deDataSetChange with X; changes to X and Y send it with nullptr, so every link reacts.
void TDataSet::EndFieldChanges() {
    if (fieldChangesLock_ == 0 || --fieldChangesLock_ > 0)
        return;
    const HeldFieldChanges held = std::exchange(heldFieldChanges_, {});
    if (!Active())
        return;
    TField* field = held.severalFields ? nullptr : held.field;
    if (held.display)
        DataEvent(deDataSetChange, field);
    if (held.layout)
        DataEvent(deLayoutChange, field);
}

void TDataSet::GetFieldNames(TStrings* list) const {
    // Clearing and adding happen inside one update, so the list sends a single change notice.
    const TUpdating updating(*list);
    list->Clear();
    for (TField* f : fields_)
        list->Add(f->FieldName());
}

std::vector<TField*> TDataSet::GetFieldList(std::string_view names) const {
    std::vector<TField*> out;
    for (const AnsiString& name : SplitNames(names))
        out.push_back(FieldByName(name));
    return out;
}

// One name gives the plain value; several give a 0-based variant array in the order listed.
Variant TDataSet::FieldValues(std::string_view names) const {
    std::vector<TField*> list = GetFieldList(names);
    if (list.size() == 1)
        return list[0]->Value();
    Variant result = VarArrayCreate({0, static_cast<int>(list.size()) - 1});
    for (std::size_t i = 0; i < list.size(); ++i)
        result.Item(static_cast<int>(i)) = list[i]->Value();
    return result;
}

void TDataSet::SetFieldValues(std::string_view names, const Variant& value) {
    std::vector<TField*> list = GetFieldList(names);
    if (list.size() == 1) {
        list[0]->SetValue(value);
        return;
    }
    // Several names need an array with at least that many elements; KeyArray raises the error
    // otherwise.
    std::vector<Variant> keys = KeyArray(value, list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i]->SetValue(keys[i]);
}

// Only data fields become Null; nested data set fields and calculated ones keep their values.
void TDataSet::ClearFields() {
    CheckEditing();
    for (TField* f : fields_)
        if (f->FieldKind() == fkData && f->DataType() != ftDataSet)
            InternalValueRef(*f) = Null();
    DataEvent(deDataSetChange);
}

// --- Reading and writing values ---

int TDataSet::ReadIndex() const {
    // With no temporary record, reads use the cursor. A temporary record is a window offset, and
    // positions after the insert point move down one because the inserted record is not in storage
    // yet: window 10, offset 3, inserting at 12 gives 13, which reads storage index 12.
    if (tempRecord_ < 0)
        return cur_;
    const int index = windowFirst_ + tempRecord_;
    return insertAt_ >= 0 && index > insertAt_ ? index - 1 : index;
}

// True when the record being read is the one under edit or insert: always when no temporary record
// is set, otherwise only when the window position is the edit or insert position.
bool TDataSet::ReadsEditBuffer() const {
    if (!editingBuffer_)
        return false;
    if (tempRecord_ < 0)
        return true;
    return windowFirst_ + tempRecord_ == (insertAt_ >= 0 ? insertAt_ : cur_);
}

// Calculated fields read a scratch value first, then calcValues_. Other fields read the filter row
// in dsFilter, the key buffer in dsSetKey, the edit buffer when it applies, and otherwise storage
// at ReadIndex; an index outside storage reads Null.
Variant TDataSet::GetFieldValue(const TField& field) const {
    if (state_ == dsInactive)
        return NullValue(); // a closed dataset has no record: its fields read as empty
    if (field.Calculated()) {
        if (const Variant* scratch = ScratchValue(field))
            return *scratch;
        int slot = field.Slot();
        return slot >= 0 && slot < static_cast<int>(calcValues_.size())
                   ? calcValues_[static_cast<std::size_t>(slot)]
                   : NullValue();
    }
    if (field.Slot() < 0)
        return NullValue();
    if (state_ == dsFilter)
        return InternalGetValue(field, FilterRecord);
    if (state_ == dsSetKey && tempRecord_ < 0)
        return InternalGetValue(field, KeyRecord);
    InternalSync();
    if (ReadsEditBuffer())
        return InternalGetValue(field, BufferRecord);
    int index = ReadIndex();
    if (index < 0 || index >= InternalRecordCount())
        return NullValue();
    return InternalGetValue(field, index);
}

namespace {

// Writes `value` into a record's slot. A slot holding Empty or Null has nothing to
// release and takes the value by a move; a by-reference value gives the value it
// refers to.
void StoreValue(Variant& slot, Variant&& value) {
    if (value.VarType() == (varByRef | varVariant)) {
        slot = std::as_const(value);
        return;
    }
    if (const TVarType vt = slot.VarType(); vt == varEmpty || vt == varNull) {
        std::construct_at(&slot, std::move(value));
        return;
    }
    slot = std::move(value);
}

} // namespace

void TDataSet::SetFieldValue(TField& field, const Variant& value) {
    // The copy lets both overloads share the moving path.
    SetFieldValue(field, Variant(value));
}

void TDataSet::SetFieldValue(TField& field, Variant&& value) {
    // Outside a calculation, writing a calculated field stores a scratch value for the current
    // edit; during a calculation it sets calcValues_ directly.
    if (field.Calculated()) {
        if (!calculating_) {
            WriteScratchValue(field, value);
            return;
        }
        int slot = field.Slot();
        if (slot >= 0 && slot < static_cast<int>(calcValues_.size()))
            calcValues_[static_cast<std::size_t>(slot)] = value;
        return;
    }
    // Internal calculated fields live in the record, so during a calculation they are written
    // without the edit-mode checks.
    if (calculating_ && field.FieldKind() == fkInternalCalc) {
        InternalValueRef(field) = value;
        return;
    }
    CheckEditing();
    // In dsSetKey the read-only check and validation are both skipped, because key values are
    // written only to the key buffer.
    if (state_ != dsSetKey && field.ReadOnly())
        DatabaseError("Field '" + field.DisplayName() + "' cannot be modified");
    if (field.Slot() < 0)
        DatabaseError("Field '" + field.DisplayName() + "' not found", this);
    Variant& slot = InternalValueRef(field);
    // The old value is kept so a failing Validate puts it back before rethrowing.
    Variant old = slot;
    StoreValue(slot, std::move(value));
    if (state_ != dsSetKey) {
        try {
            field.Validate();
        } catch (...) {
            InternalValueRef(field) = std::move(old);
            throw;
        }
    }
    // deFieldChange marks the record modified and runs the field's Change through DataEvent.
    DataEvent(deFieldChange, &field);
}

// --- Navigation ---

bool TDataSet::IsEmpty() const {
    if (state_ == dsInactive)
        return true;
    // A record being inserted counts as content even while storage is empty.
    if (state_ == dsInsert)
        return false;
    InternalSync();
    return InternalRecordCount() == 0;
}

int TDataSet::RecordCount() const {
    if (state_ == dsInactive)
        return 0;
    InternalSync();
    return InternalRecordCount();
}

int TDataSet::RecNo() const {
    // 1-based: cur_ of -1 on an empty open set gives 0, the same as a closed set.
    if (state_ == dsInactive)
        return 0;
    InternalSync();
    return cur_ + 1;
}

void TDataSet::SetRecNo(int value) {
    CheckBrowseMode();
    InternalSync();
    int count = InternalRecordCount();
    if (count == 0)
        return;
    // Out-of-range values are clamped: with 5 records, 0 goes to record 1 and 9 to record 5.
    // Moving to the current record fires no scroll events.
    int index = std::clamp(value - 1, 0, count - 1);
    if (index == cur_)
        return;
    DoBeforeScroll();
    cur_ = index;
    bof_ = eof_ = false;
    AfterMove(deDataSetChange, 0);
    DoAfterScroll();
}

void TDataSet::SetCurrentIndex(int index) {
    cur_ = index;
}

void TDataSet::First() {
    CheckBrowseMode();
    DoBeforeScroll();
    InternalSync();
    int count = InternalRecordCount();
    cur_ = count > 0 ? 0 : -1;
    bof_ = true;
    eof_ = count == 0;
    AfterMove(deDataSetChange, 0);
    DoAfterScroll();
}

void TDataSet::Last() {
    CheckBrowseMode();
    DoBeforeScroll();
    InternalBeforeLast();
    InternalSync();
    int count = InternalRecordCount();
    // The last record is count-1; an empty set gives -1 with both bof and eof.
    cur_ = count - 1;
    eof_ = true;
    bof_ = count == 0;
    AfterMove(deDataSetChange, 0);
    DoAfterScroll();
}

void TDataSet::Next() {
    MoveBy(1);
}

void TDataSet::Prior() {
    MoveBy(-1);
}

// Returns the signed number of records moved. Past the last stored record, InternalBeforeMoveNext
// may make more available, and eof is set when it returns false; moving back stops at index 0 with
// bof. With 3 records on index 1, MoveBy(5) moves 1 and sets eof unless more records arrive.
// Nothing moves and AfterScroll is skipped when already at eof going forward or bof going back.
int TDataSet::MoveBy(int distance) {
    CheckBrowseMode();
    int moved = 0;
    DoBeforeScroll();
    InternalSync();
    if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
        bof_ = eof_ = false;
        while (distance > 0) {
            if (cur_ + 1 < InternalRecordCount()) {
                ++cur_;
                --distance;
                ++moved;
            } else if (!InternalBeforeMoveNext()) {
                eof_ = true;
                break;
            }
            // Storage is synced after each step because InternalBeforeMoveNext may have changed
            // the record count.
            InternalSync();
        }
        while (distance < 0) {
            if (cur_ > 0) {
                --cur_;
                ++distance;
                --moved;
            } else {
                bof_ = true;
                break;
            }
        }
        AfterMove(deDataSetScroll, moved);
        DoAfterScroll();
    }
    return moved;
}

// Each move adjusts the window, recomputes calculated fields for the new record, then tells
// sources; distance goes on to links as the scroll info.
void TDataSet::AfterMove(TDataEvent event, int distance) {
    MoveWindow();
    ComputeCalcValues();
    DataEvent(event, nullptr, distance);
}

void TDataSet::MoveWindow() {
    // The window follows the current record (or the one being inserted) and
    // shows as many records as there are.
    const bool inserting = insertAt_ >= 0;
    const int total = InternalRecordCount() + (inserting ? 1 : 0);
    const int focus = inserting ? insertAt_ : cur_;
    // With 10 records, 3 buffers and the window at 0, moving to 5 gives 5 >= 0+3, so the start
    // becomes 3 and shows 3..5. The start is then capped so the window does not run past the end
    // and kept within 0..total-1.
    if (focus < windowFirst_)
        windowFirst_ = std::max(focus, 0);
    if (focus >= windowFirst_ + bufferCount_)
        windowFirst_ = focus - bufferCount_ + 1;
    windowFirst_ = std::min(windowFirst_, total - bufferCount_);
    windowFirst_ = std::clamp(windowFirst_, 0, std::max(0, total - 1));
}

int TDataSet::ActiveRecord() const {
    // Offset of the focused record inside the window; links use it as their active row.
    return (insertAt_ >= 0 ? insertAt_ : cur_) - windowFirst_;
}

int TDataSet::WindowRecordCount() const {
    if (state_ == dsInactive)
        return 0;
    InternalSync();
    int count = InternalRecordCount() + (insertAt_ >= 0 ? 1 : 0);
    // Counts from the window start, an inserted record included, capped at the buffer count: 10
    // records, start 8 and 3 buffers give 2.
    return std::clamp(count - windowFirst_, 0, bufferCount_);
}

void TDataSet::PlaceInsertedRecord(bool append) {
    // Insert puts the new record at the cursor position; append, or an empty set, puts it after
    // the last record, at index count.
    insertAt_ = append || cur_ < 0 ? InternalRecordCount() : cur_;
    MoveWindow();
}

void TDataSet::EndEditBuffer() {
    editingBuffer_ = false;
    insertAt_ = -1;
    // Ends editing of the buffer; post, cancel, delete and close all pass through here.
    scratchValues_.clear();
}

// Chooses which window row reads come from, -1 meaning the focused record; calculated fields are
// recomputed for that row when there are any. Returns the previous value so the caller can put it
// back.
int TDataSet::SetTempActiveRecord(int index) {
    int old = tempRecord_;
    if (index == tempRecord_)
        return old;
    tempRecord_ = index;
    if (calcCount_ > 0 || Assigned(OnCalcFields))
        ComputeCalcValues();
    return old;
}

void TDataSet::UpdateBufferCount() {
    // The window holds as many records as the largest link asks for, and at least 1.
    int count = 1;
    for (TDataSource* source : dataSources_)
        for (TDataLink* link : source->DataLinks())
            count = std::max(count, link->BufferCount());
    bufferCount_ = count;
    if (Active())
        MoveWindow();
}

void TDataSet::DoAfterScroll() {
    DoAfterScrollHook();
    CallEvent(AfterScroll, this);
}

// After storage changes, the cursor is pulled back into range: deleting the last record moves cur_
// to the new last one, and an empty set gets -1 with bof and eof.
void TDataSet::Resync() {
    if (state_ == dsInactive)
        return;
    InternalSync();
    int count = InternalRecordCount();
    if (cur_ >= count)
        cur_ = count - 1;
    if (cur_ < 0 && count > 0)
        cur_ = 0;
    if (count == 0) {
        bof_ = eof_ = true;
    }
    AfterMove(deDataSetChange, 0);
    ResyncHook();
}

void TDataSet::ResetCursor() const {
    // Puts the cursor on the first record, or -1 with eof when empty, and moves the window back to
    // the top.
    int count = InternalRecordCount();
    cur_ = count > 0 ? 0 : -1;
    windowFirst_ = 0;
    bof_ = true;
    eof_ = count == 0;
}

// Finds the row the cursor was on by row id after a change, 0 meaning no row; if that row is gone
// the old index is only clamped into range.
void TDataSet::RepositionTo(std::int64_t currentRow) const {
    if (currentRow != 0) {
        int index = InternalIndexOfRow(currentRow);
        if (index >= 0) {
            cur_ = index;
            return;
        }
    }
    int count = InternalRecordCount();
    if (cur_ >= count)
        cur_ = count - 1;
    if (cur_ < 0 && count > 0)
        cur_ = 0;
}

// --- Calculated fields ---

void TDataSet::ComputeCalcValues() {
    // Nothing is done when there are no calculated fields and no OnCalcFields handler.
    if (calcCount_ == 0 && !Assigned(OnCalcFields))
        return;
    CalculateFields();
}

// Values are reset to Null first, so a position with no record leaves them Null. calculating_
// routes field writes into calcValues_ and stops a nested recalculation; the state reads as
// dsCalcFields meanwhile, and both come back on exit. Lookup fields are filled before OnCalcFields
// runs, so the handler can read them.
void TDataSet::CalculateFields() {
    if (state_ == dsInactive || calculating_)
        return;
    std::fill(calcValues_.begin(), calcValues_.end(), Null());
    InternalSync();
    int index = ReadIndex();
    bool hasRecord = ReadsEditBuffer() || (index >= 0 && index < InternalRecordCount());
    if (!hasRecord)
        return;
    TRestore<bool> calc(calculating_, true);
    TRestore<TDataSetState> state(state_, dsCalcFields);
    for (TField* f : fields_)
        if (f->Lookup())
            CalcLookupField(*f);
    CallEvent(OnCalcFields, this);
}

// A calculated field may be set only while the buffer record is being edited; the value is kept
// per slot until SetState or EndEditBuffer clears it. Lookup and read-only fields refuse.
void TDataSet::WriteScratchValue(TField& field, const Variant& value) {
    const bool editing = state_ == dsEdit || state_ == dsInsert;
    const int slot = field.Slot();
    if (field.Lookup() || field.ReadOnly() || !editing || !ReadsEditBuffer() || slot < 0 ||
        slot >= calcCount_)
        DatabaseError("Field '" + field.DisplayName() + "' cannot be modified");
    scratchValues_.resize(static_cast<std::size_t>(calcCount_));
    std::optional<Variant>& scratch = scratchValues_[static_cast<std::size_t>(slot)];
    std::optional<Variant> old = std::exchange(scratch, value);
    try {
        field.Validate();
    } catch (...) {
        // The handler may have ended the edit; only a kept scratch value goes back.
        if (static_cast<std::size_t>(slot) < scratchValues_.size())
            scratchValues_[static_cast<std::size_t>(slot)] = std::move(old);
        throw;
    }
    DataEvent(deFieldChange, &field);
}

// A scratch value shadows the calculated value only for reads of the edited record.
const Variant* TDataSet::ScratchValue(const TField& field) const {
    const int slot = field.Slot();
    if (slot < 0 || static_cast<std::size_t>(slot) >= scratchValues_.size() || !ReadsEditBuffer())
        return nullptr;
    const std::optional<Variant>& scratch = scratchValues_[static_cast<std::size_t>(slot)];
    return scratch ? &*scratch : nullptr;
}

// The key is built from this set's KeyFields, one value or an array, and searched in the lookup
// set's LookupKeyFields; the LookupResultField value goes into the field's calc slot. An inactive
// lookup set or empty key list leaves the Null from CalculateFields.
void TDataSet::CalcLookupField(TField& field) {
    TDataSet* lookup = field.LookupDataSet();
    if (!lookup || !lookup->Active() || field.KeyFields().empty())
        return;
    std::vector<TField*> keys = GetFieldList(field.KeyFields());
    Variant keyValues;
    if (keys.size() == 1) {
        keyValues = keys[0]->Value();
    } else {
        keyValues = VarArrayCreate({0, static_cast<int>(keys.size()) - 1});
        for (std::size_t i = 0; i < keys.size(); ++i)
            keyValues.Item(static_cast<int>(i)) = keys[i]->Value();
    }
    calcValues_[static_cast<std::size_t>(field.Slot())] =
        lookup->Lookup(field.LookupKeyFields(), keyValues, field.LookupResultField());
}

// --- Editing ---

void TDataSet::UpdateRecord() {
    CheckEditing();
    // deUpdateRecord makes each link write its control's pending value into the fields.
    DataEvent(deUpdateRecord);
}

// Brings the set back to browsing before a move or other operation: links are sent
// deCheckBrowseMode, then an edit is posted when something changed or cancelled when not, and
// set-key mode is ended.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    DataEvent(deCheckBrowseMode);
    CheckBrowseModeHook();
    if (state_ == dsEdit || state_ == dsInsert) {
        UpdateRecord();
        if (modified_)
            Post();
        else
            Cancel();
    } else if (state_ == dsSetKey) {
        Post();
    }
}

// Shared start of Insert and Append: a pending edit is settled and the set must be modifiable
// before BeforeInsert runs.
void TDataSet::BeginInsertAppend() {
    CheckBrowseMode();
    if (!CanModify())
        DatabaseError("Cannot modify a read-only dataset", this);
    CallEvent(BeforeInsert, this);
    DoBeforeScroll();
    CheckParentState();
}

// If OnNewRecord throws while the set is still inserting, the new record is cancelled and the
// cursor resynced before rethrowing. Values set by OnNewRecord do not count as changes, because
// modified_ is reset afterwards.
void TDataSet::EndInsertAppend() {
    editingBuffer_ = true;
    SetState(dsInsert);
    ComputeCalcValues();
    try {
        CallEvent(OnNewRecord, this);
    } catch (...) {
        if (state_ == dsInsert) {
            InternalCancel();
            EndEditBuffer();
            SetState(dsBrowse);
            Resync();
        }
        throw;
    }
    modified_ = false;
    DataEvent(deDataSetChange);
    CallEvent(AfterInsert, this);
    DoAfterScroll();
}

void TDataSet::Insert() {
    BeginInsertAppend();
    InternalSync();
    InternalInsert(cur_, false);
    PlaceInsertedRecord(false);
    EndInsertAppend();
}

void TDataSet::Append() {
    BeginInsertAppend();
    InternalSync();
    InternalInsert(cur_, true);
    PlaceInsertedRecord(true);
    int count = InternalRecordCount();
    // The cursor moves to the last stored record, while the appended record is shown after it.
    if (count > 0)
        cur_ = count - 1;
    EndInsertAppend();
}

// Editing an empty set starts an insert instead; already editing or inserting does nothing.
void TDataSet::Edit() {
    if (state_ == dsEdit || state_ == dsInsert)
        return;
    CheckActive();
    InternalSync();
    if (InternalRecordCount() == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    if (!CanModify())
        DatabaseError("Cannot modify a read-only dataset", this);
    CallEvent(BeforeEdit, this);
    CheckParentState();
    // InternalEdit runs under CheckOperation with OnEditError as its error handler.
    CheckOperation([&] { InternalEdit(cur_); }, OnEditError);
    editingBuffer_ = true;
    SetState(dsEdit);
    ComputeCalcValues();
    DataEvent(deRecordChange);
    CallEvent(AfterEdit, this);
}

// The first required data field that is null gets focus and raises the error.
void TDataSet::CheckRequiredFields() {
    for (TField* f : fields_)
        if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
            f->FocusControl();
            DatabaseError("Field '" + f->DisplayName() + "' must have a value");
        }
}

// UpdateRecord first pulls control values into the buffer. InternalPost returns the posted
// record's index, which becomes the cursor before Resync. From set-key state the set only returns
// to browsing.
void TDataSet::Post() {
    UpdateRecord();
    if (state_ == dsEdit || state_ == dsInsert) {
        DataEvent(deCheckBrowseMode);
        CallEvent(BeforePost, this);
        CheckOperation(
            [&] {
                CheckRequiredFields();
                cur_ = InternalPost();
            },
            OnPostError);
        EndEditBuffer();
        SetState(dsBrowse);
        bof_ = eof_ = false;
        Resync();
        CallEvent(AfterPost, this);
    } else if (state_ == dsSetKey) {
        SetState(dsBrowse);
        Resync();
    }
}

void TDataSet::Cancel() {
    if (state_ == dsEdit || state_ == dsInsert) {
        DataEvent(deCheckBrowseMode);
        CallEvent(BeforeCancel, this);
        InternalCancel();
        EndEditBuffer();
        SetState(dsBrowse);
        Resync();
        CallEvent(AfterCancel, this);
    } else if (state_ == dsSetKey) {
        SetState(dsBrowse);
        Resync();
    }
}

// Delete while inserting or setting keys cancels instead; an empty set is an error.
void TDataSet::Delete() {
    CheckActive();
    if (state_ == dsInsert || state_ == dsSetKey) {
        Cancel();
        return;
    }
    InternalSync();
    if (InternalRecordCount() == 0)
        DatabaseError("Cannot perform this operation on an empty dataset", this);
    DataEvent(deCheckBrowseMode);
    CallEvent(BeforeDelete, this);
    DoBeforeScroll();
    CheckParentState();
    CheckOperation([&] { InternalDelete(cur_); }, OnDeleteError);
    EndEditBuffer();
    SetState(dsBrowse);
    bof_ = eof_ = false;
    Resync();
    CallEvent(AfterDelete, this);
    DoAfterScroll();
}

// Every state change resets modified_, and scratch values survive only into edit or insert; links
// hear of the change through deUpdateState.
void TDataSet::SetState(TDataSetState value) {
    if (state_ == value)
        return;
    if (value != dsEdit && value != dsInsert)
        scratchValues_.clear(); // whichever way the edit ended
    state_ = value;
    modified_ = false;
    DataEvent(deUpdateState);
}

void TDataSet::EnterSetKeyState() {
    SetState(dsSetKey);
}

// --- Bookmarks ---

TBookmark TDataSet::GetBookmark() const {
    if (state_ == dsInactive)
        return {};
    InternalSync();
    // A link reading a window record asks for that record's bookmark; a record
    // being inserted has none yet.
    if (insertAt_ >= 0 && ReadsEditBuffer())
        return {};
    const int index = ReadIndex();
    if (index < 0 || index >= InternalRecordCount())
        return {};
    // The bookmark holds the storage row id rather than the index, and GotoBookmark finds the row
    // again by that id.
    return TBookmark{InternalRowId(index)};
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
    if (!bookmark || state_ == dsInactive)
        return false;
    InternalSync();
    return InternalIndexOfRow(bookmark.RowId) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    CheckBrowseMode();
    InternalSync();
    int index = bookmark ? InternalIndexOfRow(bookmark.RowId) : -1;
    if (index < 0)
        DatabaseError("Record not found", this);
    DoBeforeScroll();
    cur_ = index;
    bof_ = eof_ = false;
    AfterMove(deDataSetChange, 0);
    DoAfterScroll();
}

// Bookmarks order by present position; an empty or vanished bookmark counts as -1 and sorts first.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
    InternalSync();
    int ia = a ? InternalIndexOfRow(a.RowId) : -1;
    int ib = b ? InternalIndexOfRow(b.RowId) : -1;
    return ia < ib ? -1 : ia > ib ? 1 : 0;
}

// --- Searching ---

int TDataSet::CompareValues(const Variant& a, const Variant& b, bool caseInsensitive) {
    bool an = VarIsEmptyOrNull(a), bn = VarIsEmptyOrNull(b);
    if (an || bn)
        return an && bn ? 0 : an ? -1 : 1;
    if (IsTextVar(a) && IsTextVar(b)) {
        if (VarType(a) == varString && VarType(b) == varString) {
            const AnsiString& x = detail::VariantAccess::Str(a);
            const AnsiString& y = detail::VariantAccess::Str(b);
            return caseInsensitive ? CompareText(x, y) : CompareStr(x, y);
        }
        WideString x = VarToWideStr(a), y = VarToWideStr(b);
        if (caseInsensitive)
            return CompareText(VarToStr(a), VarToStr(b));
        return x < y ? -1 : x > y ? 1 : 0;
    }
    TVarType ta = VarType(a), tb = VarType(b);
    auto isInt = [](TVarType t) {
        return t == varSmallint || t == varInteger || t == varShortInt || t == varByte ||
               t == varWord || t == varLongWord || t == varInt64 || t == varBoolean;
    };
    if (isInt(ta) && isInt(tb)) {
        std::int64_t x = VarToInt64(a), y = VarToInt64(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (IsTextVar(a) || IsTextVar(b)) {
        double x = 0, y = 0;
        if (!TryStrToFloat(VarToStr(a), x) || !TryStrToFloat(VarToStr(b), y)) {
            AnsiString sx = VarToStr(a), sy = VarToStr(b);
            return caseInsensitive ? CompareText(sx, sy) : CompareStr(sx, sy);
        }
        return x < y ? -1 : x > y ? 1 : 0;
    }
    double x = VarToDouble(a), y = VarToDouble(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// A null key matches only a null value. Text values compare as text, and loPartialKey compares
// only the key's length, so key 'Sm' matches 'Smith'. Other values go through CompareValues.
bool TDataSet::MatchesKey(const Variant& value, const Variant& key, TLocateOptions options) {
    if (VarIsEmptyOrNull(key))
        return VarIsEmptyOrNull(value);
    if (VarIsEmptyOrNull(value))
        return false;
    bool ci = options.Contains(loCaseInsensitive);
    if (VarType(value) == varString && VarType(key) == varString) {
        std::string_view text = detail::VariantAccess::Str(value);
        std::string_view k = detail::VariantAccess::Str(key);
        if (options.Contains(loPartialKey))
            text = text.substr(0, k.size());
        return ci ? SameText(text, k) : text == k;
    }
    if (IsTextVar(value)) {
        AnsiString text = VarToStr(value);
        AnsiString k = VarToStr(key);
        if (options.Contains(loPartialKey))
            text = text.substr(0, k.size());
        return ci ? SameText(text, k) : text == k;
    }
    return CompareValues(value, key, ci) == 0;
}

// A single field takes a plain value; several need an array with at least count elements, read
// from its low bound, and extra elements are ignored.
std::vector<Variant> TDataSet::KeyArray(const Variant& keyValues, std::size_t count) const {
    std::vector<Variant> keys;
    if (count == 1 && !VarIsArray(keyValues)) {
        keys.push_back(keyValues);
        return keys;
    }
    if (!VarIsArray(keyValues)) {
        if (count == 1) {
            keys.push_back(keyValues);
            return keys;
        }
        DatabaseError("Field value required", this);
    }
    int lo = VarArrayLowBound(keyValues, 1), hi = VarArrayHighBound(keyValues, 1);
    if (std::int64_t{hi} - lo + 1 < static_cast<std::int64_t>(count))
        DatabaseError("Field value required", this);
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back(keyValues.Get(lo + static_cast<int>(i)));
    return keys;
}

// A linear scan over stored records; calculated or unbound key fields compare as Null. Returns the
// first matching index or -1.
int TDataSet::FindRecord(const std::vector<TField*>& fields, const std::vector<Variant>& keys,
                         TLocateOptions options) {
    InternalSync();
    int count = InternalRecordCount();
    for (int i = 0; i < count; ++i) {
        bool match = true;
        for (std::size_t k = 0; k < fields.size() && match; ++k) {
            const TField& f = *fields[k];
            const Variant& v =
                f.Calculated() || f.Slot() < 0 ? NullValue() : InternalGetValue(f, i);
            match = MatchesKey(v, keys[k], options);
        }
        if (match)
            return i;
    }
    return -1;
}

// The cursor moves only when a record is found; a miss returns false without a scroll.
bool TDataSet::Locate(std::string_view keyFields, const Variant& keyValues,
                      TLocateOptions options) {
    CheckBrowseMode();
    std::vector<TField*> fields = GetFieldList(keyFields);
    std::vector<Variant> keys = KeyArray(keyValues, fields.size());
    InternalBeforeLocate();
    int index = FindRecord(fields, keys, options);
    if (index < 0)
        return false;
    DoBeforeScroll();
    cur_ = index;
    bof_ = eof_ = false;
    AfterMove(deDataSetChange, 0);
    DoAfterScroll();
    return true;
}

// Reads the matching record without moving the cursor; a missing match gives Null, and Empty
// results become Null.
Variant TDataSet::Lookup(std::string_view keyFields, const Variant& keyValues,
                         std::string_view resultFields) {
    CheckBrowseMode();
    std::vector<TField*> fields = GetFieldList(keyFields);
    std::vector<Variant> keys = KeyArray(keyValues, fields.size());
    std::vector<TField*> results = GetFieldList(resultFields);
    InternalBeforeLocate();
    int index = FindRecord(fields, keys, {});
    if (index < 0)
        return Null();
    auto read = [&](const TField* f) -> Variant {
        if (f->Calculated() || f->Slot() < 0)
            return Null();
        const Variant& v = InternalGetValue(*f, index);
        return VarIsEmpty(v) ? Null() : v;
    };
    if (results.size() == 1)
        return read(results[0]);
    Variant out = VarArrayCreate({0, static_cast<int>(results.size()) - 1});
    for (std::size_t i = 0; i < results.size(); ++i)
        out.Item(static_cast<int>(i)) = read(results[i]);
    return out;
}

// --- Filters ---

void TDataSet::SetFilter(const AnsiString& value) {
    // The text is parsed before anything is stored, so bad text throws and the old filter stays;
    // blank text clears the expression.
    std::shared_ptr<const FilterNode> expr;
    if (!Trim(value).empty())
        expr = FilterParser(value).Parse();
    filterText_ = value;
    filterExpr_ = std::move(expr);
    if (filtered_ && Active())
        FilterChanged();
}

// A pending edit is settled before the filter switches.
void TDataSet::SetFiltered(bool value) {
    if (value == filtered_)
        return;
    if (Active())
        CheckBrowseMode();
    filtered_ = value;
    if (Active())
        FilterChanged();
}

void TDataSet::SetFilterOptions(TFilterOptions value) {
    filterOptions_ = value;
    if (filtered_ && Active())
        FilterChanged();
}

// After any filter change the cursor goes to the first record that passes, with bof set.
void TDataSet::FilterChanged() {
    CheckBrowseMode();
    InternalFilterChanged();
    InternalSync();
    cur_ = InternalRecordCount() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = cur_ < 0;
    AfterMove(deDataSetChange, 0);
}

// filterRow_ points at the candidate row and the state is dsFilter, so field reads give that row's
// values; both come back on exit. The expression must pass before OnFilterRecord is asked, so with
// both set a row must pass both.
bool TDataSet::RecordPassesFilter(const void* row) const {
    if (!HasFilter())
        return true;
    auto* self = const_cast<TDataSet*>(this);
    TRestore<const void*> current(self->filterRow_, row);
    TRestore<TDataSetState> state(self->state_, dsFilter);
    if (filterExpr_ && !filterExpr_->Eval(*this))
        return false;
    if (Assigned(OnFilterRecord)) {
        bool accept = true;
        OnFilterRecord(self, accept);
        return accept;
    }
    return true;
}

// --- Controls ---

void TDataSet::DisableControls() {
    // Calls nest; the state at the first disable is remembered so EnableControls can tell links
    // whether it changed.
    if (disableCount_ == 0) {
        disableState_ = state_;
        enableEvent_ = deDataSetChange;
    }
    ++disableCount_;
}

// On the last enable, a state change sends deUpdateState, then one catch-up event:
// deDataSetChange, or deLayoutChange when a layout change or a close was held. The catch-up is
// skipped when the set was or is inactive.
void TDataSet::EnableControls() {
    if (disableCount_ == 0)
        return;
    if (--disableCount_ == 0) {
        if (disableState_ != state_)
            DataEvent(deUpdateState);
        if (disableState_ != dsInactive && state_ != dsInactive)
            DataEvent(enableEvent_);
    }
}

// Field changes are handled even while controls are disabled: data and internal calculated fields
// mark the record modified, and outside dsSetKey calculated fields are recomputed when
// AutoCalcFields is on and the field's Change runs. Sources are told only when not disabled, over
// a copy so a source may detach during the event.
void TDataSet::DataEvent(TDataEvent event, TField* field, int info) {
    if (event == deFieldChange && field) {
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc)
            modified_ = true;
        if (state_ != dsSetKey) {
            if (autoCalcFields_ && field->FieldKind() == fkData)
                ComputeCalcValues();
            field->Change();
        }
    }
    if (disableCount_ == 0) {
        for (TDataSource* source : std::vector<TDataSource*>(dataSources_))
            source->DataEvent(event, field, info);
    } else if ((event == deUpdateState && state_ == dsInactive) || event == deLayoutChange) {
        enableEvent_ = deLayoutChange;
    }
}

void TDataSet::AddDataSource(TDataSource* source) {
    // Adding the same source twice keeps one entry; the buffer count is recomputed either way.
    if (std::find(dataSources_.begin(), dataSources_.end(), source) == dataSources_.end())
        dataSources_.push_back(source);
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source),
                       dataSources_.end());
    UpdateBufferCount();
}

// ---- TDataSource ----------------------------------------------------------------

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
    OnStateChange = nullptr;
    OnDataChange = nullptr;
    OnUpdateData = nullptr;
    for (TDataLink* link : std::vector<TDataLink*>(links_))
        link->SetDataSource(nullptr);
    if (dataSet_)
        dataSet_->RemoveDataSource(this);
}

void TDataSource::BeforeDestruction() {
    // Handlers are cleared first, so SetDataSet(nullptr) below changes the state without raising
    // OnStateChange.
    OnStateChange = nullptr;
    OnDataChange = nullptr;
    OnUpdateData = nullptr;
    for (TDataLink* link : std::vector<TDataLink*>(links_))
        link->SetDataSource(nullptr);
    SetDataSet(nullptr);
    TComponent::BeforeDestruction();
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // When the data set is freed, the free notification registered in SetDataSet detaches this
    // source.
    if (Operation == opRemove && AComponent == dataSet_)
        SetDataSet(nullptr);
}

// Registers with the new data set and asks to be told when it is freed; the state is then re-read
// so links see the new set's state.
void TDataSource::SetDataSet(TDataSet* value) {
    if (value == dataSet_)
        return;
    if (dataSet_) {
        dataSet_->RemoveDataSource(this);
        dataSet_->RemoveFreeNotification(this);
    }
    dataSet_ = value;
    if (dataSet_) {
        dataSet_->AddDataSource(this);
        dataSet_->FreeNotification(this);
    }
    UpdateState();
}

void TDataSource::SetEnabled(bool value) {
    enabled_ = value;
    UpdateState();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
    return dataSet_ == dataSet;
}

void TDataSource::Edit() {
    // AutoEdit starts an edit only from browse state.
    if (autoEdit_ && state_ == dsBrowse)
        dataSet_->Edit();
}

void TDataSource::UpdateState() {
    // A disabled source, or one with no data set, reports dsInactive to its links.
    SetState(enabled_ && dataSet_ ? dataSet_->State() : dsInactive);
}

void TDataSource::SetState(TDataSetState value) {
    if (value == state_)
        return;
    state_ = value;
    NotifyLinks(deUpdateState, nullptr, 0);
    CallEvent(OnStateChange, this);
}

void TDataSource::NotifyLinks(TDataEvent event, TField* field, int info) {
    for (TDataLink* link : std::vector<TDataLink*>(links_))
        link->DataEvent(event, field, info);
}

void TDataSource::DataEvent(TDataEvent event, TField* field, int info) {
    // deUpdateState re-reads the state rather than being forwarded, since SetState notifies links
    // itself. Other events are dropped while inactive; a field change passes its field to
    // OnDataChange, other data changes pass nullptr.
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (state_ == dsInactive)
        return;
    NotifyLinks(event, field, info);
    switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        CallEvent(OnDataChange, this, event == deFieldChange ? field : nullptr);
        break;
    case deUpdateRecord:
        CallEvent(OnUpdateData, this);
        break;
    default:
        break;
    }
}

void TDataSource::AddDataLink(TDataLink* link) {
    links_.push_back(link);
    // A link joining may raise the buffer count the data set keeps.
    if (dataSet_)
        dataSet_->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
    if (dataSet_)
        dataSet_->UpdateBufferCount();
}

// ---- TDataLink ------------------------------------------------------------------

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() {
    if (dataSource_)
        dataSource_->RemoveDataLink(this);
}

TDataSet* TDataLink::DataSet() const {
    return dataSource_ ? dataSource_->DataSet() : nullptr;
}

// Moves the link from one source to another, then re-derives whether it is active and editing.
void TDataLink::SetDataSource(TDataSource* value) {
    if (value == dataSource_)
        return;
    if (dataSource_)
        dataSource_->RemoveDataLink(this);
    dataSource_ = value;
    if (dataSource_)
        dataSource_->AddDataLink(this);
    UpdateState();
}

void TDataLink::SetReadOnly(bool value) {
    if (readOnly_ == value)
        return;
    readOnly_ = value;
    UpdateState();
}

void TDataLink::SetBufferCount(int value) {
    // At least one buffer: SetBufferCount(0) stores 1.
    bufferCount_ = std::max(1, value);
    if (TDataSet* ds = DataSet())
        ds->UpdateBufferCount();
}

int TDataLink::ActiveRecord() const {
    TDataSet* ds = DataSet();
    return active_ && ds ? ds->ActiveRecord() : 0;
}

void TDataLink::SetActiveRecord(int value) {
    // Choosing the focused window row clears the temporary record (-1); any other row makes reads
    // come from it.
    if (TDataSet* ds = DataSet(); active_ && ds)
        ds->SetTempActiveRecord(value == ds->ActiveRecord() ? -1 : value);
}

int TDataLink::RecordCount() const {
    TDataSet* ds = DataSet();
    // Limited by both the set's window and this link's own buffer count.
    return active_ && ds ? std::min(ds->WindowRecordCount(), bufferCount_) : 0;
}

bool TDataLink::Edit() {
    if (!readOnly_ && dataSource_)
        dataSource_->Edit();
    // Returns whether the link is editing afterwards, which follows from the state change the edit
    // causes.
    return editing_;
}

void TDataLink::UpdateRecord() {
    // updating_ stops RecordChanged while the link's own UpdateData writes fields, and it is
    // cleared even when UpdateData throws.
    updating_ = true;
    try {
        UpdateData();
    } catch (...) {
        updating_ = false;
        throw;
    }
    updating_ = false;
}

void TDataLink::UpdateState() {
    // Editing needs edit, insert or set-key state and a link that is not read-only.
    SetActive(dataSource_ && dataSource_->State() != dsInactive);
    SetEditing(dataSource_ &&
               (dataSource_->State() == dsEdit || dataSource_->State() == dsInsert ||
                dataSource_->State() == dsSetKey) &&
               !readOnly_);
}

void TDataLink::SetActive(bool value) {
    if (active_ == value)
        return;
    active_ = value;
    ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
    if (editing_ == value)
        return;
    editing_ = value;
    EditingChanged();
}

void TDataLink::DataSetScrolled(int) {
    DataSetChanged();
}

void TDataLink::FocusControl(TField*) {}

void TDataLink::RecordChanged(TField*) {}

void TDataLink::DataEvent(TDataEvent event, TField* field, int info) {
    // Only deUpdateState reaches an inactive link. Data-set and layout changes that name a field
    // are passed on only when ConcernsField accepts it.
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!active_)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!updating_)
            RecordChanged(field);
        break;
    case deDataSetChange:
        if (!field || ConcernsField(field))
            DataSetChanged();
        break;
    case deDataSetScroll:
        DataSetScrolled(info);
        break;
    case deLayoutChange:
        if (!field || ConcernsField(field))
            LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(field);
        break;
    default:
        break;
    }
}

// ---- TFieldDataLink -------------------------------------------------------------

void TFieldDataLink::SetFieldName(const AnsiString& value) {
    if (value == fieldName_)
        return;
    fieldName_ = value;
    UpdateField();
}

void TFieldDataLink::UpdateField() {
    TField* field = nullptr;
    // The field is looked up by name only while active; switching to another field resets
    // modified_ and refreshes the control through OnDataChange.
    if (Active() && !fieldName_.empty())
        field = DataSet()->FindField(fieldName_);
    if (field != field_) {
        field_ = field;
        modified_ = false;
        CallEvent(OnDataChange, this);
    }
}

bool TFieldDataLink::CanModify() const {
    return !ReadOnly() && field_ && field_->CanModify();
}

bool TFieldDataLink::Edit() {
    // The edit starts only when the field can be modified.
    if (CanModify())
        TDataLink::Edit();
    return Editing();
}

void TFieldDataLink::Reset() {
    RecordChanged(nullptr);
}

void TFieldDataLink::ActiveChanged() {
    UpdateField();
    CallEvent(OnActiveChange, this);
}

void TFieldDataLink::LayoutChanged() {
    UpdateField();
    TDataLink::LayoutChanged();
}

void TFieldDataLink::EditingChanged() {
    CallEvent(OnEditingChange, this);
}

void TFieldDataLink::FocusControl(TField* field) {
    // Focus requests for other fields are ignored.
    if (field && field == field_) {
        bool done = false;
        CallEvent(OnFocusControl, this, field, done);
    }
}

void TFieldDataLink::RecordChanged(TField* field) {
    // nullptr means the whole record changed, so this link refreshes as well.
    if (!field || field == field_) {
        CallEvent(OnDataChange, this);
        modified_ = false;
    }
}

void TFieldDataLink::UpdateData() {
    // Writes back only when the control changed something; modified_ is reset even without a
    // field.
    if (modified_) {
        if (field_)
            CallEvent(OnUpdateData, this);
        modified_ = false;
    }
}

// ---- Published members ----------------------------------------------------------

KV_IMPLEMENT_CLASS(TDataSet, [](auto& c) {
    // Published so a streamed description can set these by name; Active goes through SetActive,
    // which only stores the value while loading.
    c.Property("Active", &TDataSet::Active, &TDataSet::SetActive);
    c.Property("AutoCalcFields", &TDataSet::AutoCalcFields, &TDataSet::SetAutoCalcFields);
    c.Property("Filter", &TDataSet::Filter, &TDataSet::SetFilter);
    c.Property("Filtered", &TDataSet::Filtered, &TDataSet::SetFiltered);
    c.Property("FilterOptions", &TDataSet::FilterOptions, &TDataSet::SetFilterOptions);
    c.Property("BeforeOpen", &TDataSet::BeforeOpen);
    c.Property("AfterOpen", &TDataSet::AfterOpen);
    c.Property("BeforeClose", &TDataSet::BeforeClose);
    c.Property("AfterClose", &TDataSet::AfterClose);
    c.Property("BeforeInsert", &TDataSet::BeforeInsert);
    c.Property("AfterInsert", &TDataSet::AfterInsert);
    c.Property("BeforeEdit", &TDataSet::BeforeEdit);
    c.Property("AfterEdit", &TDataSet::AfterEdit);
    c.Property("BeforePost", &TDataSet::BeforePost);
    c.Property("AfterPost", &TDataSet::AfterPost);
    c.Property("BeforeCancel", &TDataSet::BeforeCancel);
    c.Property("AfterCancel", &TDataSet::AfterCancel);
    c.Property("BeforeDelete", &TDataSet::BeforeDelete);
    c.Property("AfterDelete", &TDataSet::AfterDelete);
    c.Property("BeforeScroll", &TDataSet::BeforeScroll);
    c.Property("AfterScroll", &TDataSet::AfterScroll);
    c.Property("OnNewRecord", &TDataSet::OnNewRecord);
    c.Property("OnCalcFields", &TDataSet::OnCalcFields);
    c.Property("OnPostError", &TDataSet::OnPostError);
    c.Property("OnEditError", &TDataSet::OnEditError);
    c.Property("OnDeleteError", &TDataSet::OnDeleteError);
    c.Property("OnFilterRecord", &TDataSet::OnFilterRecord);
});

KV_IMPLEMENT_CLASS(TDataSource, [](auto& c) {
    c.Property("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
    c.Property("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled);
    c.Property("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit);
    c.Property("OnDataChange", &TDataSource::OnDataChange);
    c.Property("OnStateChange", &TDataSource::OnStateChange);
    c.Property("OnUpdateData", &TDataSource::OnUpdateData);
});

KV_IMPLEMENT_CLASS(TDataLink);
KV_IMPLEMENT_CLASS(TFieldDataLink);

} // namespace kv
