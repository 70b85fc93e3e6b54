#include "peers/appserver/DocumentProvider.h"

#include "peers/appserver/AppliedRecord.h"
#include "peers/appserver/SqlRows.h"
#include "platform/rtl/CodePage.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <tuple>

namespace kvpeer {

using kv::TFieldType;

namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return out;
}

// Counts the trailing digits of `number` up by one; false when there are none or
// they would overflow their width.
bool IncrementNumber(std::string& number) {
    std::size_t i = number.size();
    while (i > 0 && std::isdigit(static_cast<unsigned char>(number[i - 1]))) {
        if (number[i - 1] != '9') {
            ++number[i - 1];
            return true;
        }
        number[i - 1] = '0';
        --i;
    }
    return false;
}

std::string Placeholders(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += i ? ", ?" : "?";
    return out;
}

// "k1 = ? AND k2 = ?" of the first `count` keys of a table.
std::string KeyMatch(const std::string& table, const std::vector<std::string>& keys,
                     std::size_t count) {
    std::string out;
    for (std::size_t k = 0; k < count; ++k) {
        if (k)
            out += " AND ";
        out += table + "." + keys[k] + " = ?";
    }
    return out;
}

// Whether a column's declared default is a literal (a number, a quoted text,
// NULL, TRUE or FALSE): the same value for every row, read once per apply.
bool IsLiteral(std::string_view text) {
    if (SameNoCase(text, "NULL") || SameNoCase(text, "TRUE") || SameNoCase(text, "FALSE"))
        return true;
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        const std::string_view inner = text.substr(1, text.size() - 2);
        for (std::size_t i = 0; i < inner.size(); ++i)
            if (inner[i] == '\'' && (++i >= inner.size() || inner[i] != '\''))
                return false;
        return true;
    }
    std::size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
        return i - start;
    };
    std::size_t count = digits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        count += digits();
    }
    if (count == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+'))
            ++i;
        if (digits() == 0)
            return false;
    }
    return i == text.size();
}

// The literal default of each of `columns` of `table` (see Level::literalDefaults).
std::vector<std::string> LiteralDefaults(const Database& db, const std::string& table,
                                         const std::vector<std::string>& columns) {
    std::vector<std::string> defaults(columns.size());
    Statement info = db.Prepare("PRAGMA table_info(" + table + ")");
    while (info.Step()) {
        const std::string name = info.Text(1);
        const std::string text = info.IsNull(4) ? std::string("NULL") : info.Text(4);
        if (!IsLiteral(text))
            continue;
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (SameNoCase(columns[i], name))
                defaults[i] = text;
    }
    return defaults;
}

bool SameValue(const kv::Variant& a, const kv::Variant& b) {
    return kv::VarType(a) == kv::VarType(b) && a == b;
}

// The UTF-8 forms of a row's texts, bound as views while the row is written; room
// is made for all of them before the first is bound, so none moves. The n-th text
// of a row keeps its form for the next row, where it is most often the same text
// (the same item on many lines), so that one is not converted again.
class TConvertedTexts {
public:
    void Start(std::size_t count) {
        if (texts_.size() < count)
            texts_.resize(count);
        used_ = 0;
        room_ = count;
    }
    // `text` (code-page bytes) in UTF-8, held here; null when there is no room left.
    const std::string* Add(std::string_view text, int codePage) {
        if (used_ == room_)
            return nullptr;
        Text& held = texts_[used_++];
        if (held.codePage != codePage || held.source != text) {
            std::string utf8 = kv::AnsiToUtf8(text, codePage);
            held.source.assign(text);
            held.utf8 = std::move(utf8);
            held.codePage = codePage;
        }
        return &held.utf8;
    }

private:
    struct Text {
        std::string source; // the code-page bytes `utf8` was made of
        std::string utf8;
        int codePage = -1;
    };
    std::vector<Text> texts_;
    std::size_t used_ = 0;
    std::size_t room_ = 0;
};

