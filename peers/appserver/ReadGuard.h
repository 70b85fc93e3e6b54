#pragma once
// The guard of a session's read-only connection, where every statement that
// carries a client's condition or order text runs:
//
//   - what a statement may do: the read-only rules (ReadOnlyDecision: reads and
//     deterministic functions only), and no read of the users, their rights,
//     their settings and saved plans, or the schema. Of the company's users
//     (ADMMF) only the id and the name stay readable: the documents show who
//     bought, and the query dialogs pick by it. The business and reference
//     tables stay readable. Refused at prepare time ("access to T.C is
//     prohibited").
//   - how much it may do: the statements of one client call share a budget of
//     virtual-machine steps, and stop at once when the call's cancel check says
//     nobody waits for them (the client went away, the server stops). A stopped
//     call raises ESqlError with SQLITE_INTERRUPT and says why.
//   - how big a value may grow: text and blob values (printf, RPAD, replace,
//     group_concat, ...) stop at MaxValueBytes with "string or blob too big".
//
// The server's own reads (who connects, the settings, rights and plans) share
// the connection, each inside a TServerReads scope: statements prepared while
// one lasts may read the protected tables and values of any length, but the
// read-only rules hold for them too. No client text is prepared or stepped
// inside such a scope.
#include "peers/db/Database.h"

#include <cstdint>
#include <functional>

namespace kvpeer {

struct TReadLimits {
    // Virtual-machine steps the reading statements of one client call may take
    // together (roughly: a full scan of a table costs a few dozen per row);
    // 0: no limit.
    std::int64_t StepBudget = 500'000'000;
    // Longest text or blob a reading statement may make or read, in bytes.
    int MaxValueBytes = 1 << 20;
};

// True when a statement carrying client texts may read column `column` of table
// `table` ("" for a table read without a column).
bool ClientMayRead(std::string_view table, std::string_view column);

class TReadGuard {
public:
    // The guard of a connection opened later (Attach); calls, limits and the
    // cancel check may be set before.
    explicit TReadGuard(const TReadLimits& limits);
    ~TReadGuard();
    TReadGuard(const TReadGuard&) = delete;
    TReadGuard& operator=(const TReadGuard&) = delete;

    // Installs the guard on `db`, which must outlive it; once only.
    void Attach(sqlite3* db);

    void SetLimits(const TReadLimits& limits);
    const TReadLimits& Limits() const { return limits_; }
    // Asked while statements run: true stops them. Unset: never.
    void SetCancelCheck(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }

    // One client call: the statements run while it lasts share one budget. Scopes
    // inside another share the outer one's.
    class TCall {
    public:
        explicit TCall(TReadGuard& guard);
        ~TCall();
        TCall(const TCall&) = delete;
        TCall& operator=(const TCall&) = delete;

        // When `e` is the guard stopping a statement of this call, raises an
        // ESqlError (SQLITE_INTERRUPT) that says why; otherwise returns.
        void Explain(const ESqlError& e) const;

    private:
        TReadGuard& guard_;
        bool outer_;
    };

    // The server's own statements, prepared, stepped and finished while it lasts
    // (a statement prepared again because the schema changed is judged again, so
    // its steps belong inside too). Scopes inside another leave it to the outer one.
    class [[nodiscard]] TServerReads {
    public:
        explicit TServerReads(TReadGuard& guard);
        ~TServerReads();
        TServerReads(const TServerReads&) = delete;
        TServerReads& operator=(const TServerReads&) = delete;

    private:
        TReadGuard& guard_;
        bool outer_;
    };

private:
    enum class Stop { None, Budget, Cancelled };

    static int Authorize(void* self, int action, const char* arg1, const char* arg2,
                         const char* database, const char* trigger) noexcept;
    static int Progress(void* self) noexcept;
    int Tick() noexcept;
    // The length limit of client texts, or none inside the server's own reads.
    void ApplyLengthLimit() noexcept;

    sqlite3* db_ = nullptr;
    TReadLimits limits_;
    std::function<bool()> cancelled_;
    bool inCall_ = false;
    bool serverReads_ = false;
    std::int64_t stepsLeft_ = 0;
    unsigned ticks_ = 0;
    Stop stop_ = Stop::None;
};

} // namespace kvpeer
