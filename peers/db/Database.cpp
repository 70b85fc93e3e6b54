/*
 * Wraps one SQLite connection for the peers: Database opens the file in one of three modes and
 * sets its options, Statement holds exactly one prepared statement with typed binds and row reads,
 * and Transaction brackets work in BEGIN IMMEDIATE and COMMIT or ROLLBACK. A read-write connection
 * switches to WAL and NORMAL syncs lazily: Settle runs once, just before the first Prepare,
 * ExecuteScript or Transaction. PrepareKept leases statements out of the connection's kept_
 * multimap, and the lease's destructor resets them and puts them back. Every failure surfaces as
 * ESqlError. The same connection also gets the RPAD function and, when asked, an authorizer that
 * lets only reading SELECTs with listed functions be prepared.
 */
#include "peers/db/Database.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kvpeer {

ESqlError::~ESqlError() = default;

namespace {

// ---------------------------------------------------------------------------
// Errors

[[noreturn]] void Fail(sqlite3* db, int rc, std::string_view what) {
    // Prefers the connection's own last error message; with no connection it falls back to
    // SQLite's generic text for rc. It always throws.
    std::string message(what);
    message += ": ";
    message += db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw ESqlError(std::move(message), rc);
}

// Keeps error messages short. A 250-byte SQL text gives its first 200 bytes plus "...", and a text
// of 200 bytes or fewer is kept whole.
std::string Excerpt(std::string_view sql) {
    constexpr std::size_t limit = 200;
    std::string text(sql.substr(0, limit));
    if (sql.size() > limit)
        text += "...";
    return text;
}

void Exec(sqlite3* db, const char* sql) {
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        Fail(db, rc, std::string("Cannot run ") + sql);
}

// Sizes are compared first, so texts of different lengths never reach the loop. The cast to
// unsigned char keeps std::tolower defined for bytes above 0x7F.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Doubles each embedded double quote, so the name a"b becomes "a""b" and cannot end the identifier
// early.
std::string QuoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    quoted += '"';
    return quoted;
}

// "file:<path>?immutable=1", every byte of the path but the plain ones
// percent-encoded, so no character of a file name can add a URI parameter.
std::string ImmutableUri(const std::filesystem::path& path) {
    static constexpr char hex[] = "0123456789ABCDEF";
    // An absolute path gets the empty authority, so a leading "//" stays path.
    std::string uri = path.is_absolute() ? "file://" : "file:";
    for (const char c : path.string()) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            uri += c;
        } else {
            uri += '%';
            // The high nibble comes first: byte 0xC3 gives hex[0xC] and then hex[0x3], that is
            // "%C3".
            uri += hex[u >> 4];
            uri += hex[u & 0x0F];
        }
    }
    return uri + "?immutable=1";
}

// ---------------------------------------------------------------------------
// RPAD(text, n[, pad])

// Byte length of the first `count` UTF-8 characters of `text` (all of it when shorter),
// and how many characters that is.
std::pair<std::size_t, std::int64_t> Utf8Prefix(std::string_view text, std::int64_t count) {
    // Counts lead bytes, that is any byte not of the form 10xxxxxx, and stops on the lead byte of
    // character count+1. For "héllo" with count 2, the loop breaks at byte 3 ('l'), with chars
    // already bumped to 3, so it returns {3, 2}. For count 0 it returns {0, 0}, and for "ab" with
    // count 5 it returns {2, 2}.
    std::int64_t chars = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && chars++ == count)
            break;
    }
    return {i, std::min(chars, count)};
}

std::int64_t Utf8Length(std::string_view text) {
    // Counts lead bytes only, so a two-byte "é" counts as one character.
    return std::count_if(text.begin(), text.end(),
                         [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

std::string_view ValueText(sqlite3_value* value) {
    // The text is fetched before its byte count, so the length measured is that of the UTF-8 form
    // just produced. A NULL pointer gives an empty view.
    auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)))
                : std::string_view();
}