// Binds `value` as BindVariant does, but a code-page text without copying it: plain
// ASCII (the same bytes in UTF-8) as it is, `value` outliving the statement's run,
// after which the bindings are cleared; any other text converted into `converted`,
// when given. Doubles, the other common value of a row, go straight to the statement.
void BindRowValue(Statement& st, int index, const kv::Variant& value0, int codePage,
                  TConvertedTexts* converted = nullptr) {
    const kv::Variant& value = kv::VarDeref(value0);
    switch (kv::VarType(value)) {
    case kv::varString: {
        const kv::AnsiString& text = kv::detail::VariantAccess::Str(value);
        if (std::all_of(text.begin(), text.end(),
                        [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
            st.BindView(index, text);
            return;
        }
        if (const std::string* utf8 = converted ? converted->Add(text, codePage) : nullptr) {
            st.BindView(index, *utf8);
            return;
        }
        break;
    }
    case kv::varDouble:
        st.Bind(index, kv::detail::VariantAccess::Real(value));
        return;
    default:
        break;
    }
    BindVariant(st, index, value, codePage);
}

// Clears the bindings of a statement whose texts were bound as views, when the
// run that reads them ends (or fails), so that no binding outlives its values.
class TViewBindings {
public:
    explicit TViewBindings(Statement& st) : st_(st) {}
    ~TViewBindings() { st_.ClearBindings(); }
    TViewBindings(const TViewBindings&) = delete;
    TViewBindings& operator=(const TViewBindings&) = delete;

private:
    Statement& st_;
};

// "FROM <table>" followed by nothing but LEFT [OUTER] JOINs: every row of the
// table is a row of the select once (the joins being lookups by key).
bool OnlyLookupJoins(std::string_view from, std::string_view table) {
    const std::string head = "FROM " + std::string(table);
    if (from.size() < head.size() || !SameNoCase(from.substr(0, head.size()), head) ||
        (from.size() > head.size() &&
         !std::isspace(static_cast<unsigned char>(from[head.size()]))) ||
        SplitTopLevel(from).size() != 1)
        return false;
    const auto wordBefore = [&](std::size_t pos) {
        std::size_t end = pos;
        while (end > 0 && std::isspace(static_cast<unsigned char>(from[end - 1])))
            --end;
        std::size_t start = end;
        while (start > 0 && std::isalpha(static_cast<unsigned char>(from[start - 1])))
            --start;
        return std::pair{from.substr(start, end - start), start};
    };
    for (const std::size_t at : FindTopLevelWords(from, "JOIN")) {
        auto [word, start] = wordBefore(at);
        if (SameNoCase(word, "OUTER"))
            word = wordBefore(start).first;
        if (!SameNoCase(word, "LEFT"))
            return false;
    }
    return true;
}

// Whether a select-list item reads every column of a table ("*", "T.*", "T . *"):
// no other item ends with a star.
bool IsStar(std::string_view item) {
    return !item.empty() && item.back() == '*';
}

// The columns of `table` as `select` reads them when its select list (`columns`)
// starts with "<table>.*" and holds no other star: its leading result columns,
// each checked to be that column of the table. Nothing when that does not hold.
std::optional<std::vector<std::string>>
ColumnsOfLeadingStar(const Statement& select, std::string_view columns, const std::string& table) {
    const std::vector<std::string_view> items = SplitTopLevel(columns);
    if (items.empty() || !SameNoCase(items[0], table + ".*") ||
        std::any_of(items.begin() + 1, items.end(), IsStar))
        return std::nullopt;
    const int count = select.ColumnCount() - static_cast<int>(items.size() - 1);
    if (count <= 0)
        return std::nullopt;
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::string name = select.ColumnName(i);
        if (!SameNoCase(select.SourceTable(i), table) || select.SourceColumn(i) != name)
            return std::nullopt;
        names.push_back(std::move(name));
    }
    return names;
}

// The columns of `table` as declared: read off `select` where it shows them all
// (see ColumnsOfLeadingStar), else from a select of them all.
std::vector<std::string> TableColumns(const Database& db, const Statement& select,
                                      std::string_view columns, const std::string& table) {
    if (auto names = ColumnsOfLeadingStar(select, columns, table))
        return std::move(*names);
    Statement all = db.Prepare("SELECT * FROM " + table);
    std::vector<std::string> names;
    for (int i = 0; i < all.ColumnCount(); ++i)
        names.push_back(all.ColumnName(i));
    return names;
}

} // namespace

struct TDocumentProvider::Level {
    TLevelSource source;
    TSelectParts parts;
    kv::TFieldDescs columns;               // the select's result columns
    std::vector<std::string> tableColumns; // the table's columns as declared
    // Per table column: its default when that is a literal ("NULL" without a
    // declared default); empty when it is an expression, which each insert returns.
    // Read from the schema by the first apply that needs them.
    std::optional<std::vector<std::string>> literalDefaults;
    std::size_t linkCount = 0;        // leading keys shared with the master
    std::optional<Statement> details; // rows under one master row
    TReadTexts detailTexts;           // the texts `details` read last
    bool hasFlag = false;
    // Prepared INSERTs by the table columns they write and those they return (the
    // columns left to their defaults), both in table order; the one used last, and
    // the buffers a row's insert is assembled in. A mark is a byte, so that
    // comparing two sets compares memory.
    using ColumnMarks = std::vector<std::uint8_t>;
    struct InsertColumns {
        ColumnMarks written;
        ColumnMarks returned;
        bool operator<(const InsertColumns& other) const {
            return std::tie(written, returned) < std::tie(other.written, other.returned);
        }
        bool operator==(const InsertColumns& other) const = default;
    };
    std::map<InsertColumns, Statement> inserts;
    std::pair<const InsertColumns, Statement>* lastInsert = nullptr;
    InsertColumns columnsOfRow;
    std::vector<const kv::Variant*> writtenValues;
    TConvertedTexts convertedTexts; // what the insert binds of them, in UTF-8
    kv::TFieldDescs returnedFields;
    std::vector<std::size_t> returnedDeltaFields;

