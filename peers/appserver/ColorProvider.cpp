/*
 * Reads the colour-manager XML into head and body components, and serves them as style columns
 * computed inside the header select and, optionally, a nested line select. ParseColorRules builds
 * the TColorRules the constructor takes. MakeLevel turns each level's enabled components into CASE
 * columns after the key columns, with every style text as a :kvsN parameter. The constructor
 * prepares the first selection and the line statement once and learns the fields from them.
 * OpenRows binds the head styles on each open, and ReadDetails binds one header's keys to :kvkN
 * and reruns the kept line statement.
 */
#include "peers/appserver/ColorProvider.h"

#include "peers/appserver/SqlRows.h"
#include "platform/rtl/CodePage.h"

#include <cctype>

namespace kvpeer {

namespace {

// --- A small reader for the colour-manager XML ---

struct Tag {
    std::string name;
    bool closing = false;
    bool selfClosing = false;
    // Kept in document order with duplicates, so Attribute returns the first attribute of a name.
    std::vector<std::pair<std::string, std::string>> attributes;

    const std::string* Attribute(std::string_view wanted) const {
        for (const auto& [key, value] : attributes)
            if (key == wanted)
                return &value;
        return nullptr;
    }
};

// Every reader failure ends here as EDatabaseError; being noreturn, callers need no value after
// the call.
[[noreturn]] void Malformed(const std::string& why) {
    throw kv::EDatabaseError("Colour rules malformed: " + why);
}

// Replaces the five named entities and decimal or hex character references; any other entity
// raises. For "a&#x41;b", name is "#x41", digits "41" in base 16 give 0x41, appended as UTF-8 "A",
// and i jumps to the ';' so the loop resumes at 'b'.
std::string DecodeEntities(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const std::size_t semi = s.find(';', i);
        if (semi == std::string_view::npos)
            Malformed("an entity is not closed");
        const std::string_view name = s.substr(i + 1, semi - i - 1);
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits(name.substr(hex ? 2 : 1));
            if (digits.empty())
                Malformed("empty character reference");
            std::size_t used = 0;
            unsigned long cp = 0;
            try {
                cp = std::stoul(digits, &used, hex ? 16 : 10);
            } catch (const std::exception&) {
                Malformed("bad character reference");
            }
            // stoul stops at the first non-digit, so "12z" parses as 12 with used 2; this check
            // rejects the trailing characters.
            if (used != digits.size())
                Malformed("bad character reference");
            // A number above 0x10FFFF passes the checks but appends nothing.
            if (cp <= 0x10FFFF)
                kv::AppendUtf8(out, static_cast<char32_t>(cp));
        } else {
            Malformed("unknown entity &" + std::string(name) + ";");
        }
        i = semi;
    }
    return out;
}

// Bytes from 0x80 up count as name characters, so UTF-8 names are read without decoding.
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == ':' ||
           c == '.' || static_cast<unsigned char>(c) >= 0x80;
}

void SkipBlanks(std::string_view xml, std::size_t& pos) {
    while (pos < xml.size() && std::isspace(static_cast<unsigned char>(xml[pos])))
        ++pos;
}

std::string ReadName(std::string_view xml, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < xml.size() && IsNameChar(xml[pos]))
        ++pos;
    if (pos == start)
        Malformed("a name is missing");
    return std::string(xml.substr(start, pos - start));
}

