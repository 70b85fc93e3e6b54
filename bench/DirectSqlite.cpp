/*
 * Times SQLite directly, without the data layer. DirectReader steps a header select, then the
 * lines of each header, then the serial numbers of each line, and sums the bytes of every value it
 * reads. DirectWriter inserts the bench document's header and lines in one transaction. The header
 * and line selects start from texts stored in the ADMNS table, so the database must hold those
 * settings. The constructors prepare every statement once; Read and Save only reset, bind and step
 * them. RemoveDocument deletes the rows the writer inserts, so a save can be repeated.
 */
#include "bench/DirectSqlite.h"

#include "bench/PeerBench.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

namespace kvbench {

using kvpeer::Database;
using kvpeer::OpenMode;
using kvpeer::Statement;
using kvpeer::Transaction;

namespace {

// Returns the stored SELECT text for the named setting, or an empty string when no row matches.
std::string Setting(const Database& db, const char* name) {
    Statement st = db.Prepare("SELECT NS003 FROM ADMNS WHERE NS001 = 'VORX52' AND NS002 = ?");
    st.Bind(1, name);
    return st.Step() ? st.Text(0) : std::string();
}

// Reads every column of the current row as the server reads it; returns the bytes
// of the values (texts as stored, 8 for a number, nothing for NULL).
std::size_t ReadColumns(sqlite3_stmt* st) {
    std::size_t bytes = 0;
    for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
        // Text is counted by its byte length as stored. Any other non-NULL type, integers
        // included, is read as a double and counted as 8 bytes.
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_TEXT:
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            break;
        case SQLITE_NULL:
            break;
        default:
            benchmark::DoNotOptimize(sqlite3_column_double(st, c));
            bytes += 8;
        }
    }
    return bytes;
}

} // namespace

void RemoveDocument(const std::filesystem::path& path) {
    Database db(path);
    Statement st = db.Prepare("DELETE FROM PURTI WHERE TI001 = '3501' AND TI002 = ?");
    st.Bind(1, DocumentNo);
    st.Run();
    Statement lines = db.Prepare("DELETE FROM PURTJ WHERE TJ001 = '3501' AND TJ002 = ?");
    lines.Bind(1, DocumentNo);
    lines.Run();
}

// Takes i modulo 10000 and pads to four digits: 7 gives 0007, and 12345 gives 2345.
std::string LineNo(int i) {
    char seq[16];
    std::snprintf(seq, sizeof seq, "%04d", i % 10000);
    return seq;
}

DirectReader::DirectReader(const std::filesystem::path& path)
    : db_(path, OpenMode::ReadOnly),
      head_(db_.Prepare(Setting(db_, "M11_SELECT") + " WHERE (" + GrownCondition +
                        ") ORDER BY PURTI.TI001, PURTI.TI002")),
      lines_(db_.Prepare(Setting(db_, "D11_SELECT") +
                         " WHERE PURTJ.TJ001 = ? AND PURTJ.TJ002 = ? ORDER BY PURTJ.TJ001, "
                         "PURTJ.TJ002, PURTJ.TJ003")),
      serials_(db_.Prepare("SELECT PSMMB.* FROM PSMMB WHERE PSMMB.MB001 = ? AND PSMMB.MB002 "
                           "= ? AND PSMMB.MB003 = ? ORDER BY PSMMB.MB001, PSMMB.MB002, "
                           "PSMMB.MB003, PSMMB.MB004")) {}

std::int64_t DirectReader::Read(std::int64_t count) {
    head_.Reset();
    // Column positions are looked up by name once per call. k3 comes from the line statement,
    // whose columns are known once it is prepared.
    const int k1 = head_.ColumnIndex("TI001");
    const int k2 = head_.ColumnIndex("TI002");
    const int k3 = lines_.ColumnIndex("TJ003");
    std::int64_t rows = 0;
    bytes_ = 0;
    // A negative count reads every header; otherwise at most count are read.
    while ((count < 0 || rows < count) && head_.Step()) {
        ++rows;
        bytes_ += ReadColumns(head_.Handle());
        lines_.Reset();
        // Each header's key is bound into the line select, and that key plus each line's TJ003 is
        // bound into the serial select.
        lines_.BindAll(head_.Text(k1), head_.Text(k2));
        while (lines_.Step()) {
            bytes_ += ReadColumns(lines_.Handle());
            serials_.Reset();
            serials_.BindAll(head_.Text(k1), head_.Text(k2), lines_.Text(k3));
            while (serials_.Step())
                bytes_ += ReadColumns(serials_.Handle());
        }
    }
    if (count >= 0)
        benchmark::DoNotOptimize(head_.Step());
    // Ends the read transaction as the server ends its cursor.
    head_.Reset();
    lines_.Reset();
    serials_.Reset();
    return rows;
}

DirectWriter::DirectWriter(const std::filesystem::path& path)
    : db_(path),
      head_(db_.Prepare("INSERT INTO PURTI (TI001, TI002, TI004, TI013) VALUES (?, ?, ?, ?)")),
      line_(db_.Prepare("INSERT INTO PURTJ (TJ001, TJ002, TJ003, TJ004, TJ005, TJ008, TJ009, "
                        "TJ010, TJ011) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")) {}

void DirectWriter::Save(int lines) {
    // Every insert runs in this one transaction, which is committed after the last line.
    Transaction tx(db_);
    head_.Reset();
    head_.BindAll("3501", DocumentNo, "S001", "N");
    head_.Run();
    for (int i = 1; i <= lines; ++i) {
        line_.Reset();
        line_.BindAll("3501", DocumentNo, LineNo(i), "RM-1001", "贴片电阻", 0.02, 10.0, 0.2, "W01");
        line_.Run();
    }
    tx.Commit();
}

} // namespace kvbench