    // The table column of each upper-case name (the first of equal ones).
    std::unordered_map<std::string, std::size_t> columnIndex;

    void SetTableColumns(std::vector<std::string> names) {
        tableColumns = std::move(names);
        for (std::size_t i = 0; i < tableColumns.size(); ++i)
            columnIndex.emplace(UpperCase(tableColumns[i]), i);
    }
    int TableColumnIndex(std::string_view name) const {
        const auto it = columnIndex.find(UpperCase(name));
        return it == columnIndex.end() ? -1 : static_cast<int>(it->second);
    }
    const std::string* TableColumn(std::string_view name) const {
        const int i = TableColumnIndex(name);
        return i < 0 ? nullptr : &tableColumns[static_cast<std::size_t>(i)];
    }
    // "a, b" of the table columns marked in `marked`, and how many there are.
    std::pair<std::string, std::size_t> ColumnList(const ColumnMarks& marked) const {
        std::string names;
        std::size_t count = 0;
        for (std::size_t i = 0; i < marked.size(); ++i)
            if (marked[i])
                names += (count++ ? ", " : "") + tableColumns[i];
        return {std::move(names), count};
    }
    // The INSERT writing the table columns of `columnsOfRow`, returning those it
    // marks as returned.
    Statement& Insert(const Database& db) {
        if (lastInsert && lastInsert->first == columnsOfRow) {
            lastInsert->second.Reset();
            return lastInsert->second;
        }
        auto it = inserts.find(columnsOfRow);
        if (it == inserts.end()) {
            const auto [names, count] = ColumnList(columnsOfRow.written);
            std::string sql = "INSERT INTO " + source.Table + " (" + names + ") VALUES (" +
                              Placeholders(count) + ")";
            if (const auto [returned, n] = ColumnList(columnsOfRow.returned); n > 0)
                sql += " RETURNING " + returned;
            it = inserts.emplace(columnsOfRow, db.Prepare(sql)).first;
        }
        lastInsert = &*it;
        it->second.Reset();
        return it->second;
    }
};

// How the fields of one level of a delta map onto the level's table.
struct TDocumentProvider::DeltaColumns {
    struct Column {
        std::size_t field; // index in the delta level's fields
        std::string name;  // the table's column
        int key = -1;      // index in the level's keys, or -1
        std::size_t table; // index in the level's table columns
        // The column's literal default, read as the field's type.
        std::optional<kv::Variant> literalDefault;
    };
    std::size_t depth = 0;         // the level
    kv::TFieldDescs fields;        // the delta level's fields these were made for
    std::vector<Column> stored;    // in the order of the table's columns
    std::vector<std::size_t> keys; // delta field of each key
    std::optional<std::size_t> flag;
    // Whether the literal defaults were told to the client in this apply.
    mutable bool defaultsTold = false;
};

TDocumentProvider::TDocumentProvider(kv::AnsiString name, TPeerSession& session,
                                     std::vector<TLevelSource> levels)
    : TSqlProvider(std::move(name), session) {
    if (levels.empty())
        throw kv::EDatabaseError("Provider '" + Name() + "' has no levels");
    const Database& reader = session.Reader();
    for (std::size_t d = 0; d < levels.size(); ++d) {
        auto level = std::make_unique<Level>();
        TLevelSource& src = levels[d];
        src.Table = CheckedIdentifier(src.Table);
        for (std::string& key : src.Keys)
            key = CheckedIdentifier(UnqualifiedName(key));
        if (src.Select.empty())
            src.Select = "SELECT " + src.Table + ".* FROM " + src.Table;
        level->parts = SplitSelect(src.Select);
        if (d > 0) {
            level->linkCount = levels_[d - 1]->source.Keys.size();
            if (src.Keys.size() < level->linkCount)
                throw kv::EDatabaseError("The keys of " + src.Table +
                                         " do not start with those of " +
                                         levels_[d - 1]->source.Table);
        }
        level->source = std::move(src);
        levels_.push_back(std::move(level));
        LearnLevel(d, reader);
    }
    fields_ = FieldsFrom(0);
    const Level& top = *levels_.front();
    headerOnlyJoins_ = OnlyLookupJoins(top.parts.From, top.source.Table);
}

