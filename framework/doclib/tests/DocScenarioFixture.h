#pragma once
// The host in script mode with the document test program on a fresh demo
// database, on a fixed day (1 May 2025) and as user DS unless the arguments say
// otherwise.
#include "peers/db/Database.h"
#include "testing/peers/HostProcess.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace doclibtest {

using wctest::DemoMachine;
using wctest::ProcessResult;

inline std::filesystem::path DocLibrary() {
    return kvtest::BinDir() / "DocTestLib.so";
}

// Runs the script on the machine with the host's further arguments (--user,
// --mode, ...); `name` is the script's file name.
inline ProcessResult RunScript(DemoMachine& machine, const std::string& name,
                               std::string_view script, std::vector<std::string> args = {}) {
    std::ofstream(machine.Dir() / name, std::ios::binary) << script;
    if (std::find(args.begin(), args.end(), "--today") == args.end())
        args.insert(args.begin(), {"--today", "20250501"});
    args.insert(args.begin(), {"--headless", "--script", name, "--library", DocLibrary().string()});
    return machine.Host(args);
}

// The rows the query reads from the machine's database, each its columns joined by "|".
inline std::vector<std::string> RowsOf(const DemoMachine& machine, std::string_view sql) {
    const kvpeer::Database db(machine.Dir() / "demo.db");
    kvpeer::Statement st = db.Prepare(sql);
    std::vector<std::string> rows;
    while (st.Step()) {
        std::string row;
        for (int i = 0; i < st.ColumnCount(); ++i)
            row += (i ? "|" : "") + st.Text(i);
        rows.push_back(row);
    }
    return rows;
}

class DocScenario : public ::testing::Test {
protected:
    ProcessResult Run(std::string_view script, std::vector<std::string> args = {}) {
        return RunScript(machine, "doc" + std::to_string(++scripts_) + ".kvs", script,
                         std::move(args));
    }
    std::vector<std::string> Rows(std::string_view sql) const { return RowsOf(machine, sql); }

    // The text of every alert log whose name holds `tag`, one after another.
    std::string AlertLogs(const std::string& tag) const {
        const std::filesystem::path folder = machine.Dir() / "drives" / "c" / "Calvero" / "Log";
        std::string text;
        if (!std::filesystem::exists(folder))
            return text;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().find(tag) != std::string::npos) {
                std::ifstream in(e.path(), std::ios::binary);
                text.append(std::istreambuf_iterator<char>(in), {});
            }
        return text;
    }

    DemoMachine machine;

private:
    int scripts_ = 0;
};

} // namespace doclibtest
