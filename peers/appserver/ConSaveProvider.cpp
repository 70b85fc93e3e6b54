#include "peers/appserver/ConSaveProvider.h"

#include "peers/appserver/SqlRows.h"

namespace kvpeer {

namespace {
constexpr const char* PlansSelect = "SELECT * FROM DOCUS";
} // namespace

TConSaveProvider::TConSaveProvider(kv::AnsiString name, TPeerSession& session)
    : TSqlProvider(std::move(name), session) {
    Statement probe = session.Writer().Prepare(PlansSelect);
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
    Statement st = SelectionDatabase().Prepare(SelectionSql({}, {}));
    if (owner_) {
        st.Bind(st.ParameterIndex(":kvuser"), owner_->first);
        st.Bind(st.ParameterIndex(":kvprogram"), owner_->second);
    }
    return MakeCursor(std::move(st), fields_);
}

} // namespace kvpeer