// The table's columns and the fields of a level are learnt from the statement it
// reads with: the rows under one master row, or the header selection the first
// open runs without condition or order (prepared once, and kept for it).
void TDocumentProvider::LearnLevel(std::size_t depth, const Database& reader) {
    Level& level = *levels_[depth];
    const TLevelSource& src = level.source;
    if (depth > 0) {
        level.details.emplace(reader.Prepare(
            "SELECT " + level.parts.Columns + " " + level.parts.From +
            WhereClause(level.parts.Where, KeyMatch(src.Table, src.Keys, level.linkCount)) +
            OrderClause({}, level.parts.OrderBy, QualifiedKeys(src.Table, src.Keys))));
        LearnColumns(level, reader, *level.details);
        return;
    }
    std::string selection = TDocumentProvider::SelectionSql({}, {});
    Statement first = reader.Prepare(selection);
    LearnColumns(level, reader, first);
    KeepSelection(std::move(selection), std::move(first));
}

void TDocumentProvider::LearnColumns(Level& level, const Database& reader,
                                     const Statement& select) {
    level.SetTableColumns(TableColumns(reader, select, level.parts.Columns, level.source.Table));
    level.hasFlag = level.TableColumn("FLAG") != nullptr;
    DescribeLevel(level, select, level.source);
}

void TDocumentProvider::DescribeLevel(Level& level, const Statement& select,
                                      const TLevelSource& src) {
    level.columns = DescribeColumns(select, level.parts.Columns);
    for (kv::TFieldDesc& f : level.columns) {
        if (level.TableColumn(f.Name))
            f.ProviderFlags.Include(kv::TProviderFlag::pfInUpdate);
        if (SameNoCase(f.Name, "FLAG"))
            f.ProviderFlags.Include(kv::TProviderFlag::pfInWhere);
    }
    for (const std::string& key : src.Keys) {
        const int i = kv::FindFieldDesc(level.columns, key);
        if (i < 0 || !level.TableColumn(key))
            throw kv::EDatabaseError("Key field " + key + " is not a column of " + src.Table);
        level.columns[static_cast<std::size_t>(i)].ProviderFlags =
            level.columns[static_cast<std::size_t>(i)].ProviderFlags |
            (kv::TProviderFlag::pfInKey | kv::TProviderFlag::pfInWhere);
    }
}

TDocumentProvider::~TDocumentProvider() = default;

kv::TFieldDescs TDocumentProvider::FieldsFrom(std::size_t depth) const {
    kv::TFieldDescs fields = levels_[depth]->columns;
    if (depth + 1 < levels_.size()) {
        kv::TFieldDesc nested;
        nested.Name = levels_[depth + 1]->source.DataSetField;
        nested.DataType = TFieldType::ftDataSet;
        nested.Fields = FieldsFrom(depth + 1);
        fields.push_back(std::move(nested));
    }
    return fields;
}

// --- Serving ---

std::string TDocumentProvider::SelectionSql(const std::string& where,
                                            const std::string& order) const {
    const Level& top = *levels_.front();
    std::string sql =
        "SELECT " + top.parts.Columns + " " + top.parts.From + WhereClause(top.parts.Where, where) +
        OrderClause(order, top.parts.OrderBy, QualifiedKeys(top.source.Table, top.source.Keys));
    if (topRow_ > 0)
        sql += " LIMIT :kvtop";
    return sql;
}

kv::TFieldDescs TDocumentProvider::GetMetadata() {
    return fields_;
}

std::unique_ptr<kv::TRowCursor> TDocumentProvider::OpenRows(const kv::TRowQuery& query) {
    Session().RequireConnected();
    std::string sql = SelectionSql(query.Where, query.OrderBy);
    Statement st = PreparedSelection(sql);
    selectionWhere_ = query.Where;
    selectionTop_ = topRow_;
    recordCount_.reset();
    if (topRow_ > 0) {
        st.Bind(st.ParameterIndex(":kvtop"), topRow_);
        topRow_ = 0;
    }
    return MakeCursor(std::move(st), fields_, std::move(sql));
}

