#pragma once
// The suite's transaction manager "DidaveC.Class1": confirms and unconfirms
// documents on the server side, one object per call of the client.
//
// Late-bound members:
//   DoIt2(var Params, Identity)   runs the envelope's action in one write
//                                 transaction; true when done
//   DoCheck(var Params, Identity) the same checks, nothing written
//   ReturnSeq                     '' after a call
//   ErrorCode                     0 when done, else the refusal's number
//   ResultDesc                    [kind, code, arguments] for a refusal by message
//                                 code, else Empty
//   ErrorDescript                 the reason of a refusal in the language and code
//                                 page of the envelope's element 6, else ''
//   CloseCOM                      ends the call: every getter answers Empty after it
//
// Params: [0] "TXN" + program, [1] company, [2] "S", [3] user, [4] '', [5] detail,
// [6] user-interface code page, [7] system code page, [8] server flag, [9] Empty.
// Detail (k keys): [0] '', [1] "N", [2] "DO"/"UNDO", [3..k+2] keys, [k+3] FLAG,
// [k+4] '', [k+5] confirm date 'yyyymmdd', [k+6] program id.
// Identity: [class, program]: "Didave.TxnManager" and the program id unless the
// program's row of KRVPG names others (PG003, PG004).
//
// Every DoIt2 writes a row of the journal KRVTL, done or refused.
#include "peers/db/Database.h"
#include "platform/automation/AutoObject.h"

#include <filesystem>
#include <optional>

namespace kvpeer {

inline constexpr const char* TxnManagerProgId = "DidaveC.Class1";
inline constexpr const char* TxnManagerClassName = "Didave.TxnManager";

// The refusals of a call; ErrorCode answers their numbers.
enum class TTxnRefusal : int {
    None = 0,
    BadEnvelope = 1,    // not the shapes of the envelope or the identity
    BadIdentity = 2,    // the identity is not the program's transaction class
    UnknownCompany = 3, // no such company in this database
    UnknownUser = 4,    // no such user of the company
    UnknownProgram = 5, // no transaction for the program
    UnknownAction = 6,  // neither "DO" nor "UNDO"
    Changed = 7,        // the document is gone or its FLAG moved on
    NotOpen = 8,        // confirming a document that is not open
    NotConfirmed = 9,   // unconfirming a document that is not confirmed
    NoLines = 10,       // the document has no lines
    MissingSource = 11, // a line's receipt or order line does not exist
    BadDate = 12,       // E/000005
    Exceeds = 13,       // E/100016
    Transferred = 14,   // E/100402
};

class TTxnManager : public kv::TAutoObject {
public:
    explicit TTxnManager(std::filesystem::path database);
    ~TTxnManager() override;

private:
    struct TCall;
    kv::Variant Run(const kv::Variant& params, const kv::Variant& identity, bool write);
    void Check(TCall& call, bool write);
    void Confirm(TCall& call, bool write);
    void Unconfirm(TCall& call, bool write);
    void CheckShapes(TCall& call, const kv::Variant& params, const kv::Variant& identity);
    void CheckParties(TCall& call);
    void CheckHeader(TCall& call);
    void Journal(const TCall& call);
    void Answer(const TCall& call);
    void Clear();
    const Database& Db();

    std::filesystem::path path_;
    std::optional<Database> db_;
    kv::Variant returnSeq_;
    kv::Variant errorCode_;
    kv::Variant resultDesc_;
    kv::Variant errorDescript_;
};

// A new transaction manager on `database`.
kv::DispatchPtr CreateTxnManager(const std::filesystem::path& database);

} // namespace kvpeer
