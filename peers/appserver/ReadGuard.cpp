/*
 * Guards one SQLite connection through an authorizer and a progress handler. Outside a
 * TServerReads scope, the authorizer refuses reads of the sqlite_ tables and of the listed
 * protected columns. The progress handler stops statements when the outermost TCall's step budget
 * runs out or the cancel check asks it to, and records why so Explain can say so. Both scope types
 * change shared flags only when they are the outermost scope, and restore them on exit. Attach
 * must run before any limit reaches SQLite; before it, SetLimits only stores the limits.
 */
#include "peers/appserver/ReadGuard.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <initializer_list>
#include <string>

namespace kvpeer {

namespace {

// The progress handler runs every this many steps; the cancel check (a system
// call) every few such ticks.
constexpr int kStepsPerTick = 1000;
// With 1000 steps per tick, the cancel check runs once every 16000 steps.
constexpr unsigned kTicksPerCancelCheck = 16;

// Case-insensitive ASCII comparison. The sizes are compared first so std::equal never reads past
// `b`, and the unsigned char casts keep toupper defined for bytes above 0x7F.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

// An empty `readable` list refuses every column, including the "" of a read without a column.
struct TProtectedTable {
    std::string_view table;
    std::initializer_list<std::string_view> readable; // columns still readable
};

// Users (KRVMA, ADMMF), groups, memberships and rights (ADMME, ADMMH, ADMMG),
// per-user settings (ADMNU, ADMNV) and saved plans (DOCUS).
const TProtectedTable ProtectedTables[] = {
    {"KRVMA", {}}, {"ADMMF", {"MF001", "MF002"}},
    {"ADMME", {}}, {"ADMMH", {}},
    {"ADMMG", {}}, {"ADMNU", {}},
    {"ADMNV", {}}, {"DOCUS", {}},
};

} // namespace

// The first entry with the table's name decides. For example, ("admmf", "mf001") gives true,
// ("ADMMF", "MF003") gives false, and any table missing from the list gives true.
bool ClientMayRead(std::string_view table, std::string_view column) {
    // Schema tables such as sqlite_master are refused whatever the column.
    if (table.size() >= 7 && SameName(table.substr(0, 7), "sqlite_"))
        return false;
    for (const TProtectedTable& p : ProtectedTables) {
        if (!SameName(p.table, table))
            continue;
        return std::any_of(p.readable.begin(), p.readable.end(),
                           [column](std::string_view c) { return SameName(c, column); });
    }
    return true;
}

TReadGuard::TReadGuard(const TReadLimits& limits) : limits_(limits) {}

// Removes both callbacks so SQLite never calls back into a destroyed guard; a guard never attached
// has nothing to remove.
TReadGuard::~TReadGuard() {
    if (!db_)
        return;
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    sqlite3_set_authorizer(db_, nullptr, nullptr);
}

// The authorizer is installed before db_ is set, so a failure leaves the guard unattached and
// Attach may be tried again. SetLimits then pushes limits stored before Attach to SQLite.
void TReadGuard::Attach(sqlite3* db) {
    if (db_)
        throw ESqlError("The guard of client texts is installed already", 0);
    const int rc = sqlite3_set_authorizer(db, Authorize, this);
    if (rc != SQLITE_OK)
        throw ESqlError("Cannot install the guard of client texts", rc);
    db_ = db;
    sqlite3_progress_handler(db_, kStepsPerTick, Progress, this);
    SetLimits(limits_);
}

void TReadGuard::SetLimits(const TReadLimits& limits) {
    limits_ = limits;
    ApplyLengthLimit();
}

// Without a connection, this does nothing; the stored limits are applied at Attach. A zero or
// negative MaxValueBytes becomes a 1-byte limit.
void TReadGuard::ApplyLengthLimit() noexcept {
    if (!db_)
        return;
    // SQLite lowers a limit above its own largest to that largest.
    sqlite3_limit(db_, SQLITE_LIMIT_LENGTH,
                  serverReads_ ? INT_MAX : std::max(limits_.MaxValueBytes, 1));
}

// SQLite calls this while preparing. For SQLITE_READ, arg1 is the table and arg2 the column, and
// null arguments are checked as "". ReadOnlyDecision judges every action, including reads already
// allowed here, and SQLITE_DENY makes the prepare fail.
int TReadGuard::Authorize(void* self, int action, const char* arg1, const char* arg2, const char*,
                          const char*) noexcept {
    if (action == SQLITE_READ && !static_cast<const TReadGuard*>(self)->serverReads_ &&
        !ClientMayRead(arg1 ? arg1 : "", arg2 ? arg2 : ""))
        return SQLITE_DENY;
    return ReadOnlyDecision(action, arg1, arg2);
}

int TReadGuard::Progress(void* self) noexcept {
    return static_cast<TReadGuard*>(self)->Tick();
}

// A nonzero return makes SQLite abort the running statement with SQLITE_INTERRUPT. Steps are
// charged only inside a TCall with a positive budget. For example, with a budget of 2500, the
// third tick leaves -500 and stops the statement after about 3000 steps.
int TReadGuard::Tick() noexcept {
    if (inCall_ && limits_.StepBudget > 0) {
        stepsLeft_ -= kStepsPerTick;
        if (stepsLeft_ < 0) {
            stop_ = Stop::Budget;
            return 1;
        }
    }
    // The cancel check runs with or without a TCall; ticks_ counts across calls and may wrap,
    // which is harmless for unsigned.
    if (++ticks_ % kTicksPerCancelCheck == 0 && cancelled_) {
        bool stop = true; // a check that fails stops as well
        // The callback is noexcept, so an exception from the check is swallowed here and counts as
        // a stop.
        try {
            stop = cancelled_();
        } catch (...) {
        }
        if (stop) {
            stop_ = Stop::Cancelled;
            return 1;
        }
    }
    return 0;
}

// --- TCall ---

TReadGuard::TCall::TCall(TReadGuard& guard) : guard_(guard), outer_(!guard.inCall_) {
    // A nested TCall changes nothing, so its statements draw on the outer call's budget and stop
    // reason.
    if (!outer_)
        return;
    guard_.inCall_ = true;
    // The budget is refilled and the old stop reason cleared only here, so an earlier call's
    // reason is never reported for this one.
    guard_.stepsLeft_ = guard_.limits_.StepBudget;
    guard_.stop_ = Stop::None;
}

TReadGuard::TCall::~TCall() {
    if (outer_)
        guard_.inCall_ = false;
}

// --- TServerReads ---

TReadGuard::TServerReads::TServerReads(TReadGuard& guard)
    : guard_(guard), outer_(!guard.serverReads_) {
    if (!outer_)
        return;
    // The limit is lifted at once because SQLite applies SQLITE_LIMIT_LENGTH to the connection,
    // not per statement.
    guard_.serverReads_ = true;
    guard_.ApplyLengthLimit();
}

TReadGuard::TServerReads::~TServerReads() {
    if (!outer_)
        return;
    // Restores the client limits once the outermost server scope ends.
    guard_.serverReads_ = false;
    guard_.ApplyLengthLimit();
}

void TReadGuard::TCall::Explain(const ESqlError& e) const {
    // Any other error returns, so the caller rethrows the original; an interrupt with Stop::None
    // also returns.
    if (e.Code() != SQLITE_INTERRUPT)
        return;
    switch (guard_.stop_) {
    case Stop::Budget:
        throw ESqlError("The query was stopped: it took more than " +
                            std::to_string(guard_.limits_.StepBudget) +
                            " steps; narrow the condition",
                        SQLITE_INTERRUPT);
    case Stop::Cancelled:
        throw ESqlError("The query was stopped: the client went away or the server stops",
                        SQLITE_INTERRUPT);
    case Stop::None:
        break;
    }
}

} // namespace kvpeer