std::int64_t TDocumentProvider::RecordCount() {
    if (!selectionWhere_)
        return 0;
    if (!recordCount_) {
        std::int64_t count = CountRows(*selectionWhere_);
        if (selectionTop_ > 0)
            count = std::min<std::int64_t>(count, selectionTop_);
        recordCount_ = count;
    }
    return *recordCount_;
}

std::int64_t TDocumentProvider::CountRows(const std::string& where) const {
    const Level& top = *levels_.front();
    const Database& reader = Session().Reader();
    const std::string condition = WhereClause(top.parts.Where, where);
    if (headerOnlyJoins_) {
        // Names of the joined tables do not resolve here: such a condition is counted
        // over the whole select below.
        std::optional<Statement> alone;
        try {
            alone.emplace(reader.Prepare("SELECT COUNT(*) FROM " + top.source.Table + condition));
        } catch (const ESqlError&) {
        }
        if (alone)
            return alone->Step() ? alone->Int64(0) : 0;
    }
    // The select itself, so that a condition may name its aliases too.
    Statement count = reader.Prepare("SELECT COUNT(*) FROM (SELECT " + top.parts.Columns + " " +
                                     top.parts.From + condition + ")");
    return count.Step() ? count.Int64(0) : 0;
}

void TDocumentProvider::ReadDetails(const kv::TProviderLevel& level, kv::TDetailRows& rows) {
    const std::size_t depth = static_cast<std::size_t>(level.Depth());
    if (depth == 0 || depth >= levels_.size())
        return;
    Level& l = *levels_[depth];
    const Level& master = *levels_[depth - 1];
    const int codePage = Session().CodePage();
    Statement& st = *l.details;
    st.Reset();
    for (std::size_t k = 0; k < l.linkCount; ++k)
        BindVariant(st, static_cast<int>(k + 1), level.MasterValue(master.source.Keys[k]),
                    codePage);
    while (st.Step())
        ReadRow(st, level.Fields, codePage, rows.Add(), &l.detailTexts);
}

// --- Resolving ---

TDocumentProvider::Level& TDocumentProvider::LevelOf(const kv::TProviderLevel& level) {
    const std::size_t depth = static_cast<std::size_t>(level.Depth());
    if (depth >= levels_.size())
        throw kv::EUpdateError("The delta has more levels than provider '" + Name() + "'");
    return *levels_[depth];
}

const TDocumentProvider::DeltaColumns&
TDocumentProvider::ColumnsOf(const kv::TProviderLevel& level) {
    if (lastColumns_.first == &level.Fields)
        return *lastColumns_.second;
    DeltaColumns*& cached = deltaColumns_[&level.Fields];
    if (!cached)
        cached = &KnownColumns(level);
    lastColumns_ = {&level.Fields, cached};
    return *cached;
}

// The columns of a level whose fields an earlier apply had too are those it
// worked out; the others are worked out now.
TDocumentProvider::DeltaColumns& TDocumentProvider::KnownColumns(const kv::TProviderLevel& level) {
    const auto depth = static_cast<std::size_t>(level.Depth());
    for (const std::unique_ptr<DeltaColumns>& known : knownColumns_)
        if (known->depth == depth && known->fields == level.Fields)
            return *known;
    Level& l = LevelOf(level);
    auto columns = std::make_unique<DeltaColumns>();
    columns->depth = depth;
    columns->fields = level.Fields;
    for (std::size_t i = 0; i < level.Fields.size(); ++i) {
        const kv::TFieldDesc& f = level.Fields[i];
        if (f.DataType == TFieldType::ftDataSet)
            continue;
        if (const int t = l.TableColumnIndex(f.Name); t >= 0) {
            const auto table = static_cast<std::size_t>(t);
            DeltaColumns::Column c{i, l.tableColumns[table], -1, table, {}};
            for (std::size_t k = 0; k < l.source.Keys.size(); ++k)
                if (SameNoCase(l.source.Keys[k], f.Name))
                    c.key = static_cast<int>(k);
            columns->stored.push_back(std::move(c));
        }
    }
    std::stable_sort(columns->stored.begin(), columns->stored.end(),
                     [](const auto& a, const auto& b) { return a.table < b.table; });
    ReadLiteralDefaults(level, l, *columns);
    for (const std::string& key : l.source.Keys) {
        const int i = kv::FindFieldDesc(level.Fields, key);
        if (i < 0)
            throw kv::EUpdateError("Key field " + key + " is missing in the delta", level.Path(),
                                   ErrMissingKey);
        columns->keys.push_back(static_cast<std::size_t>(i));
    }
    if (l.hasFlag)
        if (const int i = kv::FindFieldDesc(level.Fields, "FLAG"); i >= 0)
            columns->flag = static_cast<std::size_t>(i);
    knownColumns_.push_back(std::move(columns));
    return *knownColumns_.back();
}

