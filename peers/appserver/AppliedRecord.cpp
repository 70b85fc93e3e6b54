#include "peers/appserver/AppliedRecord.h"

#include "platform/rtl/Exceptions.h"

#include <chrono>
#include <cstdlib>

namespace kvpeer {

namespace {

constexpr std::int64_t kDefaultRetryWindow = 24 * 3600;

// The creation time an apply id names: ids of the form "t" + 8 hexadecimal digits
// of seconds since 1970 + random digits. Nothing for other ids.
std::optional<std::int64_t> CreationTime(std::string_view applyId) {
    if (applyId.size() < 9 || applyId.front() != 't')
        return std::nullopt;
    std::int64_t seconds = 0;
    for (const char c : applyId.substr(1, 8)) {
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0)
            return std::nullopt;
        seconds = seconds * 16 + digit;
    }
    return seconds;
}

void CheckLength(std::string_view applyId) {
    if (applyId.size() > MaxApplyIdLength)
        throw kv::Exception("The apply id is longer than " + std::to_string(MaxApplyIdLength) +
                            " characters");
}

} // namespace

std::int64_t AppliedRetryWindow() {
    const char* text = std::getenv("KRV_APPLY_RETRY_SECONDS");
    if (!text || !*text)
        return kDefaultRetryWindow;
    char* end = nullptr;
    const long long seconds = std::strtoll(text, &end, 10);
    return *end == '\0' && seconds > 0 ? seconds : kDefaultRetryWindow;
}

std::int64_t UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::optional<TAppliedRecord> FindAppliedResult(const Database& db, std::string_view applyId,
                                                const TApplyOwner& owner,
                                                const kv::TFieldDescs& fields, std::int64_t now) {
    CheckLength(applyId);
    Statement st = db.Prepare(
        "SELECT AP004, AP005, AP007 FROM KRVAP WHERE AP001 = ?1 AND AP002 = ?2 AND AP003 = ?3");
    st.BindAll(applyId, owner.Provider, owner.User);
    if (!st.Step()) {
        const std::optional<std::int64_t> made = CreationTime(applyId);
        if (made && *made < now - AppliedRetryWindow())
            throw kv::Exception(
                "These changes were first sent longer ago than the server keeps its record of "
                "saves, so it cannot tell whether they were stored: they were not saved again. "
                "Look the document up before entering them again");
        return std::nullopt;
    }
    TAppliedRecord record;
    record.Result.ErrorCount = static_cast<int>(st.Int64(0));
    // A record made before the answers were stored without their fields has its own.
    record.Result.Errors = kv::DecodeDataPacket(st.Blob(1), fields);
    if (record.Result.Errors.Fields.empty())
        record.Result.Errors.Fields = fields;
    record.DocumentNo = st.Text(2);
    return record;
}

void RecordAppliedResult(const Database& db, std::string_view applyId, const TApplyOwner& owner,
                         const TAppliedRecord& record, std::int64_t now) {
    CheckLength(applyId);
    PruneAppliedRecords(db, now);
    // The rows without the field descriptions: the retried delta brings them.
    const kv::TDataPacket& answer = record.Result.Errors;
    kv::TDataPacket rows;
    rows.Properties = answer.Properties;
    rows.Rows = answer.Rows;
    std::string bytes;
    kv::EncodeDataPacket(rows, answer.Fields, bytes);
    Statement st = db.Prepare("INSERT INTO KRVAP (AP001, AP002, AP003, AP004, AP005, AP006, AP007) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?)");
    st.BindAll(applyId, owner.Provider, owner.User, record.Result.ErrorCount);
    st.BindBlob(5, bytes);
    st.BindInt64(6, now);
    st.Bind(7, record.DocumentNo);
    st.Run();
}

void PruneAppliedRecords(const Database& db, std::int64_t now) {
    Statement st = db.Prepare("DELETE FROM KRVAP WHERE AP006 < ?1");
    st.BindInt64(1, now - AppliedRetryWindow());
    st.Run();
}

} // namespace kvpeer
