#include "peers/appserver/ConSaveProvider.h"

#include "peers/appserver/SqlRows.h"

namespace kvpeer {

namespace {

constexpr const char* PlansSelect = "SELECT * FROM DOCUS";

// The selection before Load: no rows, and nothing to ask the database.
class TNoRows : public kv::TRowCursor {
public:
    bool Next(std::vector<kv::Variant>&) override { return false; }
};

} // namespace

TConSaveProvider::TConSaveProvider(kv::AnsiString name, TPeerSession& session)
    : TSqlProvider(std::move(name), session) {
    // Only prepared, to learn the columns; the plans are read on the writer.
    const auto own = session.ServerReads();
    const Statement probe = session.Reader().Prepare(PlansSelect);
    fields_ = DescribeColumns(probe, "*");
    for (kv::TFieldDesc& f : fields_) {
        f.ProviderFlags = kv::TProviderFlag::pfInUpdate;
        if (f.Name == "CREATOR" || f.Name == "PROGRAMME" || f.Name == "NCONDITION")
            f.ProviderFlags =
                f.ProviderFlags | kv::TProviderFlag::pfInKey | kv::TProviderFlag::pfInWhere;
    }
}

TConSaveProvider::~TConSaveProvider() = default;

void TConSaveProvider::Load(std::string user, std::string program) {
    owner_.emplace(std::move(user), std::move(program));
    SetCondition({}, {}); // the next fetch starts a new selection
}

// The plans are the user's own, read on the server's connection: the reader
// refuses them to client texts.
const Database& TConSaveProvider::SelectionDatabase() const {
    return Session().Writer();
}

std::string TConSaveProvider::SelectionSql(const std::string&, const std::string&) const {
    if (!owner_)
        return std::string(PlansSelect) + " WHERE 0";
    return std::string(PlansSelect) +
           " WHERE CREATOR = :kvuser AND PROGRAMME = :kvprogram ORDER BY NCONDITION";
}

std::unique_ptr<kv::TRowCursor> TConSaveProvider::OpenRows(const kv::TRowQuery&) {
    Session().RequireConnected();
    if (!owner_)
        return std::make_unique<TNoRows>();
    Statement st = SelectionDatabase().Prepare(SelectionSql({}, {}));
    st.Bind(st.ParameterIndex(":kvuser"), owner_->first);
    st.Bind(st.ParameterIndex(":kvprogram"), owner_->second);
    return MakeCursor(std::move(st), fields_);
}

} // namespace kvpeer