// The next element tag from `pos` (skipping text, comments, declarations and
// processing instructions); false at the end.
bool NextTag(std::string_view xml, std::size_t& pos, Tag& tag) {
    for (;;) {
        pos = xml.find('<', pos);
        if (pos == std::string_view::npos)
            return false;
        // Comments are tested before the general "<!" case, since "<!--" also starts with "<!",
        // and end only at "-->".
        if (xml.compare(pos, 4, "<!--") == 0) {
            const std::size_t end = xml.find("-->", pos + 4);
            if (end == std::string_view::npos)
                Malformed("a comment is not closed");
            pos = end + 3;
            continue;
        }
        if (xml.compare(pos, 2, "<?") == 0 || xml.compare(pos, 2, "<!") == 0) {
            const std::size_t end = xml.find('>', pos);
            if (end == std::string_view::npos)
                Malformed("a declaration is not closed");
            pos = end + 1;
            continue;
        }
        break;
    }
    // Reset so that attributes and flags of the previous tag do not carry over.
    tag = Tag{};
    ++pos;
    if (pos < xml.size() && xml[pos] == '/') {
        tag.closing = true;
        ++pos;
    }
    tag.name = ReadName(xml, pos);
    for (;;) {
        SkipBlanks(xml, pos);
        if (pos >= xml.size())
            Malformed("tag <" + tag.name + "> is not closed");
        if (xml[pos] == '>') {
            ++pos;
            return true;
        }
        // Only "/>" ends a self-closing tag; a lone '/' goes on to ReadName, which raises.
        if (xml[pos] == '/' && pos + 1 < xml.size() && xml[pos + 1] == '>') {
            tag.selfClosing = true;
            pos += 2;
            return true;
        }
        std::string key = ReadName(xml, pos);
        SkipBlanks(xml, pos);
        if (pos >= xml.size() || xml[pos] != '=')
            Malformed("attribute " + key + " has no value");
        ++pos;
        SkipBlanks(xml, pos);
        if (pos >= xml.size() || (xml[pos] != '"' && xml[pos] != '\''))
            Malformed("attribute " + key + " is not quoted");
        const char quote = xml[pos++];
        // The value runs to the next matching quote, so the other quote character may occur inside
        // it.
        const std::size_t end = xml.find(quote, pos);
        if (end == std::string_view::npos)
            Malformed("attribute " + key + " is not closed");
        tag.attributes.emplace_back(std::move(key), DecodeEntities(xml.substr(pos, end - pos)));
        pos = end + 1;
    }
}

// The reference points into `tag`, which the next NextTag call overwrites, so callers must copy or
// use it first.
const std::string& Required(const Tag& tag, std::string_view name) {
    const std::string* value = tag.Attribute(name);
    if (!value)
        Malformed("<" + tag.name + "> without " + std::string(name));
    return *value;
}

// "k1, k2" as "T.k1, T.k2".
std::string KeyList(const TLevelSource& source) {
    return QualifiedKeys(source.Table, source.Keys);
}

bool IsKey(const TLevelSource& source, const std::string& name) {
    for (const std::string& key : source.Keys)
        if (key == name)
            return true;
    return false;
}

} // namespace

// A tag-driven state machine: sections count only inside an open colormanager, components only
// inside a section, and conditions only inside a component. A disabled component sets `skipping`,
// so its conditions still need value, colorx and bkcolor but are not kept.
TColorRules ParseColorRules(std::string_view xml) {
    TColorRules rules;
    std::vector<TColorComponent>* section = nullptr;
    TColorComponent* component = nullptr;
    bool insideManager = false;
    bool skipping = false; // inside a component that is not enabled
    std::size_t pos = 0;
    Tag tag;
    while (NextTag(xml, pos, tag)) {
        if (tag.name == "colormanager") {
            insideManager = !tag.closing && !tag.selfClosing;
        } else if (insideManager && (tag.name == "head" || tag.name == "body")) {
            section = tag.closing || tag.selfClosing ? nullptr
                      : tag.name == "head"           ? &rules.Head
                                                     : &rules.Body;
            component = nullptr;
        } else if (section && tag.name == "component") {
            if (tag.closing) {
                component = nullptr;
                skipping = false;
                continue;
            }
            const std::string& name = Required(tag, "name");
            const std::string* enable = tag.Attribute("enable");
            // Only enable="Y" keeps a component; no enable attribute or any other value skips it.
            skipping = !enable || *enable != "Y";
            // Cleared before the next push_back, so the pointer into the section vector never
            // survives a reallocation.
            component = nullptr;
            if (!skipping) {
                section->push_back(TColorComponent{name, {}});
                component = tag.selfClosing ? nullptr : &section->back();
            }
            // A self-closing component has no conditions, so skipping ends with the tag.
            if (tag.selfClosing)
                skipping = false;
        } else if (tag.name == "condition" && !tag.closing && (component || skipping)) {
            const std::string& value = Required(tag, "value");
            const std::string& colorx = Required(tag, "colorx");
            const std::string& bkcolor = Required(tag, "bkcolor");
            if (!component)
                continue;
            // For bkcolor="255", colorx="0" and an empty msg this gives "bkcolor=255;colorx=0;";
            // msg is added only when non-empty.
            std::string style = "bkcolor=" + bkcolor + ";colorx=" + colorx + ";";
            if (const std::string* msg = tag.Attribute("msg"); msg && !msg->empty())
                style += "msg=" + *msg + ";";
            component->Rules.push_back(TColorRule{StripDatabasePrefix(value), std::move(style)});
        }
    }
    return rules;
}

