#pragma once
// The saved query plans of one user and program ("pvdConSave", table DOCUS).
// It serves no rows until Load names the user and program; the plans are written
// through the server's InsertConTable, DeleteConTable and ChangeConName, not by
// applying updates. The client never conditions this provider: a condition or
// order it sends is checked like any other but does not narrow the plans.
#include "peers/appserver/SqlProvider.h"

#include <optional>

namespace kvpeer {

class TConSaveProvider : public TSqlProvider {
public:
    TConSaveProvider(kv::AnsiString name, TPeerSession& session);
    ~TConSaveProvider() override;

    // From now on the provider serves the plans of `user` for `program` (UTF-8).
    void Load(std::string user, std::string program);

protected:
    std::string SelectionSql(const std::string& where, const std::string& order) const override;
    const Database& SelectionDatabase() const override;
    kv::TFieldDescs GetMetadata() override { return fields_; }
    std::unique_ptr<kv::TRowCursor> OpenRows(const kv::TRowQuery& query) override;
    void ReadDetails(const kv::TProviderLevel&, kv::TDetailRows&) override {}

private:
    kv::TFieldDescs fields_;
    std::optional<std::pair<std::string, std::string>> owner_;
};

} // namespace kvpeer