void TDocumentProvider::ReadLiteralDefaults(const kv::TProviderLevel& level, Level& l,
                                            DeltaColumns& columns) {
    if (!l.literalDefaults)
        l.literalDefaults = LiteralDefaults(Session().Writer(), l.source.Table, l.tableColumns);
    std::string list;
    kv::TFieldDescs fields;
    std::vector<DeltaColumns::Column*> defaulted;
    for (DeltaColumns::Column& column : columns.stored) {
        const std::string& literal = (*l.literalDefaults)[column.table];
        if (column.key >= 0 || literal.empty())
            continue;
        list += (list.empty() ? "" : ", ") + literal;
        fields.push_back(level.Fields[column.field]);
        defaulted.push_back(&column);
    }
    if (defaulted.empty())
        return;
    Statement& st = Cached("SELECT " + list);
    if (!st.Step())
        return;
    std::vector<kv::Variant> values;
    ReadRow(st, fields, Session().CodePage(), values);
    st.Reset();
    for (std::size_t i = 0; i < defaulted.size(); ++i)
        defaulted[i]->literalDefault = std::move(values[i]);
}

Statement& TDocumentProvider::Cached(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end())
        it = statements_.emplace(sql, Session().Writer().Prepare(sql)).first;
    it->second.Reset();
    return it->second;
}

void TDocumentProvider::EffectiveKeys(const kv::TProviderLevel& level, const kv::TPacketRow& row,
                                      KeyRefs& keys) {
    const DeltaColumns& c = ColumnsOf(level);
    keys.resize(c.keys.size());
    for (std::size_t k = 0; k < c.keys.size(); ++k)
        keys[k] = &row.Values.at(c.keys[k]);
    if (!level.Master || !level.MasterRow)
        return;
    const std::size_t linkCount = LevelOf(level).linkCount;
    if (auto it = savedKeys_.find(level.MasterRow); it != savedKeys_.end()) {
        const std::vector<kv::Variant>& master = it->second;
        for (std::size_t k = 0; k < std::min({linkCount, master.size(), keys.size()}); ++k)
            keys[k] = &master[k];
    } else {
        const std::vector<std::size_t>& master = ColumnsOf(*level.Master).keys;
        for (std::size_t k = 0; k < std::min({linkCount, master.size(), keys.size()}); ++k)
            keys[k] = &level.MasterRow->Values.at(master[k]);
    }
}

std::string TDocumentProvider::Context(const Level& level, const KeyRefs& keys) const {
    std::string text = level.source.Table + ":";
    for (std::size_t k = 0; k < keys.size() && k < level.source.Keys.size(); ++k)
        text += " " + level.source.Keys[k] + "=" + ArgText(*keys[k], Session().CodePage());
    return kv::Utf8ToAnsi(text, Session().CodePage());
}

kv::Variant TDocumentProvider::FreeNumber(const Level& level, const KeyRefs& keys) {
    const int codePage = Session().CodePage();
    const std::string& table = level.source.Table;
    Statement& exists = Cached("SELECT 1 FROM " + table + " WHERE " +
                               KeyMatch(table, level.source.Keys, keys.size()) + " LIMIT 1");
    std::string number = ArgText(*keys.back(), codePage);
    for (;;) {
        exists.Reset();
        for (std::size_t k = 0; k + 1 < keys.size(); ++k)
            BindVariant(exists, static_cast<int>(k + 1), *keys[k], codePage);
        exists.Bind(static_cast<int>(keys.size()), number);
        const bool taken = exists.Step();
        exists.Reset();
        if (!taken)
            return CodePageText(number, codePage);
        if (!IncrementNumber(number))
            throw kv::EUpdateError("No free document number after " +
                                       ArgText(*keys.back(), codePage),
                                   Context(level, keys), ErrNoFreeNumber);
    }
}

void TDocumentProvider::BeginResolve() {
    TSqlProvider::BeginResolve();
    savedKeys_.clear();
    deltaColumns_.clear();
    lastColumns_ = {};
    // Field lists seen so far stay known, unless clients keep sending new ones.
    if (knownColumns_.size() > MaxKnownColumns)
        knownColumns_.clear();
    for (const std::unique_ptr<DeltaColumns>& known : knownColumns_)
        known->defaultsTold = false;
    newDocumentNo_.reset();
    transaction_.emplace(Session().Writer());
}

void TDocumentProvider::ClearInsertBindings() noexcept {
    for (const std::unique_ptr<Level>& level : levels_)
        for (auto& insert : level->inserts)
            insert.second.ClearBindings();
}

