#pragma once
// Helpers for the peer database tests: a demo database in a scratch folder and
// one-value queries.
#include "peers/db/Database.h"
#include "testing/TestPaths.h"

#include <string>
#include <string_view>

namespace kvpeer::test {

// The text of the first column of the first row; "<none>" without a row,
// "<null>" for NULL.
template <typename... Args>
std::string Scalar(const Database& db, std::string_view sql, const Args&... args) {
    Statement st = db.Prepare(sql);
    st.BindAll(args...);
    if (!st.Step())
        return "<none>";
    return st.IsNull(0) ? "<null>" : st.Text(0);
}

// A fresh demo database file, removed with the object.
class DemoFile {
public:
    DemoFile() { Database::OpenOrCreateDemo(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    kvtest::ScratchDir dir_{"peersdb"};
    std::filesystem::path path_ = dir_ / "demo.db";
};

} // namespace kvpeer::test
