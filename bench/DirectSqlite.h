#pragma once
// The raw-SQLite baselines of the data paths, one per path and shared by the
// in-process and the socket benchmarks so that both are timed against the same
// work, warmed alike: every statement is prepared once, as the application server
// keeps its statements, and reset for each round.
#include "peers/db/Database.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace kvbench {

// The number of the document the save benchmarks write (type 3501).
inline constexpr const char* DocumentNo = "BENCH000001";

// Removes that document and its lines.
void RemoveDocument(const std::filesystem::path& path);

// The line number of line `i` ("0001", ...).
std::string LineNo(int i);

// The provider's selects, stepped directly: the headers in key order, the lines of
// each header, the serial numbers of each line.
class DirectReader {
public:
    explicit DirectReader(const std::filesystem::path& path);

    // Up to `count` headers (all with -1) and what hangs below them, then one step
    // more to know whether rows are left; returns the headers read.
    std::int64_t Read(std::int64_t count);
    // Bytes of the values the last Read stepped over.
    std::size_t Bytes() const { return bytes_; }

private:
    kvpeer::Database db_;
    kvpeer::Statement head_;
    kvpeer::Statement lines_;
    kvpeer::Statement serials_;
    std::size_t bytes_ = 0;
};

// The rows of a saved document inserted directly in one transaction: the columns
// the clerk set, the others left to their defaults.
class DirectWriter {
public:
    explicit DirectWriter(const std::filesystem::path& path);
    void Save(int lines);

private:
    kvpeer::Database db_;
    kvpeer::Statement head_;
    kvpeer::Statement line_;
};

} // namespace kvbench
