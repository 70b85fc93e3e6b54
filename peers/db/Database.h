#pragma once
// SQLite access for the peers: one RAII connection, prepared statements with
// typed binds, RAII transactions, the schema and the demo data set, and the
// guard under which client-built condition and order texts run.
#include "platform/rtl/Exceptions.h"

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace kvpeer {

// Every failure of this layer. Code is SQLite's extended result code, or 0 when
// the failure is this layer's own (a text of several statements, a closed handle).
class ESqlError : public kv::EDatabaseError {
public:
    ESqlError(kv::AnsiString message, int code)
        : kv::EDatabaseError(std::move(message)), code_(code) {}
    ~ESqlError() override;
    const char* ClassName() const override { return "ESqlError"; }
    [[noreturn]] void Raise() const override { throw *this; }
    int Code() const { return code_; }

private:
    int code_;
};

enum class OpenMode {
    ReadWrite, // creates the file when it is missing
    ReadOnly,  // SQLITE_OPEN_READONLY and PRAGMA query_only
    // ReadOnly, with the file taken as unchanging: no locks, and nothing created
    // beside it (no -wal or -shm), so a look at a file that is not ours leaves no
    // trace. Changes still in a -wal file beside it are not seen.
    Inspect,
};

enum class ColumnType { Integer, Real, Text, Blob, Null };

// A prepared statement of exactly one SQL statement. Values only ever enter
// through Bind; parameters are numbered from 1 as in SQLite.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::nullptr_t);
    Statement& Bind(int index, double value);
    Statement& Bind(int index, std::string_view text);
    // Binds a text without copying it. The bytes must stay alive and unchanged for
    // as long as the statement may read them: until it is bound again at `index`
    // or its bindings are cleared (a reset keeps them).
    Statement& BindView(int index, std::string_view text);
    Statement& Bind(int index, const char* text) {
        return text ? Bind(index, std::string_view(text)) : Bind(index, nullptr);
    }
    Statement& Bind(int index, const std::string& text) {
        return Bind(index, std::string_view(text));
    }
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) Statement& Bind(int index, T value) {
        return BindInt64(index, static_cast<std::int64_t>(value));
    }
    Statement& Bind(int index, bool) = delete; // the suite writes flags as "Y"/"N"
    Statement& Bind(int index, char) = delete; // a one-character text is a string
    Statement& BindInt64(int index, std::int64_t value);
    // Binds bytes as a BLOB (Bind binds texts).
    Statement& BindBlob(int index, std::string_view bytes);

    // Binds the values to the parameters 1..n in order.
    template <typename... Values> Statement& BindAll(const Values&... values) {
        int index = 0;
        (Bind(++index, values), ...);
        return *this;
    }

    // The number of a named parameter (":name", "@name", "$name"); raises when absent.
    int ParameterIndex(std::string_view name) const;
    int ParameterCount() const;

    // True while a result row is ready; false when the statement has finished.
    bool Step();
    // Steps to the end and returns the number of rows changed.
    int Run();
    // Ready to run again; bindings stay unless cleared.
    void Reset();
    void ClearBindings();

    int ColumnCount() const;
    std::string ColumnName(int column) const;
    std::string DeclaredType(int column) const; // e.g. "VARCHAR(20)"; empty for expressions
    // The table and the table's column a result column reads; empty for expressions.
    std::string SourceTable(int column) const;
    std::string SourceColumn(int column) const;
    int ColumnIndex(std::string_view name) const; // raises when absent
    ColumnType Type(int column) const;
    bool IsNull(int column) const { return Type(column) == ColumnType::Null; }
    std::int64_t Int64(int column) const;
    double Double(int column) const;
    std::string Text(int column) const; // UTF-8; empty for NULL
    std::string Blob(int column) const; // the bytes; empty for NULL

    sqlite3_stmt* Handle() const { return stmt_; }

private:
    void Check(int rc) const;
    void CheckColumnRange(int column) const;
    void CheckColumn(int column) const; // a row is ready, and the column is in range

    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    bool hasRow_ = false;
};

