/*
 * Run gets ExecWork's answer from Start, stores it in the call and records the call. Start answers
 * the two print kinds at once. Otherwise it needs a library file for a valid program id, then the
 * user's run right, and then hands the call to starter_. CheckRunRight reads the user's row in
 * ADMMF, then his own or his group's rights row in ADMMG.
 */
#include "peers/host/ProgramRunner.h"

#include "platform/automation/AutoObject.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cctype>

namespace kvpeer {

namespace {

// What the print program hands back for start kind 11: the caller quits it when
// the pictures are written.
class PictureJob : public kv::TAutoObject {
public:
    PictureJob() {
        // Quit does nothing and answers Empty.
        Method(
            "Quit", [](kv::AutoArgs) { return kv::Variant(); }, 0, 0);
    }
};

bool IsProgramId(const kv::AnsiString& id) {
    // For example "pur_01" passes, while "", "a-b" or any id of 21 or more characters fails, so
    // LibraryOf gives an empty path.
    return !id.empty() && id.size() <= 20 && std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

int DefaultStarter(const ExecWorkCall&, kv::Variant&) {
    // Answers 0 without starting anything and leaves result unchanged.
    return 0;
}

} // namespace

ProgramRunner::ProgramRunner(std::filesystem::path folder)
    : folder_(std::move(folder)), starter_(DefaultStarter) {}

void ProgramRunner::SetStarter(ProgramStarter starter) {
    // An empty function falls back to DefaultStarter, so starter_ always holds a callable.
    starter_ = starter ? std::move(starter) : ProgramStarter(DefaultStarter);
}

std::filesystem::path ProgramRunner::LibraryOf(const kv::AnsiString& program) const {
    if (!IsProgramId(program))
        return {};
    // For example "pur01" maps to "PUR01C.so" in the folder.
    return folder_ / (kv::UpperCase(program) + "C.so");
}

int ProgramRunner::Run(const Database& db, ExecWorkCall call, int codePage, kv::Variant& result) {
    call.answer = Start(db, call, codePage, result);
    // The answer is read before the call is moved into the log.
    const int answer = call.answer;
    Record(calls_, std::move(call));
    return answer;
}

int ProgramRunner::Start(const Database& db, const ExecWorkCall& call, int codePage,
                         kv::Variant& result) {
    // The print kinds answer before the library and rights checks, so they need neither.
    if (call.startKind == PrintStartKind) {
        result = kv::Variant(true);
        return 0;
    }
    if (call.startKind == PictureStartKind) {
        result = kv::Variant(std::make_shared<PictureJob>());
        return 0;
    }
    const std::filesystem::path library = LibraryOf(call.program);
    std::error_code ec;
    // The error_code overload does not throw; an error reads as no regular file, which gives
    // ProgramMissing.
    if (library.empty() || !std::filesystem::is_regular_file(library, ec))
        return ProgramMissing;
    if (const int refused =
            CheckRunRight(db, kv::AnsiToUtf8(call.user, codePage), kv::UpperCase(call.program)))
        return refused;
    return starter_(call, result);
}

int CheckRunRight(const Database& db, const std::string& userUtf8, const std::string& programUtf8) {
    Statement user = db.Prepare("SELECT MF004, MF005 FROM ADMMF WHERE MF001 = ?1");
    user.Bind(1, userUtf8);
    if (!user.Step())
        return RightsUnreadable;
    // A "Y" in MF005 allows every program without reading ADMMG.
    if (user.Text(1) == "Y")
        return 0;
    // BindAll fills ?1 with the user, ?2 with the program and ?3 with MF004. ORDER BY MG009 = ''
    // DESC puts the user's own row ahead of the row for ten asterisks with his MF004, and LIMIT 1
    // keeps the first.
    Statement rights =
        db.Prepare("SELECT MG003 FROM ADMMG WHERE MG002 = ?2 AND "
                   "((MG001 = ?1 AND MG009 = '') OR (MG001 = '**********' AND MG009 = ?3)) "
                   "ORDER BY MG009 = '' DESC LIMIT 1");
    rights.BindAll(userUtf8, programUtf8, user.Text(0));
    // No rights row, or an MG003 other than "Y", refuses.
    return rights.Step() && rights.Text(0) == "Y" ? 0 : NoRunRight;
}

} // namespace kvpeer