// --- The provider ---

TColorProvider::Level
TColorProvider::MakeLevel(const TLevelSource& src0,
                          const std::vector<TColorComponent>& components) const {
    // Table and key names must pass CheckedIdentifier, and keys lose any table prefix; an empty
    // select defaults to every column of the table. The columns start with the qualified keys, so
    // DescribeLevel can count them off the front.
    Level level;
    level.source = src0;
    level.source.Table = CheckedIdentifier(level.source.Table);
    for (std::string& key : level.source.Keys)
        key = CheckedIdentifier(UnqualifiedName(key));
    if (level.source.Select.empty())
        level.source.Select = "SELECT " + level.source.Table + ".* FROM " + level.source.Table;
    level.parts = SplitSelect(level.source.Select);
    level.columns = KeyList(level.source);
    for (const TColorComponent& component : components) {
        // A component that is not a plain identifier, or that is named like a key, gets no column.
        if (!IsPlainIdentifier(component.Name) || IsKey(level.source, component.Name))
            continue;
        // Style indices run across the whole level, matching `styles`. A component C with rules r1
        // and r2 gives "CASE WHEN (r1) THEN :kvs0 WHEN (r2) THEN :kvs1 ELSE '' END AS C"; one with
        // no rules gives "'' AS C".
        std::string expr = component.Rules.empty() ? "''" : "CASE";
        for (const TColorRule& rule : component.Rules) {
            // Each condition goes through CheckFragment as a WHERE fragment before it is spliced
            // into the SQL.
            CheckFragment(rule.Condition, FragmentKind::Where);
            expr +=
                " WHEN (" + rule.Condition + ") THEN :kvs" + std::to_string(level.styles.size());
            level.styles.push_back(rule.Style);
        }
        if (!component.Rules.empty())
            expr += " ELSE '' END";
        level.columns += ", " + expr + " AS " + component.Name;
    }
    return level;
}

// Columns after the keys are style columns, reported as strings of size 255 whatever the statement
// reports; the leading key columns are flagged as key and where fields.
void TColorProvider::DescribeLevel(Level& level, const Statement& select) {
    const std::size_t keyCount = level.source.Keys.size();
    level.fields = DescribeColumns(select, KeyList(level.source));
    for (std::size_t i = keyCount; i < level.fields.size(); ++i) {
        level.fields[i].DataType = kv::TFieldType::ftString;
        level.fields[i].Size = 255;
    }
    for (std::size_t i = 0; i < keyCount && i < level.fields.size(); ++i)
        level.fields[i].ProviderFlags = kv::TProviderFlag::pfInKey | kv::TProviderFlag::pfInWhere;
}