// One connection. WAL journal, a busy timeout, foreign keys on, the SQL
// functions of the client's dialect registered (RPAD). Opening parses nothing:
// SQLite reads the schema on the first statement that needs it, and a
// read-write connection sets its journal mode and its disk syncs (which need
// the schema) just before its first statement or transaction.
class Database {
public:
    explicit Database(const std::filesystem::path& path, OpenMode mode = OpenMode::ReadWrite);
    ~Database();
    Database(Database&& other) noexcept;
    Database& operator=(Database&& other) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the file read-write; a missing file is created with schema and demo data.
    // The tables of applied.sql are added to a database that lacks them.
    static Database OpenOrCreateDemo(const std::filesystem::path& path);
    // As OpenOrCreateDemo, without looking for the tables of applied.sql: a
    // database that has its schema is opened without parsing it, which the
    // first statement on any table does (AddMissingAppliedTables then).
    static Database OpenOrCreateDemoSchema(const std::filesystem::path& path);
    // Adds the tables of applied.sql when they are missing.
    void AddMissingAppliedTables();
    // True when the file's header shows the tables written (a user version above 0),
    // read without opening a connection. False for a missing file, one that is no
    // SQLite file, and one whose tables are still only in its -wal file.
    static bool FileShowsSchema(const std::filesystem::path& path);
    // True once the connection has read the schema (its first statement that
    // names a table does).
    bool SchemaLoaded() const;

    // Creates every table (schema.sql and applied.sql) and the row-version
    // triggers, in one transaction.
    void CreateSchema();
    // Loads the demo data set, in one transaction.
    void LoadDemo();
    // True when the tables exist.
    bool HasSchema() const;
    // The layout the file's tables were written with (0 when there are none). Each change
    // of the tables' columns raises SchemaVersion, in schema.sql as well.
    int StoredSchemaVersion() const;
    static constexpr int SchemaVersion = 4;
    bool HasTable(std::string_view name) const;

    // Runs a trusted script of statements without parameters (schema, fixtures).
    void ExecuteScript(std::string_view sql);
    // Prepares one statement; a text holding more than one raises.
    Statement Prepare(std::string_view sql) const;

    // A statement of one of the program's own texts, prepared once per connection:
    // the caller's while the lease lasts, then reset, its bindings cleared and
    // kept for the next lease of that text. A text leased already (a use inside
    // another) gets a statement of its own, kept in turn. Not for texts that come
    // from outside: every text kept stays prepared until the connection closes.
    class [[nodiscard]] KeptStatement {
    public:
        KeptStatement(const Database& db, std::string sql, Statement statement);
        ~KeptStatement();
        KeptStatement(const KeptStatement&) = delete;
        KeptStatement& operator=(const KeptStatement&) = delete;

        Statement& operator*() { return statement_; }
        Statement* operator->() { return &statement_; }

    private:
        const Database& db_;
        std::string sql_;
        Statement statement_;
    };
    KeptStatement PrepareKept(std::string_view sql) const;

    std::int64_t LastInsertRowId() const;
    bool IsReadOnly() const { return mode_ != OpenMode::ReadWrite; }
    OpenMode Mode() const { return mode_; }
    const std::filesystem::path& Path() const { return path_; }
    sqlite3* Handle() const { return db_; }

    static constexpr int BusyTimeoutMs = 5000;

private:
    void Configure();
    // The read-write settings that read the schema, once.
    void Settle() const;
    friend class Transaction;
    void ApplySchema();
    void InstallRowVersionTriggers();
    bool HasColumn(const std::string& table, std::string_view column) const;
    void Close() noexcept;

    sqlite3* db_ = nullptr;
    std::filesystem::path path_;
    OpenMode mode_ = OpenMode::ReadWrite;
    mutable bool settled_ = true;
    // The statements of PrepareKept between leases.
    mutable std::unordered_multimap<std::string, Statement> kept_;
};

// BEGIN IMMEDIATE on construction; rolls back in the destructor unless Commit ran.
class [[nodiscard]] Transaction {
public:
    explicit Transaction(const Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void Commit();
    void Rollback();
    bool IsActive() const { return active_; }

private:
    sqlite3* db_;
    bool active_ = false;
};

// The embedded scripts.
std::string_view SchemaSql();
std::string_view AppliedSql(); // the application server's record of applies (KRVAP)
std::string_view DemoSql();

// Guard for client-built fragments. From now on the connection prepares only
// reading SELECTs: plain reads and deterministic functions are allowed; writes,
// DDL, ATTACH/DETACH, PRAGMA, transactions, recursive queries and any other
// function (load_extension, random, ...) are refused at prepare time.
void InstallReadOnlyAuthorizer(sqlite3* db);
void RemoveAuthorizer(sqlite3* db);
// The guard's answer (SQLITE_OK or SQLITE_DENY) to one authorizer request, for a
// guard that adds rules of its own in front of it.
int ReadOnlyDecision(int action, const char* arg1, const char* arg2);

// True when the tail SQLite leaves after preparing one statement holds nothing
// but blanks and semicolons.
bool IsBlankTail(std::string_view tail);

// Registers the client dialect's functions on the connection:
// RPAD(text, n[, pad]) pads on the right with pad (default one blank) to n
// characters, or cuts to n characters.
void RegisterSqlFunctions(sqlite3* db);

} // namespace kvpeer
