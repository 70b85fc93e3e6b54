// The application server (providers, session, SQL) driven by call frames from a
// hostile client, as the socket server hands them over, on a fresh copy of the
// demo database for every input.
//
// Input: one byte of flags (bit 0: connect as the demo clerk first), then frames as
// they travel (u32 length, kind, payload). The server object is object 1; objects
// a reply hands out get the next ids; Release frames drop them. A frame that does
// not parse ends the conversation, as it ends the connection.
//
// Oracle, for any input:
//   - parsing raises ESocketError only;
//   - a call either returns or raises a platform exception (kv::Exception), which
//     the server turns into an Error frame; a standard exception from server code
//     is a fault (unchecked input reached a library check), so is any crash;
//   - the reply of a call (result and changed arguments) fits a frame and parses
//     back to a message that is written the same way;
//   - the database stays readable: after the conversation the server's session can
//     still count the documents.
#include "fuzz/FuzzSupport.h"
#include "peers/appserver/AppServer.h"
#include "peers/db/Database.h"
#include "platform/automation/ComObj.h"
#include "platform/data/SocketFrames.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <typeinfo>

using namespace kv;
using namespace kv::wire;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxFrame = std::size_t{16} << 20;

// The folder of the databases, removed at exit.
struct Files {
    fs::path pristine;
    fs::path work;
    ~Files() {
        if (!pristine.empty()) {
            std::error_code ec;
            fs::remove_all(pristine.parent_path(), ec);
        }
    }
};

Files& TheFiles() {
    static Files files;
    return files;
}

// The demo database, made once; each input gets a copy of it.
void MakeDatabase() {
    // In memory where the system offers it: every commit syncs, and a disk makes that slow.
    std::string pattern = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    pattern += "/kv-fuzz-server-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        kvfuzz::Fail("cannot make a temporary folder");
    const fs::path dir = pattern;
    TheFiles().pristine = dir / "pristine.db";
    TheFiles().work = dir / "work.db";
    kvpeer::Database::OpenOrCreateDemo(TheFiles().pristine);
}

void FreshCopy() {
    const fs::path& work = TheFiles().work;
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(work.string() + suffix);
    fs::copy_file(TheFiles().pristine, work);
}

Variant ConnectArgs() {
    auto wide = [](const char* s) { return Variant(MultiByteToWideChar(936, s)); };
    return VarArrayOf(
        {wide("VORX52"), wide("DS"), wide("DEMO"), wide("DEMO"), wide("True"), wide("False")});
}

// The objects of one conversation by id, as the socket server keeps them.
class TConversation {
public:
    explicit TConversation(DispatchPtr server) { objects_[1] = std::move(server); }

    void Release(std::uint32_t id) {
        if (id != 1)
            objects_.erase(id);
    }

    void Call(TCallMessage&& call) {
        const DispatchPtr target = Find(call.objectId);
        if (!target)
            return;
        std::vector<Variant> args;
        for (TWireValue& a : call.args) {
            if (a.kind == TWireValue::Kind::Object) {
                const DispatchPtr object = Find(a.objectId);
                if (!object)
                    return;
                args.emplace_back(object);
            } else if (a.kind == TWireValue::Kind::NilObject) {
                args.emplace_back(DispatchPtr());
            } else {
                args.push_back(std::move(a.value));
            }
        }
        const std::vector<Variant> before = args;
        Variant result;
        try {
            result = target->Invoke(call.member, call.kind, args);
        } catch (const Exception&) {
            return; // an Error frame
        } catch (const std::exception& e) {
            kvfuzz::Fail("a call raised a standard exception",
                         std::string(typeid(e).name()) + " in " + call.member + ": " + e.what());
        }
        CheckReply(result, before, args);
    }

private:
    DispatchPtr Find(std::uint32_t id) const {
        auto it = objects_.find(id);
        return it == objects_.end() ? nullptr : it->second;
    }

    void CheckReply(const Variant& result, const std::vector<Variant>& before,
                    const std::vector<Variant>& after) {
        const auto idOf = [this](const DispatchPtr& d) {
            objects_[next_] = d;
            return next_++;
        };
        TFrameWriter w(FrameKind::Reply);
        w.Value(result, idOf);
        std::vector<std::uint32_t> changed;
        for (std::size_t i = 0; i < after.size(); ++i)
            if (VarType(before[i]) != VarType(after[i]) || !(before[i] == after[i]))
                changed.push_back(static_cast<std::uint32_t>(i));
        w.U32(static_cast<std::uint32_t>(changed.size()));
        for (std::uint32_t i : changed) {
            w.U32(i);
            w.Value(after[i], idOf);
        }
        const std::string frame = std::move(w).Finish(kMaxFrame);
        const std::string_view body = std::string_view(frame).substr(4);
        TReplyMessage reply;
        try {
            reply = ParseReply(body);
        } catch (const ESocketError& e) {
            kvfuzz::Fail("a reply that does not parse", e.Message());
        }
        kvfuzz::Check(reply.outArgs.size() == changed.size(), "reply lost changed arguments");
    }

    std::map<std::uint32_t, DispatchPtr> objects_;
    std::uint32_t next_ = 2;
};

// One frame from the input, or false at its end.
bool NextFrame(kvfuzz::TInput& in, std::string_view& frame) {
    if (in.Size() < 4)
        return false;
    const std::uint32_t length = in.U32();
    if (length == 0 || length > in.Size())
        return false;
    frame = in.Take(length);
    return true;
}

