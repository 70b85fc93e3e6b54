#include "peers/appserver/ConSaveProvider.h"

#include "peers/appserver/SqlRows.h"

namespace kvpeer {

namespace {

constexpr const char* PlansSelect = "SELECT * FROM DOCUS";

// Rows read before they are served: a user's plans of one program are few.
class TReadRows : public kv::TRowCursor {
public:
    explicit TReadRows(std::vector<std::vector<kv::Variant>> rows) : rows_(std::move(rows)) {}
    bool Next(std::vector<kv::Variant>& values) override {
        if (next_ == rows_.size())
            return false;
        values = std::move(rows_[next_++]);
        return true;
    }

private:
    std::vector<std::vector<kv::Variant>> rows_;
    std::size_t next_ = 0;
};

} // namespace

TConSaveProvider::TConSaveProvider(kv::AnsiString name, TPeerSession& session)
    : TSqlProvider(std::move(name), session) {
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

// The plans are the user's own, which the reader refuses to client texts: read
// as the server's own, and tried on the writer.
const Database& TConSaveProvider::SelectionDatabase() const {
    return Session().Writer();
}

std::string TConSaveProvider::SelectionSql(const std::string&, const std::string&) const {
    if (!owner_)
        return std::string(PlansSelect) + " WHERE 0";
    return std::string(PlansSelect) +
           " WHERE CREATOR = :kvuser AND PROGRAMME = :kvprogram ORDER BY NCONDITION";
}

// Read whole inside the server's own reads, so that no step of the statement
// runs outside them. Before Load there are none, and nothing to ask the database.
std::unique_ptr<kv::TRowCursor> TConSaveProvider::OpenRows(const kv::TRowQuery&) {
    Session().RequireConnected();
    std::vector<std::vector<kv::Variant>> rows;
    if (owner_) {
        const auto own = Session().ServerReads();
        Statement st = Session().Reader().Prepare(SelectionSql({}, {}));
        st.Bind(st.ParameterIndex(":kvuser"), owner_->first);
        st.Bind(st.ParameterIndex(":kvprogram"), owner_->second);
        while (st.Step())
            ReadRow(st, fields_, Session().CodePage(), rows.emplace_back());
    }
    return std::make_unique<TReadRows>(std::move(rows));
}

} // namespace kvpeer
