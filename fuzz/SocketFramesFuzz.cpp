// The socket connection's byte stream from a hostile peer: the input is everything
// the peer sends before it closes; frames are cut from it and parsed as messages.
//
// Oracle, for any input:
//   - ReceiveFrame gives frames no longer than the limit, each exactly the bytes
//     after its length prefix in the stream, in order, until the stream closes
//     between frames or ESocketError ends it (nothing else is raised);
//   - a frame parses as the message its kind names, or raises ESocketError, using
//     at most kBytesPerInputByte bytes of heap per frame byte (FuzzSupport.h);
//   - a parsed message written again with TFrameWriter has the frame's length and
//     parses to a message that is written the same way (decode-encode stable);
//   - an Error frame made from a parsed error fits the limit it was made for.
#include "fuzz/FuzzSupport.h"
#include "platform/data/SocketFrames.h"
#include "platform/data/SocketIO.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/VariantCodec.h"

#include <cstring>
#include <sys/socket.h>

using namespace kv;
using namespace kv::wire;

namespace {

constexpr std::size_t kMaxFrame = 4096;

std::uint32_t NoObjects(const DispatchPtr&) {
    kvfuzz::Fail("a parsed value holds a dispatch reference");
}

void WriteValue(TFrameWriter& w, const TWireValue& v) {
    switch (v.kind) {
    case TWireValue::Kind::Value:
        return w.Value(v.value, NoObjects);
    case TWireValue::Kind::Object:
        return w.ObjectRef(v.objectId);
    case TWireValue::Kind::NilObject:
        return w.U8(2);
    }
}

// The message in `frame` written again; ESocketError when the frame is malformed.
std::string Rewrite(std::string_view frame) {
    const FrameKind kind = KindOf(frame);
    TFrameWriter w(kind);
    switch (kind) {
    case FrameKind::Open:
        w.Text(ParseOpen(frame));
        break;
    case FrameKind::Hello:
        w.Text(ParseHello(frame));
        break;
    case FrameKind::Call: {
        const TCallMessage m = ParseCall(frame);
        w.U32(m.objectId);
        w.U8(static_cast<std::uint8_t>(m.kind));
        w.Text(m.member);
        w.U32(static_cast<std::uint32_t>(m.args.size()));
        for (const TWireValue& a : m.args)
            WriteValue(w, a);
        break;
    }
    case FrameKind::Reply: {
        const TReplyMessage m = ParseReply(frame);
        WriteValue(w, m.result);
        w.U32(static_cast<std::uint32_t>(m.outArgs.size()));
        for (const auto& [index, value] : m.outArgs) {
            w.U32(index);
            WriteValue(w, value);
        }
        break;
    }
    case FrameKind::Error: {
        const TErrorMessage m = ParseError(frame);
        w.Text(m.className);
        w.Text(m.message);
        for (std::size_t limit : {std::size_t{16}, std::size_t{200}, kMaxFrame}) {
            try {
                const std::string small = ErrorFrame(m.className, m.message, limit);
                kvfuzz::Check(small.size() - 4 <= limit, "an error frame over its limit");
                const TErrorMessage back = ParseError(std::string_view(small).substr(4));
                kvfuzz::Check(back.className == m.className &&
                                  m.message.compare(0, back.message.size(), back.message) == 0,
                              "an error frame changes its message");
            } catch (const ESocketError&) {
            }
        }
        break;
    }
    case FrameKind::Release:
        w.U32(ParseRelease(frame));
        break;
    }
    return std::move(w).Finish(kMaxFrame);
}

void MessageOracle(std::string_view frame) {
    std::string once;
    const kvfuzz::TMemoryMeter meter;
    try {
        once = Rewrite(frame);
    } catch (const ESocketError&) {
        kvfuzz::CheckMemory(meter, frame.size(), "parsing a malformed frame");
        return;
    }
    kvfuzz::CheckMemory(meter, frame.size(), "parsing and writing a frame");
    kvfuzz::Check(once.size() == frame.size() + 4, "rewritten frame of another length");
    std::uint32_t length;
    std::memcpy(&length, once.data(), 4);
    kvfuzz::Check(length == frame.size(), "wrong length prefix");
    kvfuzz::Check(Rewrite(std::string_view(once).substr(4)) == once, "frame not stable",
                  kvfuzz::Escaped(once));
}

} // namespace

void kvfuzz::Init() {}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view stream(reinterpret_cast<const char*>(data), size);
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds) != 0)
        kvfuzz::Fail("socketpair");
    sock::TSocketHandle reader(fds[0]);
    {
        sock::TSocketHandle writer(fds[1]);
        sock::SendAll(writer, stream, sock::DeadlineIn(5000));
    } // closed: the reader sees the end of the stream
    std::size_t at = 0;
    for (;;) {
        std::string frame;
        sock::ReceiveResult result;
        try {
            result = sock::ReceiveFrame(reader, frame, kMaxFrame, sock::DeadlineIn(5000), 5000);
        } catch (const ESocketError&) {
            return 0;
        }
        if (result == sock::ReceiveResult::Closed) {
            kvfuzz::Check(at == stream.size(), "closed inside the stream");
            return 0;
        }
        kvfuzz::Check(result == sock::ReceiveResult::Frame, "woken without a wake signal");
        kvfuzz::Check(!frame.empty() && frame.size() <= kMaxFrame, "frame size out of bounds");
        kvfuzz::Check(at + 4 + frame.size() <= stream.size() &&
                          stream.substr(at + 4, frame.size()) == frame,
                      "frame is not the bytes of the stream");
        at += 4 + frame.size();
        MessageOracle(frame);
    }
}

std::vector<std::string> kvfuzz::Seeds() {
    const auto id = [](const DispatchPtr&) { return std::uint32_t{7}; };
    TFrameWriter open(FrameKind::Open);
    open.Text("MarVO07S.Class1");
    TFrameWriter call(FrameKind::Call);
    call.U32(1);
    call.U8(0);
    call.Text("AS_GetRecords");
    call.U32(4);
    call.Value("pvdMain", id);
    call.Value(VarArrayOf({1, WideString(u"x"), Null()}), id);
    call.ObjectRef(3);
    call.U8(2);
    TFrameWriter reply(FrameKind::Reply);
    reply.Value(AnsiString("\x80\x00packet", 8), id);
    reply.U32(2);
    reply.U32(2);
    reply.Value(12, id);
    reply.U32(3);
    reply.ObjectRef(9);
    TFrameWriter release(FrameKind::Release);
    release.U32(9);
    const std::string frames[] = {std::move(open).Finish(kMaxFrame),
                                  std::move(call).Finish(kMaxFrame),
                                  std::move(reply).Finish(kMaxFrame),
                                  ErrorFrame("EDatabaseError", "Provider 'x' not found", kMaxFrame),
                                  std::move(release).Finish(kMaxFrame)};
    std::vector<std::string> seeds(std::begin(frames), std::end(frames));
    std::string all;
    for (const std::string& f : frames)
        all += f;
    seeds.push_back(all);
    return seeds;
}