// `text` padded on the right with repetitions of `pad` to `width` characters, or
// cut to `width` characters; nothing when the result would pass `limit` bytes.
std::optional<std::string> RightPad(std::string_view text, std::int64_t width, std::string_view pad,
                                    std::int64_t limit) {
    // A zero or negative width gives an empty text.
    if (width <= 0)
        return std::string();
    auto [cut, chars] = Utf8Prefix(text, width);
    text = text.substr(0, cut);
    const std::int64_t padChars = Utf8Length(pad);
    // An empty pad cannot fill anything, so a text shorter than width comes back unpadded.
    if (chars == width || padChars == 0)
        return std::string(text);
    // Example: "ab", width 7, pad "xyz". Then missing is 5, cycles is 1, and the 2 leftover
    // characters give tail = 2 bytes ("xy"), so the result is "abxyzxy".
    const std::int64_t missing = width - chars;
    const std::int64_t cycles = missing / padChars;
    const std::size_t tail = Utf8Prefix(pad, missing % padChars).first;
    const std::int64_t room = limit - static_cast<std::int64_t>(text.size() + tail);
    // Dividing room by the pad size, rather than multiplying cycles by it, keeps the size test
    // free of overflow for huge widths.
    if (room < 0 || cycles > room / static_cast<std::int64_t>(pad.size()))
        return std::nullopt;
    std::string result;
    result.reserve(text.size() + static_cast<std::size_t>(cycles) * pad.size() + tail);
    result.append(text);
    for (std::int64_t i = 0; i < cycles; ++i)
        result.append(pad);
    result.append(pad.substr(0, tail));
    return result;
}

void Rpad(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    for (int i = 0; i < argc; ++i) {
        // Any NULL argument, including a NULL pad, makes the whole result NULL.
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    const std::string_view pad = argc > 2 ? ValueText(argv[2]) : std::string_view(" ");
    // A negative new value only queries the limit, so this reads the connection's current maximum
    // text length without changing it.
    const int limit = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1);
    // A non-numeric width converts to 0 and so yields an empty text.
    auto result = RightPad(ValueText(argv[0]), sqlite3_value_int64(argv[1]), pad, limit);
    if (!result)
        sqlite3_result_error_toobig(ctx);
    else
        sqlite3_result_text64(ctx, result->data(), result->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// ---------------------------------------------------------------------------
// Read-only authorizer

// Deterministic functions a condition or order text may call. Everything else
// (random, load_extension, sqlite_*, date('now'), zeroblob, ...) is refused.
constexpr std::string_view AllowedFunctions[] = {
    "abs",   "avg",    "char",    "coalesce", "count",  "format",     "glob",       "group_concat",
    "hex",   "ifnull", "iif",     "instr",    "length", "like",       "likelihood", "likely",
    "lower", "ltrim",  "max",     "min",      "nullif", "printf",     "quote",      "replace",
    "round", "rpad",   "rtrim",   "sign",     "substr", "substring",  "sum",        "total",
    "trim",  "typeof", "unicode", "unlikely", "upper",  "string_agg",
};

bool IsAllowedFunction(const char* name) {
    // A missing name is refused. Otherwise a case-insensitive linear scan of the list decides.
    if (!name)
        return false;
    std::string_view wanted(name);
    return std::any_of(
        std::begin(AllowedFunctions), std::end(AllowedFunctions),
        [wanted](std::string_view allowed) { return EqualsNoCase(allowed, wanted); });
}

int ReadOnlyAuthorizer(void*, int action, const char* arg1, const char* arg2, const char*,
                       const char*) {
    return ReadOnlyDecision(action, arg1, arg2);
}

} // namespace

int ReadOnlyDecision(int action, const char*, const char* arg2) {
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        // For SQLITE_FUNCTION, SQLite passes the function's name in the second text argument.
        return IsAllowedFunction(arg2) ? SQLITE_OK : SQLITE_DENY;
    default:
        return SQLITE_DENY;
    }
}

// ---------------------------------------------------------------------------
// Free functions

bool IsBlankTail(std::string_view tail) {
    // An empty tail counts as blank, and so does "; ;\n", so "SELECT 1;" is accepted as one
    // statement.
    return std::all_of(tail.begin(), tail.end(), [](char c) {
        return c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' ||
               c == '\v';
    });
}

