#include "peers/appserver/AppliedRecord.h"

namespace kvpeer {

std::optional<kv::TApplyResult> FindAppliedResult(const Database& db, std::string_view applyId,
                                                  const TApplyOwner& owner) {
    Statement st =
        db.Prepare("SELECT AP004, AP005 FROM KRVAP WHERE AP001 = ?1 AND AP002 = ?2 AND AP003 = ?3");
    st.BindAll(applyId, owner.Provider, owner.User);
    if (!st.Step())
        return std::nullopt;
    kv::TApplyResult result;
    result.ErrorCount = static_cast<int>(st.Int64(0));
    result.Errors = kv::DecodeDataPacket(st.Blob(1));
    return result;
}

void RecordAppliedResult(const Database& db, std::string_view applyId, const TApplyOwner& owner,
                         const kv::TApplyResult& result) {
    Statement st =
        db.Prepare("INSERT INTO KRVAP (AP001, AP002, AP003, AP004, AP005) VALUES (?, ?, ?, ?, ?)");
    st.BindAll(applyId, owner.Provider, owner.User, result.ErrorCount);
    st.BindBlob(5, kv::EncodeDataPacket(result.Errors));
    st.Run();
}

} // namespace kvpeer