void TDocumentProvider::EndResolve(bool commit) {
    // The inserts bound the delta's texts without copying them; the delta ends
    // with the apply.
    ClearInsertBindings();
    if (transaction_) {
        if (commit) {
            transaction_->Commit();
            if (newDocumentNo_)
                Session().SetLastDocumentNo(*newDocumentNo_);
        }
        transaction_.reset(); // rolls back unless committed
    }
    savedKeys_.clear();
    deltaColumns_.clear();
    lastColumns_ = {};
}

namespace {

// Runs `write`; a failing statement becomes the row's error with its SQLite code and
// the context `context()` names (made only then).
template <typename Context, typename Write>
void AsRowError(const Context& context, int codePage, Write write) {
    try {
        write();
    } catch (const ESqlError& e) {
        throw kv::EUpdateError(kv::Utf8ToAnsi(e.Message(), codePage), context(), e.Code());
    }
}

} // namespace

void TDocumentProvider::InsertRow(const kv::TResolveRow& row) {
    Level& level = LevelOf(row.Level);
    const DeltaColumns& c = ColumnsOf(row.Level);
    const int codePage = Session().CodePage();
    KeyRefs& keys = keys_;
    EffectiveKeys(row.Level, row.Row, keys);
    kv::Variant number; // a new document number, when the row gets one
    if (row.Level.Depth() == 0 && Session().AutoNumbering() && !keys.empty()) {
        number = FreeNumber(level, keys);
        keys.back() = &number;
    }

    // The columns the row sets, in table order; the others keep their defaults,
    // which the client learns: literal ones as read once, the others as the
    // insert returns them.
    Level::InsertColumns& columns = level.columnsOfRow;
    columns.written.assign(level.tableColumns.size(), 0);
    columns.returned.assign(level.tableColumns.size(), 0);
    std::vector<const kv::Variant*>& values = level.writtenValues;
    values.clear();
    level.returnedFields.clear();
    level.returnedDeltaFields.clear();
    for (const DeltaColumns::Column& column : c.stored) {
        const kv::Variant* value = column.key >= 0 ? keys[static_cast<std::size_t>(column.key)]
                                                   : &row.Row.Values.at(column.field);
        if (!kv::VarIsEmpty(*value)) {
            columns.written[column.table] = 1;
            values.push_back(value);
        } else if (column.key < 0 && !column.literalDefault) {
            columns.returned[column.table] = 1;
            level.returnedFields.push_back(row.Level.Fields[column.field]);
            level.returnedDeltaFields.push_back(column.field);
        }
    }
    std::vector<kv::Variant> defaults;
    AsRowError([&] { return Context(level, keys); }, codePage,
               [&] {
                   // Every parameter is bound again for each row; the bindings are
                   // cleared when the apply ends (ClearInsertBindings).
                   Statement& st = level.Insert(Session().Writer());
                   level.convertedTexts.Start(values.size());
                   for (std::size_t i = 0; i < values.size(); ++i)
                       BindRowValue(st, static_cast<int>(i + 1), *values[i], codePage,
                                    &level.convertedTexts);
                   if (!level.returnedFields.empty() && st.Step())
                       ReadRow(st, level.returnedFields, codePage, defaults);
                   st.Run();
               });
    if (row.Level.Depth() == 0 && !keys.empty())
        newDocumentNo_ = ArgText(*keys.back(), codePage);
    ReportStored(row, level, keys, defaults);
    // Rows below take their leading keys from this one as saved.
    if (!row.Row.Nested.empty()) {
        std::vector<kv::Variant>& saved = savedKeys_[&row.Row];
        saved.clear();
        for (const kv::Variant* key : keys)
            saved.push_back(*key);
    }
}

void TDocumentProvider::ReportStored(const kv::TResolveRow& row, const Level& level,
                                     const KeyRefs& keys, std::vector<kv::Variant>& defaults) {
    const DeltaColumns& c = ColumnsOf(row.Level);
    // A key stored as the row carried it (its own, or its master's unchanged) is
    // not told.
    for (std::size_t k = 0; k < c.keys.size() && k < keys.size(); ++k) {
        const kv::Variant& carried = row.Row.Values[c.keys[k]];
        if (keys[k] != &carried && !SameValue(*keys[k], carried))
            row.SetStoredValue(c.keys[k], *keys[k]);
    }
    if (!c.defaultsTold) {
        for (const DeltaColumns::Column& column : c.stored)
            if (column.literalDefault)
                row.SetLevelDefault(column.field, *column.literalDefault);
        c.defaultsTold = true;
    }
    for (std::size_t i = 0; i < defaults.size(); ++i)
        row.SetStoredValue(level.returnedDeltaFields[i], std::move(defaults[i]));
}