void InstallReadOnlyAuthorizer(sqlite3* db) {
    // Replaces whatever authorizer the connection had before.
    int rc = sqlite3_set_authorizer(db, ReadOnlyAuthorizer, nullptr);
    if (rc != SQLITE_OK)
        Fail(db, rc, "Cannot install the read-only guard");
}

void RemoveAuthorizer(sqlite3* db) {
    sqlite3_set_authorizer(db, nullptr, nullptr);
}

void RegisterSqlFunctions(sqlite3* db) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    // RPAD is registered once for 2 and once for 3 arguments, so any other argument count fails at
    // prepare time. SQLITE_INNOCUOUS lets views and triggers call it while the trusted-schema
    // setting is off, as Configure sets it.
    for (int args : {2, 3}) {
        int rc = sqlite3_create_function_v2(db, "RPAD", args, flags, nullptr, Rpad, nullptr,
                                            nullptr, nullptr);
        if (rc != SQLITE_OK)
            Fail(db, rc, "Cannot register RPAD");
    }
}

// ---------------------------------------------------------------------------
// Statement

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (!db)
        throw ESqlError("The database is closed", 0);
    // sqlite3_prepare_v2 takes the length as an int.
    if (sql.size() > static_cast<std::size_t>(INT_MAX))
        throw ESqlError("The SQL text is too long", SQLITE_TOOBIG);
    const char* tail = nullptr;
    // The explicit length means sql need not be zero-terminated.
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, &tail);
    if (rc != SQLITE_OK)
        Fail(db, rc, "Cannot prepare \"" + Excerpt(sql) + "\"");
    // A text of only blanks or comments prepares to no statement at all.
    if (!stmt_)
        throw ESqlError("The SQL text holds no statement: \"" + Excerpt(sql) + "\"", 0);
    const auto used = static_cast<std::size_t>(tail - sql.data());
    if (!IsBlankTail(sql.substr(used))) {
        // The handle is finalized here because no destructor runs for an object whose constructor
        // throws.
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        throw ESqlError("Only one SQL statement is allowed: \"" + Excerpt(sql) + "\"", 0);
    }
}

Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)),
      hasRow_(std::exchange(other.hasRow_, false)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The statement held so far is finalized before this one takes the other's.
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
        hasRow_ = std::exchange(other.hasRow_, false);
    }
    return *this;
}

void Statement::Check(int rc) const {
    if (rc != SQLITE_OK)
        Fail(db_, rc, "Cannot bind a parameter");
}

Statement& Statement::Bind(int index, std::nullptr_t) {
    Check(sqlite3_bind_null(stmt_, index));
    return *this;
}

Statement& Statement::Bind(int index, double value) {
    Check(sqlite3_bind_double(stmt_, index, value));
    return *this;
}