void Converse(kvfuzz::TInput& in, TConversation& conversation) {
    std::string_view frame;
    while (NextFrame(in, frame)) {
        try {
            switch (KindOf(frame)) {
            case FrameKind::Call:
                conversation.Call(ParseCall(frame));
                break;
            case FrameKind::Release:
                conversation.Release(ParseRelease(frame));
                break;
            case FrameKind::Open:
                (void)ParseOpen(frame); // the connection has its server object already
                break;
            default:
                return; // a client sends no replies: the connection ends
            }
        } catch (const ESocketError&) {
            return;
        }
    }
}

// Frames for the seeds.
std::string CallFrame(const char* member, std::vector<Variant> args,
                      DispatchKind kind = DispatchKind::Method) {
    TFrameWriter w(FrameKind::Call);
    w.U32(1);
    w.U8(static_cast<std::uint8_t>(kind));
    w.Text(member);
    w.U32(static_cast<std::uint32_t>(args.size()));
    for (const Variant& a : args)
        w.Value(a, [](const DispatchPtr&) { return std::uint32_t{1}; });
    return std::move(w).Finish(kMaxFrame);
}

std::vector<Variant> GetRecordsArgs(const char* provider, int count, int options) {
    return {provider, count, 0, options, AnsiString(), Variant(), Variant()};
}

// A delta for the first document the server serves: its first text changed, and
// the same document inserted again (a duplicate key).
std::string FirstDocumentDelta(const DispatchPtr& server) {
    std::vector<Variant> args = GetRecordsArgs(kvpeer::HeaderProviderName, 1, grReset);
    const TDataPacket p =
        DataPacketFromVariant(server->Invoke(ASMember::GetRecords, DispatchKind::Method, args));
    TDataPacket delta;
    delta.Fields = p.Fields;
    if (p.Rows.empty())
        return EncodeDataPacket(delta);
    TPacketRow row = p.Rows.front();
    row.Nested.clear();
    row.Status = TUpdateStatus::usModified;
    row.RowId = 1;
    row.OldValues = row.Values;
    row.Changed.assign(row.Values.size(), false);
    for (std::size_t i = 0; i < row.Values.size(); ++i)
        if (VarType(row.Values[i]) == varString) {
            row.Values[i] = AnsiString("FUZZ");
            row.Changed[i] = true;
            break;
        }
    TPacketRow inserted = p.Rows.front();
    inserted.Nested.clear();
    inserted.Status = TUpdateStatus::usInserted;
    inserted.RowId = 2;
    delta.Rows = {row, inserted};
    return EncodeDataPacket(delta);
}

} // namespace

void kvfuzz::Init() {
    MakeDatabase();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kvfuzz::TInput in(data, size);
    const std::uint8_t flags = in.Byte();
    FreshCopy();
    DispatchPtr server = kvpeer::CreatePeerObject(kvpeer::AppServerProgId, TheFiles().work);
    if (flags & 1) {
        std::vector<Variant> args = {ConnectArgs()};
        server->Invoke("Connect", DispatchKind::Method, args);
    }
    {
        TConversation conversation(server);
        Converse(in, conversation);
    }
    kvpeer::Database check(TheFiles().work, kvpeer::OpenMode::ReadOnly);
    kvpeer::Statement count = check.Prepare("SELECT COUNT(*) FROM PURTI");
    kvfuzz::Check(count.Step(), "the document table cannot be read after the conversation");
    return 0;
}

std::vector<std::string> kvfuzz::Seeds() {
    FreshCopy();
    DispatchPtr server = kvpeer::CreatePeerObject(kvpeer::AppServerProgId, TheFiles().work);
    std::vector<Variant> connect = {ConnectArgs()};
    server->Invoke("Connect", DispatchKind::Method, connect);
    const std::string delta = FirstDocumentDelta(server);

    const std::string connectFrame = CallFrame("Connect", {ConnectArgs()});
    const std::vector<std::string> calls = {
        CallFrame(ASMember::GetProviderNames, {}),
        CallFrame(ASMember::DataRequest,
                  {kvpeer::HeaderProviderName, VarArrayOf({"TI001 <> ''", "TI002 DESC"})}),
        CallFrame(ASMember::GetRecords, GetRecordsArgs(kvpeer::HeaderProviderName, 2, grReset)),
        CallFrame(ASMember::GetRecords, GetRecordsArgs(kvpeer::ColorProviderName, -1, grReset)),
        CallFrame(ASMember::ApplyUpdates, {kvpeer::HeaderProviderName, delta, -1, 0, Variant()}),
        CallFrame("SvrData", {}),
        CallFrame("WhatIs", {"TODAY"}),
        CallFrame("GetFormat", {"DEMO", "VORX52"}),
        CallFrame("SetTopRow", {5}),
        CallFrame("GetRecCount", {}),
        CallFrame("GetBaseLimitedRecs", {1, "1 = 1", 10}),
        CallFrame("SetIsSeq", {true}),
        CallFrame("LoadTable", {VarArrayOf({"DS", "VORX52"})}),
        CallFrame("InsertConTable",
                  {VarArrayOf({"plan", "DS", "20240101", "VORX52", "content", 1, false})}),
        CallFrame("ChangeConName",
                  {VarArrayOf({"plan", "DS", "VORX52"}), VarArrayOf({"plan2", "DS", "VORX52"})}),
        CallFrame("DeleteConTable", {VarArrayOf({"plan2", "DS", "VORX52"})}),
    };
    std::vector<std::string> seeds;
    std::string all = std::string(1, '\0') + connectFrame;
    for (const std::string& call : calls) {
        seeds.push_back(std::string(1, '\1') + call);
        all += call;
    }
    seeds.push_back(all);
    return seeds;
}