std::optional<kv::TApplyResult> TDocumentProvider::FindApplied(const kv::AnsiString& applyId,
                                                               const kv::TDataPacket& delta) {
    std::optional<TAppliedRecord> record = FindAppliedResult(
        Session().Writer(), applyId, {Name(), Session().UserId()}, delta, UnixNow());
    if (!record)
        return std::nullopt;
    // The answer given again tells what the first told, the new number too.
    if (!record->DocumentNo.empty())
        Session().SetLastDocumentNo(std::move(record->DocumentNo));
    return std::move(record->Result);
}

void TDocumentProvider::RecordApplied(const kv::AnsiString& applyId, const kv::TApplyResult& result,
                                      const kv::TDataPacket& delta) {
    RecordAppliedResult(Session().Writer(), applyId, {Name(), Session().UserId()},
                        {result, newDocumentNo_.value_or(std::string())}, UnixNow(), &delta);
}

void TDocumentProvider::ModifyRow(const kv::TResolveRow& row) {
    Level& level = LevelOf(row.Level);
    const DeltaColumns& c = ColumnsOf(row.Level);
    const int codePage = Session().CodePage();
    KeyRefs keys;
    for (std::size_t field : c.keys)
        keys.push_back(&row.Row.OldValue(field));

    std::string sets;
    std::vector<const kv::Variant*> values;
    for (const DeltaColumns::Column& column : c.stored) {
        if (!row.Row.IsChanged(column.field))
            continue;
        sets += (sets.empty() ? "" : ", ") + column.name + " = ?";
        values.push_back(&row.Row.Values.at(column.field));
    }
    if (values.empty())
        return; // only columns of other tables changed
    std::string sql = "UPDATE " + level.source.Table + " SET " + sets + " WHERE " +
                      KeyMatch(level.source.Table, level.source.Keys, keys.size());
    if (c.flag)
        sql += " AND FLAG IS ?";
    int changed = 0;
    const auto context = [&] { return Context(level, keys); };
    AsRowError(context, codePage, [&] {
        Statement& st = Cached(sql);
        const TViewBindings views(st);
        int index = 0;
        for (const kv::Variant* value : values)
            BindRowValue(st, ++index, *value, codePage);
        for (const kv::Variant* key : keys)
            BindRowValue(st, ++index, *key, codePage);
        if (c.flag)
            BindRowValue(st, ++index, row.Row.OldValue(*c.flag), codePage);
        changed = st.Run();
    });
    if (changed == 0)
        throw kv::EUpdateError("Record changed by another user", context(), ErrRecordChanged);
}

void TDocumentProvider::DeleteRow(const kv::TResolveRow& row) {
    Level& level = LevelOf(row.Level);
    const DeltaColumns& c = ColumnsOf(row.Level);
    const int codePage = Session().CodePage();
    KeyRefs keys;
    for (std::size_t field : c.keys)
        keys.push_back(&row.Row.OldValue(field));
    const auto context = [&] { return Context(level, keys); };
    std::string sql = "DELETE FROM " + level.source.Table + " WHERE " +
                      KeyMatch(level.source.Table, level.source.Keys, keys.size());
    if (c.flag)
        sql += " AND FLAG IS ?";
    int deleted = 0;
    AsRowError(context, codePage, [&] {
        Statement& st = Cached(sql);
        int index = 0;
        for (const kv::Variant* key : keys)
            BindVariant(st, ++index, *key, codePage);
        if (c.flag)
            BindVariant(st, ++index, row.Row.OldValue(*c.flag), codePage);
        deleted = st.Run();
        if (deleted > 0)
            DeleteBelow(static_cast<std::size_t>(row.Level.Depth()), keys);
    });
    if (deleted == 0)
        throw kv::EUpdateError("Record changed by another user", context(), ErrRecordChanged);
}

void TDocumentProvider::DeleteBelow(std::size_t depth, const KeyRefs& keys) {
    const int codePage = Session().CodePage();
    for (std::size_t d = levels_.size(); d-- > depth + 1;) {
        const Level& l = *levels_[d];
        const std::size_t count = std::min(keys.size(), l.source.Keys.size());
        Statement& st = Cached("DELETE FROM " + l.source.Table + " WHERE " +
                               KeyMatch(l.source.Table, l.source.Keys, count));
        for (std::size_t k = 0; k < count; ++k)
            BindVariant(st, static_cast<int>(k + 1), *keys[k], codePage);
        st.Run();
    }
}

} // namespace kvpeer