TColorProvider::TColorProvider(kv::AnsiString name, TPeerSession& session, const TLevelSource& head,
                               const TLevelSource& body, const TColorRules& rules)
    : TSqlProvider(std::move(name), session), head_(MakeLevel(head, rules.Head)) {
    // The fields are learnt from the statements the levels read with: the
    // selection the first open runs (kept for it) and the lines of one header.
    std::string selection = TColorProvider::SelectionSql({}, {});
    // The selection without condition or order is prepared here, and KeepSelection holds it for
    // the first open.
    Statement first = Session().Reader().Prepare(selection);
    DescribeLevel(head_, first);
    KeepSelection(std::move(selection), std::move(first));
    fields_ = head_.fields;
    // With no body table, fields_ has only the head fields and details_ stays empty, so
    // ReadDetails returns at once.
    if (body.Table.empty())
        return;
    body_ = MakeLevel(body, rules.Body);
    const std::size_t link = head_.source.Keys.size();
    // The first head-key-count body keys link a line to its header. For head keys (NO) and body
    // keys (NO, LINE) the match is "BODY.NO = :kvk0".
    if (body_->source.Keys.size() < link)
        throw kv::EDatabaseError("The keys of " + body_->source.Table +
                                 " do not start with those of " + head_.source.Table);
    std::string match;
    for (std::size_t k = 0; k < link; ++k)
        match += (k ? " AND " : "") + body_->source.Table + "." + body_->source.Keys[k] +
                 " = :kvk" + std::to_string(k);
    // Prepared once; ReadDetails resets it and rebinds the keys for each header.
    details_.emplace(
        Session().Reader().Prepare("SELECT " + body_->columns + " " + body_->parts.From +
                                   WhereClause(body_->parts.Where, match) +
                                   OrderClause({}, body_->parts.OrderBy, KeyList(body_->source))));
    DescribeLevel(*body_, *details_);
    // The body styles are bound only here; ReadDetails binds just the :kvkN keys.
    BindStyles(*details_, *body_);
    // The lines appear as one nested dataset field after the head fields, carrying the body's
    // fields.
    kv::TFieldDesc nested;
    nested.Name = ColorBodyField;
    nested.DataType = kv::TFieldType::ftDataSet;
    nested.Fields = body_->fields;
    fields_.push_back(std::move(nested));
}

TColorProvider::~TColorProvider() = default;

// Index i matches the :kvsN name MakeLevel gave the style at position i.
void TColorProvider::BindStyles(Statement& st, const Level& level) {
    for (std::size_t i = 0; i < level.styles.size(); ++i)
        st.Bind(st.ParameterIndex(":kvs" + std::to_string(i)), level.styles[i]);
}

// The client's condition is combined with the select's own WHERE, and its order is passed with the
// select's ORDER BY and the key list.
std::string TColorProvider::SelectionSql(const std::string& where, const std::string& order) const {
    return "SELECT " + head_.columns + " " + head_.parts.From +
           WhereClause(head_.parts.Where, where) +
           OrderClause(order, head_.parts.OrderBy, KeyList(head_.source));
}

std::unique_ptr<kv::TRowCursor> TColorProvider::OpenRows(const kv::TRowQuery& query) {
    Session().RequireConnected();
    std::string sql = SelectionSql(query.Where, query.OrderBy);
    // The head styles are bound on every open, on whatever statement PreparedSelection returns.
    Statement st = PreparedSelection(sql);
    BindStyles(st, head_);
    return MakeCursor(std::move(st), fields_, std::move(sql));
}

void TColorProvider::ReadDetails(const kv::TProviderLevel& level, kv::TDetailRows& rows) {
    // Only the lines of a header (depth 1) are read; deeper levels, or a provider without a body,
    // add no rows.
    if (!details_ || level.Depth() != 1)
        return;
    const int codePage = Session().CodePage();
    Statement& st = *details_;
    st.Reset();
    for (std::size_t k = 0; k < head_.source.Keys.size(); ++k)
        BindVariant(st, st.ParameterIndex(":kvk" + std::to_string(k)),
                    level.MasterValue(head_.source.Keys[k]), codePage);
    // Each row the statement yields is read into a new row added to `rows`, using the level's
    // fields.
    while (st.Step())
        ReadRow(st, level.Fields, codePage, rows.Add());
}

} // namespace kvpeer
