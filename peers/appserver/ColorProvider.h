#pragma once
// The colour data of a program ("pvdColor"): per header row its key fields and
// one style text per coloured control of the header section, and nested per line
// ("qryBodyColor") the line's key fields and one style text per coloured control
// of the body section (the line grid, or a column of it).
//
// The rules are the program's colour-manager XML (ADMNH.NH003): components with
// enable="Y" hold conditions (value, colorx, bkcolor, msg). For each row the
// first condition that holds gives the control's style text
// "bkcolor=<n>;colorx=<n>;msg=<caption>;"; none gives an empty text. Conditions
// are evaluated by the guarded read-only connection, inside the header (or line)
// select of the settings; the client's condition and order apply as for the
// header provider.
#include "peers/appserver/DocumentProvider.h"

#include <optional>

namespace kvpeer {

struct TColorRule {
    std::string Condition; // an SQL condition on the row ("$$" already dropped)
    std::string Style;     // the style text it gives
};

struct TColorComponent {
    std::string Name; // control name; in the body a line-grid column's field name
    std::vector<TColorRule> Rules;
};

struct TColorRules {
    std::vector<TColorComponent> Head;
    std::vector<TColorComponent> Body;
};

// Reads the colour-manager XML. Raises EDatabaseError when it is not well formed
// or a component or condition lacks a required attribute.
TColorRules ParseColorRules(std::string_view xml);

inline constexpr const char* ColorBodyField = "qryBodyColor";

class TColorProvider : public TSqlProvider {
public:
    // `body` with an empty table: no nested line level.
    TColorProvider(kv::AnsiString name, TPeerSession& session, const TLevelSource& head,
                   const TLevelSource& body, const TColorRules& rules);
    ~TColorProvider() override;

protected:
    std::string SelectionSql(const std::string& where, const std::string& order) const override;
    kv::TFieldDescs GetMetadata() override { return fields_; }
    std::unique_ptr<kv::TRowCursor> OpenRows(const kv::TRowQuery& query) override;
    void ReadDetails(const kv::TProviderLevel& level, kv::TDetailRows& rows) override;

private:
    struct Level {
        TLevelSource source;
        TSelectParts parts;
        std::string columns;             // keys and one CASE per component
        std::vector<std::string> styles; // bound as :kvs0, :kvs1, ...
        kv::TFieldDescs fields;
    };

    Level MakeLevel(const TLevelSource& source,
                    const std::vector<TColorComponent>& components) const;
    // The fields of `level` from `select`, which reads its rows.
    static void DescribeLevel(Level& level, const Statement& select);
    static void BindStyles(Statement& st, const Level& level);

    Level head_;
    std::optional<Level> body_;
    std::optional<Statement> details_;
    kv::TFieldDescs fields_;
};

} // namespace kvpeer
