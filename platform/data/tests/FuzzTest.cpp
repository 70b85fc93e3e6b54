// Random and damaged input to the decoders: each either reads it or raises its
// own error class; nothing else may happen (run under the sanitizers too).
#include "platform/data/DataPacket.h"
#include "platform/data/SocketFrames.h"
#include "platform/data/SocketIO.h"
#include "platform/rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/socket.h>

using namespace kv;

namespace {

// Flips, cuts, inserts or replaces bytes of `seed`.
std::string Damage(const std::string& seed, std::mt19937& rng) {
    // Works on a copy and picks one of five kinds of damage from the generator, so a fixed seed
    // gives the same damaged inputs on each run.
    std::string s = seed;
    auto pick = [&](std::size_t n) {
        // Returns an index in 0..n-1, or 0 when n is 0, because n - 1 would wrap to the largest
        // size_t on an empty string.
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    switch (rng() % 5) {
    case 0: // flip a few bytes
        for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n && !s.empty(); ++i)
            s[pick(s.size())] = static_cast<char>(rng());
        break;
    case 1: // truncate
        // pick(size + 1) ranges over 0..size, so a cut may also leave the whole string.
        s.resize(pick(s.size() + 1));
        break;
    case 2: // insert a byte
        // The position may equal the size, so the byte can also land at the end.
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(pick(s.size() + 1)),
                 static_cast<char>(rng()));
        break;
    case 3: // drop a byte
        if (!s.empty())
            s.erase(s.begin() + static_cast<std::ptrdiff_t>(pick(s.size())));
        break;
    default: // noise
        // Replaces the seed with 0 to 63 random bytes.
        s.assign(pick(64), '\0');
        for (char& c : s)
            c = static_cast<char>(rng());
    }
    return s;
}

// Builds a packet that reaches many decoder paths: text, float and wide-text fields, a nested
// dataset field, old values with a Null, changed flags, a nested row carrying an update error, and
// a packet property.
TDataPacket Sample() {
    TDataPacket p;
    TFieldDesc k, q, nested, sn;
    k.Name = "K";
    k.DataType = TFieldType::ftString;
    q.Name = "Q";
    q.DataType = TFieldType::ftFloat;
    sn.Name = "SN";
    sn.DataType = TFieldType::ftWideString;
    nested.Name = "D";
    nested.DataType = TFieldType::ftDataSet;
    nested.Fields = {sn};
    p.Fields = {k, q, nested};
    TPacketRow row;
    row.Status = TUpdateStatus::usModified;
    row.RowId = 9;
    row.Values = {"K1", 2.5, Variant()};
    row.OldValues = {"K0", Null(), Variant()};
    row.Changed = {true, true, false};
    TPacketRow child;
    child.Values = {WideString(u"x")};
    auto error = std::make_shared<TUpdateError>();
    error->Message = "m";
    child.Error = error;
    row.Detail(2) = {child};
    p.Rows = {row, row};
    // The second row's Q holds a variant array instead of a float, so the encoder must accept
    // mixed value types within one column.
    p.Rows[1].Values[1] = VarArrayOf({1, "two"});
    p.Properties["MORE"] = true;
    return p;
}

} // namespace

TEST(Fuzz, DamagedPacketsAreReadOrRejected) {
    const std::string seed = EncodeDataPacket(Sample());
    std::mt19937 rng(20240601);
    int read = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string bytes = Damage(seed, rng);
        // Only EDatabaseError is expected here; any other exception leaves the loop and fails the
        // test.
        try {
            const TDataPacket p = DecodeDataPacket(bytes);
            // What was read encodes to a form that reads back the same.
            const std::string again = EncodeDataPacket(p);
            // A damaged input may decode to values whose encoding differs from it. The check is
            // therefore only that encoding what was read gives bytes that decode and encode to
            // themselves.
            ASSERT_EQ(EncodeDataPacket(DecodeDataPacket(again)), again) << "case " << i;
            ++read;
        } catch (const EDatabaseError&) {
        }
    }
    EXPECT_GT(read, 0); // some damage (a flipped value byte) leaves a valid packet
}

TEST(Fuzz, DamagedFramesAreReadOrRejected) {
    // The values written here hold no objects. If the writer did ask for an object's id, this
    // callback would throw EOleError out of the test.
    const auto noObjects = [](const DispatchPtr&) -> std::uint32_t { throw EOleError("none"); };
    std::vector<std::string> seeds;
    {
        wire::TFrameWriter w(wire::FrameKind::Call);
        w.U32(1);
        w.U8(0);
        w.Text("AS_GetRecords");
        w.U32(3);
        w.Value("pvdMain", noObjects);
        w.Value(VarArrayOf({1, WideString(u"w"), Null()}), noObjects);
        w.ObjectRef(4);
        seeds.push_back(std::move(w).Finish(1 << 20));
    }
    {
        wire::TFrameWriter w(wire::FrameKind::Reply);
        w.Value(Currency{7}, noObjects);
        w.U32(1);
        w.U32(2);
        w.Value(AnsiString("out"), noObjects);
        seeds.push_back(std::move(w).Finish(1 << 20));
    }
    seeds.push_back(wire::ErrorFrame("EOleError", "bad", 1 << 20));
    {
        wire::TFrameWriter w(wire::FrameKind::Open);
        w.Text("Test.Calc");
        seeds.push_back(std::move(w).Finish(1 << 20));
    }
    std::mt19937 rng(77);
    for (int i = 0; i < 4000; ++i) {
        // The four seeds are damaged in turn: call, reply, error and open frames.
        const std::string frame = Damage(seeds[static_cast<std::size_t>(i) % seeds.size()], rng);
        // Parsers get the frame without its first four bytes. A damaged frame shorter than that
        // gives an empty body.
        const std::string_view body = frame.size() >= 4 ? std::string_view(frame).substr(4) : "";
        try {
            switch (wire::KindOf(body)) {
            case wire::FrameKind::Open:
                wire::ParseOpen(body);
                break;
            case wire::FrameKind::Call:
                wire::ParseCall(body);
                break;
            case wire::FrameKind::Reply:
                wire::ParseReply(body);
                break;
            case wire::FrameKind::Error:
                wire::ParseError(body);
                break;
            case wire::FrameKind::Release:
                wire::ParseRelease(body);
                break;
            case wire::FrameKind::Hello:
                wire::ParseHello(body);
                break;
            }
        } catch (const ESocketError&) {
        }
    }
}

TEST(Fuzz, DamagedStreamsEndInAFrameOrAnError) {
    const std::string seed = wire::ErrorFrame("E", "message", 1 << 20);
    std::mt19937 rng(5);
    for (int i = 0; i < 500; ++i) {
        int fds[2];
        // A fresh non-blocking pair is made each round, so no leftover bytes from one case reach
        // the next.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds), 0);
        sock::TSocketHandle reader(fds[0]);
        {
            sock::TSocketHandle writer(fds[1]);
            // Closing the writer before reading means the reader sees the end of the stream
            // instead of waiting out the deadline.
            sock::SendAll(writer, Damage(seed, rng), sock::DeadlineIn(1000));
        } // closed: the reader never waits for more
        std::string frame;
        try {
            const auto result =
                sock::ReceiveFrame(reader, frame, 256, sock::DeadlineIn(1000), 1000);
            EXPECT_TRUE(result == sock::ReceiveResult::Frame ||
                        result == sock::ReceiveResult::Closed);
            if (result == sock::ReceiveResult::Frame) {
                EXPECT_LE(frame.size(), 256u);
            }
        } catch (const ESocketError&) {
        }
    }
}