// SQLITE_TRANSIENT copies the bytes now, so the caller's text may be freed right after the call.
Statement& Statement::Bind(int index, std::string_view text) {
    // A default string_view has no data pointer; SQLite would take that for NULL.
    const char* data = text.data() ? text.data() : "";
    Check(sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::BindView(int index, std::string_view text) {
    const char* data = text.data() ? text.data() : "";
    // SQLITE_STATIC: SQLite reads the caller's bytes in place, without a copy.
    Check(sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8));
    return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
    // A zero-length BLOB, not NULL, for no bytes.
    Check(sqlite3_bind_blob64(stmt_, index, bytes.data() ? bytes.data() : "", bytes.size(),
                              SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::BindInt64(int index, std::int64_t value) {
    Check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
}

int Statement::ParameterIndex(std::string_view name) const {
    // The name must include its prefix character (":id", not "id"). The copy supplies the
    // terminator SQLite needs, and 0 means no such parameter.
    int index = sqlite3_bind_parameter_index(stmt_, std::string(name).c_str());
    if (index == 0)
        throw ESqlError("No parameter " + std::string(name) + " in the statement", SQLITE_RANGE);
    return index;
}

int Statement::ParameterCount() const {
    return sqlite3_bind_parameter_count(stmt_);
}

bool Statement::Step() {
    int rc = sqlite3_step(stmt_);
    // hasRow_ is set before the error test, so a failed step also marks no row as ready.
    hasRow_ = rc == SQLITE_ROW;
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        return hasRow_;
    // The message is built first; the reset then returns the statement to its start so that it can
    // be stepped again.
    std::string message =
        "Cannot run \"" + Excerpt(sqlite3_sql(stmt_)) + "\": " + sqlite3_errmsg(db_);
    sqlite3_reset(stmt_);
    throw ESqlError(std::move(message), rc);
}

int Statement::Run() {
    // Any rows a statement returns are discarded.
    while (Step()) {
    }
    // sqlite3_changes reports the connection's most recent INSERT, UPDATE or DELETE, counted at
    // its completion.
    return sqlite3_changes(db_);
}

void Statement::Reset() {
    hasRow_ = false;
    // The return code of the reset is not checked.
    sqlite3_reset(stmt_);
}

void Statement::ClearBindings() {
    sqlite3_clear_bindings(stmt_);
}

int Statement::ColumnCount() const {
    return sqlite3_column_count(stmt_);
}

std::string Statement::ColumnName(int column) const {
    // Column names and metadata need only a prepared statement, not a ready row.
    CheckColumnRange(column);
    return sqlite3_column_name(stmt_, column);
}

std::string Statement::DeclaredType(int column) const {
    CheckColumnRange(column);
    const char* type = sqlite3_column_decltype(stmt_, column);
    return type ? type : "";
}

std::string Statement::SourceTable(int column) const {
    CheckColumnRange(column);
    const char* table = sqlite3_column_table_name(stmt_, column);
    return table ? table : "";
}

std::string Statement::SourceColumn(int column) const {
    CheckColumnRange(column);
    const char* name = sqlite3_column_origin_name(stmt_, column);
    return name ? name : "";
}

int Statement::ColumnIndex(std::string_view name) const {
    for (int i = 0, n = ColumnCount(); i < n; ++i) {
        // Returns the first name that matches case-insensitively, so of two columns with the same
        // name, the lower index wins.
        if (EqualsNoCase(sqlite3_column_name(stmt_, i), name))
            return i;
    }
    throw ESqlError("No column " + std::string(name) + " in the result", SQLITE_RANGE);
}

void Statement::CheckColumnRange(int column) const {
    if (column < 0 || column >= ColumnCount())
        throw ESqlError("Column " + std::to_string(column) + " out of range", SQLITE_RANGE);
}

void Statement::CheckColumn(int column) const {
    // hasRow_ is true only while the last Step returned a row and no Reset has run since.
    if (!hasRow_)
        throw ESqlError("No result row is ready", SQLITE_MISUSE);
    CheckColumnRange(column);
}

ColumnType Statement::Type(int column) const {
    CheckColumn(column);
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return ColumnType::Integer;
    case SQLITE_FLOAT:
        return ColumnType::Real;
    case SQLITE_TEXT:
        return ColumnType::Text;
    case SQLITE_BLOB:
        return ColumnType::Blob;
    default:
        // SQLITE_NULL, and any code not listed, map to Null.
        return ColumnType::Null;
    }
}

std::int64_t Statement::Int64(int column) const {
    CheckColumn(column);
    return sqlite3_column_int64(stmt_, column);
}

double Statement::Double(int column) const {
    CheckColumn(column);
    return sqlite3_column_double(stmt_, column);
}

std::string Statement::Text(int column) const {
    CheckColumn(column);
    // The text is fetched before its byte count, as in ValueText.
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    if (!text)
        return {};
    return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string Statement::Blob(int column) const {
    CheckColumn(column);
    const void* bytes = sqlite3_column_blob(stmt_, column);
    // A zero-length BLOB also comes back as a null pointer, so it reads as empty, just like NULL.
    // IsNull tells the two apart.
    if (!bytes)
        return {};
    return std::string(static_cast<const char*>(bytes),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

// ---------------------------------------------------------------------------
// Database

namespace {

// SQLite counts every allocation under a process-wide mutex, for statistics the
// peers never read (sqlite3_memory_used, the soft heap limit): a sixth of the
// work of reading a schema. Turned off before SQLite starts; once SQLite has
// started (another part of the process used it first) this changes nothing.
void LeaveMemoryUncounted() {
    // The function-local static makes this call run once per process, thread-safely under C++
    // static initialization. Its result is ignored.
    static const int once = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)once;
}

} // namespace

Database::Database(const std::filesystem::path& path, OpenMode mode) : path_(path), mode_(mode) {
    LeaveMemoryUncounted();
    // ReadOnly keeps the flags exactly as they are; Inspect adds URI parsing and opens the
    // percent-encoded immutable URI instead of the plain path.
    int flags = SQLITE_OPEN_READONLY;
    std::string name = path.string();
    if (mode == OpenMode::ReadWrite) {
        flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    } else if (mode == OpenMode::Inspect) {
        flags |= SQLITE_OPEN_URI;
        name = ImmutableUri(path);
    }
    int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    // sqlite3_open_v2 may hand back a handle even when it fails, so Close frees it.
    if (rc != SQLITE_OK) {
        std::string message = "Cannot open " + path.string() + ": " +
                              (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
        Close();
        throw ESqlError(std::move(message), rc);
    }
    try {
        Configure();
    } catch (...) {
        Close();
        throw;
    }
}

Database::~Database() {
    Close();
}

Database::Database(Database&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), path_(std::move(other.path_)), mode_(other.mode_),
      settled_(other.settled_), kept_(std::move(other.kept_)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        // The connection held so far is closed before taking the other's.
        Close();
        db_ = std::exchange(other.db_, nullptr);
        path_ = std::move(other.path_);
        mode_ = other.mode_;
        settled_ = other.settled_;
        kept_ = std::move(other.kept_);
    }
    return *this;
}

void Database::Close() noexcept {
    // Cached statements are finalized first, so closing does not wait on them.
    kept_.clear();
    // close_v2 defers the close until statements still alive are finalized.
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Database::Configure() {
    // Extended result codes make ESqlError::Code carry the detailed value, not just the primary
    // one.
    sqlite3_extended_result_codes(db_, 1);
    // Waits up to BusyTimeoutMs (5000 ms) on a locked file before reporting busy.
    sqlite3_busy_timeout(db_, BusyTimeoutMs);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // Foreign key enforcement is a per-connection setting, so each connection turns it on itself.
    Exec(db_, "PRAGMA foreign_keys = ON");
    if (mode_ != OpenMode::ReadWrite) {
        Exec(db_, "PRAGMA query_only = ON");
    } else {
        // The encoding only takes effect on a file that is still empty.
        Exec(db_, "PRAGMA encoding = 'UTF-8'");
        // settled_ starts true, so only read-write connections ever run Settle.
        settled_ = false;
    }
    RegisterSqlFunctions(db_);
}

void Database::Settle() const {
    if (settled_)
        return;
    if (!db_)
        throw ESqlError("The database is closed", 0);
    // The journal mode cannot change inside a transaction, which is why Transaction settles before
    // BEGIN.
    Exec(db_, "PRAGMA journal_mode = WAL");
    Exec(db_, "PRAGMA synchronous = NORMAL");
    settled_ = true;
}

Database Database::OpenOrCreateDemo(const std::filesystem::path& path) {
    Database db = OpenOrCreateDemoSchema(path);
    db.AddMissingAppliedTables();
    return db;
}

Database Database::OpenOrCreateDemoSchema(const std::filesystem::path& path) {
    Database db(path, OpenMode::ReadWrite);
    // Uses the header's user version, so the schema stays unparsed here.
    if (db.HasSchema()) // the header's user version: the schema stays unparsed
        return db;
    Transaction tx(db);
    // BEGIN IMMEDIATE waits for the write lock, so a second process that was quicker is seen here.
    // If scripts throw, tx rolls back everything, and the file is left as it was.
    if (!db.HasSchema()) { // another process may have been quicker
        db.ApplySchema();
        db.ExecuteScript(DemoSql());
    }
    tx.Commit();
    return db;
}

void Database::CreateSchema() {
    Transaction tx(*this);
    ApplySchema();
    tx.Commit();
}

void Database::LoadDemo() {
    Transaction tx(*this);
    ExecuteScript(DemoSql());
    tx.Commit();
}

void Database::ApplySchema() {
    // The triggers come last because they are made for the tables that the two scripts have just
    // created. This runs inside the caller's transaction.
    ExecuteScript(SchemaSql());
    ExecuteScript(AppliedSql());
    InstallRowVersionTriggers();
}

// A database made before applied.sql existed gets its tables; a record table
// made before it kept its time and numbers gets those columns, its records
// counting as made now.
void Database::AddMissingAppliedTables() {
    if (!HasTable("KRVAP")) {
        Transaction tx(*this);
        ExecuteScript(AppliedSql()); // CREATE TABLE IF NOT EXISTS: another process may be quicker
        tx.Commit();
        return;
    }
    if (HasColumn("KRVAP", "AP006"))
        return;
    // The time is taken once and written into the DEFAULT clause, so every existing row receives
    // this same value.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    Transaction tx(*this);
    if (HasColumn("KRVAP", "AP006")) // another process was quicker
        return;
    // Both ALTERs run in one transaction, so either both columns appear or neither does.
    ExecuteScript("ALTER TABLE KRVAP ADD COLUMN AP006 INTEGER NOT NULL DEFAULT " +
                  std::to_string(now) +
                  ";\nALTER TABLE KRVAP ADD COLUMN AP007 VARCHAR(20) NOT NULL DEFAULT '';");
    tx.Commit();
}

bool Database::FileShowsSchema(const std::filesystem::path& path) {
    // SQLite's header: its text and zero byte, then at offset 60 the user version,
    // a big-endian 32-bit number.
    constexpr std::string_view magic{"SQLite format 3\0", 16};
    constexpr std::size_t userVersionAt = 60;
    std::array<unsigned char, 64> header{};
    // Opens the raw file without SQLite, so nothing is locked or created beside it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    ssize_t got = 0;
    do {
        got = ::pread(fd, header.data(), header.size(), 0);
    } while (got < 0 && errno == EINTR);
    ::close(fd);
    // A file shorter than 64 bytes, or with a different header text, counts as having no schema.
    if (got != static_cast<ssize_t>(header.size()) ||
        std::memcmp(header.data(), magic.data(), magic.size()) != 0)
        return false;
    std::uint32_t version = 0;
    for (std::size_t i = 0; i < 4; ++i)
        version = version << 8 | header[userVersionAt + i];
    return version > 0 && version <= INT_MAX;
}

bool Database::SchemaLoaded() const {
    if (!db_)
        return false;
    int used = 0;
    int highwater = 0;
    // This reports the memory held by the parsed schema. The return code is ignored, so on failure
    // used stays 0 and the result is false.
    sqlite3_db_status(db_, SQLITE_DBSTATUS_SCHEMA_USED, &used, &highwater, 0);
    return used > 0;
}

bool Database::HasSchema() const {
    return StoredSchemaVersion() > 0;
}

int Database::StoredSchemaVersion() const {
    // Builds the Statement directly rather than through Prepare, so Settle is not triggered.
    Statement version(db_, "PRAGMA user_version"); // the file's header: nothing to settle
    return version.Step() ? static_cast<int>(version.Int64(0)) : 0;
}

bool Database::HasTable(std::string_view name) const {
    // Goes through Prepare, so Settle runs and the schema is read. The name comparison is
    // case-sensitive.
    Statement table = Prepare("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1");
    table.Bind(1, name);
    return table.Step();
}

bool Database::HasColumn(const std::string& table, std::string_view column) const {
    Statement info = Prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
    info.BindAll(table, column);
    return info.Step();
}

// Every table with a FLAG column gets a trigger that raises FLAG by one (modulo
// 1000) on an update that leaves it as it was. An update that writes a new FLAG
// itself (the client's counter) is kept as written.
void Database::InstallRowVersionTriggers() {
    std::vector<std::string> tables;
    // Escaping '_' keeps SQLite's internal sqlite_ tables out, since '_' alone matches any
    // character in LIKE. The names are gathered before any trigger is created.
    Statement list = Prepare("SELECT name FROM sqlite_schema WHERE type = 'table' "
                             "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
    while (list.Step())
        tables.push_back(list.Text(0));
    for (const std::string& table : tables) {
        if (!HasColumn(table, "FLAG"))
            continue;
        const std::string name = QuoteIdentifier(table);
        // IF NOT EXISTS makes a rerun harmless. IS compares NULLs as equal. For example, FLAG 999
        // becomes 0, while a NULL FLAG stays NULL because NULL + 1 is NULL.
        ExecuteScript("CREATE TRIGGER IF NOT EXISTS " + QuoteIdentifier(table + "_FLAG") +
                      " AFTER UPDATE ON " + name +
                      " FOR EACH ROW WHEN NEW.FLAG IS OLD.FLAG BEGIN UPDATE " + name +
                      " SET FLAG = (OLD.FLAG + 1) % 1000 WHERE rowid = NEW.rowid; END");
    }
}

void Database::ExecuteScript(std::string_view sql) {
    if (!db_)
        throw ESqlError("The database is closed", 0);
    // A no-op on read-only connections, whose settled_ is already true.
    Settle();
    std::string text(sql); // sqlite3_exec wants a terminated text
    char* error = nullptr;
    int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The message that SQLite allocated is copied before sqlite3_free releases it.
        std::string message = error ? error : sqlite3_errstr(rc);
        sqlite3_free(error);
        throw ESqlError("Cannot run the script: " + message, rc);
    }
}

Statement Database::Prepare(std::string_view sql) const {
    // With no handle, Settle is skipped and the Statement constructor raises "closed".
    if (db_)
        Settle();
    return Statement(db_, sql);
}

Database::KeptStatement Database::PrepareKept(std::string_view sql) const {
    std::string text(sql);
    // A kept statement leaves the map while it is leased, so a nested lease of the same text
    // prepares another one. Both later return to the multimap.
    if (const auto it = kept_.find(text); it != kept_.end()) {
        Statement statement = std::move(it->second);
        kept_.erase(it);
        return KeptStatement(*this, std::move(text), std::move(statement));
    }
    Statement statement = Prepare(sql);
    return KeptStatement(*this, std::move(text), std::move(statement));
}

Database::KeptStatement::KeptStatement(const Database& db, std::string sql, Statement statement)
    : db_(db), sql_(std::move(sql)), statement_(std::move(statement)) {}

Database::KeptStatement::~KeptStatement() {
    try {
        // Resetting and clearing here means the next lease starts clean and no BindView pointer
        // outlives this lease.
        statement_.Reset();
        statement_.ClearBindings();
        // Nothing is kept once the connection is closed, or when the statement was moved out
        // through operator*. The statement is then finalized with this object.
        if (db_.db_ && statement_.Handle())
            db_.kept_.emplace(std::move(sql_), std::move(statement_));
    } catch (...) { // a statement that cannot be kept is finalized
    }
}

std::int64_t Database::LastInsertRowId() const {
    // The rowid of the connection's most recent successful INSERT, whichever statement ran it.
    return sqlite3_last_insert_rowid(db_);
}

// ---------------------------------------------------------------------------
// Transaction

Transaction::Transaction(const Database& db) : db_(db.Handle()) {
    // BEGIN IMMEDIATE takes the write lock at once, waiting up to the busy timeout. active_ is set
    // only after it succeeds, so a failed BEGIN is never rolled back.
    if (!db_)
        throw ESqlError("The database is closed", 0);
    db.Settle();
    Exec(db_, "BEGIN IMMEDIATE");
    active_ = true;
}

Transaction::~Transaction() {
    // Errors from the rollback are ignored, so the destructor never throws.
    if (active_)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    if (!active_)
        throw ESqlError("No transaction is active", 0);
    int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // A failed COMMIT may leave the transaction open (deferred constraints,
        // busy); the destructor then rolls it back.
        active_ = sqlite3_get_autocommit(db_) == 0;
        Fail(db_, rc, "Cannot commit");
    }
    // Reached only after a successful COMMIT.
    active_ = false;
}

void Transaction::Rollback() {
    if (!active_)
        return;
    // Cleared before ROLLBACK, so that if it fails, the destructor does not attempt a second
    // rollback.
    active_ = false;
    Exec(db_, "ROLLBACK");
}

} // namespace kvpeer
