/*
 * Encodes and decodes the frames of the socket protocol. A frame built by TFrameWriter is a 4-byte
 * length, copied in host byte order, followed by a kind byte and that kind's fields. Integers are
 * copied raw, strings carry a 32-bit length, and values are tagged. Parsing begins at the kind
 * byte; FrameReader checks every read against the remaining bytes. Each Parse function calls End,
 * so trailing bytes are rejected, and every decoding failure becomes ESocketError "Malformed
 * frame", which the client treats as grounds to drop the connection.
 */
#include "platform/data/SocketFrames.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/VariantCodec.h"

#include <cstring>
#include <limits>

namespace kv::wire {

namespace {

[[noreturn]] void Malformed(const std::string& why) {
    throw ESocketError("Malformed frame: " + why);
}

void PutU32(std::string& out, std::uint32_t v) {
    char buf[4];
    std::memcpy(buf, &v, 4);
    out.append(buf, 4);
}

// Overwrites 4 bytes already written at `at`; the caller reserves them beforehand.
void PatchU32(std::string& out, std::size_t at, std::uint32_t v) {
    std::memcpy(out.data() + at, &v, 4);
}

class FrameReader {
public:
    FrameReader(std::string_view frame, FrameKind expected) : data_(frame) {
        if (KindOf(frame) != expected)
            Malformed("unexpected kind");
        data_.remove_prefix(1);
    }

    // Every read goes through this bounds check, so a short frame throws instead of reading past
    // the end.
    std::string_view Take(std::size_t n) {
        if (n > data_.size())
            Malformed("truncated");
        std::string_view part = data_.substr(0, n);
        data_.remove_prefix(n);
        return part;
    }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1)[0]); }
    std::uint32_t U32() {
        std::uint32_t v;
        std::memcpy(&v, Take(4).data(), 4);
        return v;
    }
    AnsiString Text() { return AnsiString(Take(U32())); }
    // Tag 0 is an encoded variant with a 32-bit byte length, 1 is an object id, and 2 is a nil
    // object; any other tag is malformed.
    TWireValue Value() {
        TWireValue v;
        switch (U8()) {
        case 0: {
            const std::string_view bytes = Take(U32());
            try {
                v.value = DecodeVariant(bytes);
            } catch (const EVariantError& e) {
                // A decoding error becomes a frame error, so the client drops the connection
                // instead of reporting EVariantError.
                Malformed(e.Message());
            }
            return v;
        }
        case 1:
            v.kind = TWireValue::Kind::Object;
            v.objectId = U32();
            return v;
        case 2:
            v.kind = TWireValue::Kind::NilObject;
            return v;
        default:
            Malformed("unknown value kind");
        }
    }
    // A count of items that each take at least `minSize` bytes.
    std::uint32_t Count(std::size_t minSize) {
        const std::uint32_t n = U32();
        // Dividing avoids overflow and limits reserve(). For example, a count of 1000000 with 10
        // bytes left and minSize 5 allows at most 2 items, so it is rejected.
        if (n > data_.size() / minSize)
            Malformed("count beyond the frame");
        return n;
    }
    void End() {
        if (!data_.empty())
            Malformed("bytes after the message");
    }

private:
    std::string_view data_;
};

} // namespace

TFrameWriter::TFrameWriter(FrameKind kind) {
    // Four zero bytes hold the place of the length, which Finish fills in.
    out_.assign(4, '\0');
    out_.push_back(static_cast<char>(kind));
}

void TFrameWriter::U8(std::uint8_t v) {
    out_.push_back(static_cast<char>(v));
}

void TFrameWriter::U32(std::uint32_t v) {
    PutU32(out_, v);
}

void TFrameWriter::Text(std::string_view s) {
    if (s.size() > std::numeric_limits<std::uint32_t>::max())
        throw ESocketError("Text too long for a frame");
    PutU32(out_, static_cast<std::uint32_t>(s.size()));
    out_.append(s);
}

void TFrameWriter::ObjectRef(std::uint32_t id) {
    U8(1);
    U32(id);
}

void TFrameWriter::Value(const Variant& v0, const ObjectIdOf& objectId) {
    const Variant& v = VarDeref(v0);
    if (VarType(v) == varDispatch) {
        const DispatchPtr d = VarToDispatch(v);
        if (!d)
            return U8(2);
        // objectId runs before ObjectRef writes anything, so a rejected object leaves the frame
        // unchanged.
        return ObjectRef(objectId(d));
    }
    U8(0);
    const std::size_t at = out_.size();
    PutU32(out_, 0);
    try {
        EncodeVariant(v, out_);
    } catch (...) {
        // at - 1 also removes the tag byte, leaving the frame as it was before this value.
        out_.resize(at - 1);
        throw;
    }
    const std::size_t size = out_.size() - at - 4;
    if (size > std::numeric_limits<std::uint32_t>::max())
        throw ESocketError("Value too large for a frame");
    PatchU32(out_, at, static_cast<std::uint32_t>(size));
}

std::string TFrameWriter::Finish(std::size_t maxFrame) && {
    // The length excludes its own 4 bytes. For example, a Hello with a 3-byte secret is 1 + 4 + 3
    // = 8.
    const std::size_t length = out_.size() - 4;
    if (length > maxFrame || length > std::numeric_limits<std::uint32_t>::max())
        throw ESocketError("Message of " + std::to_string(length) +
                           " bytes exceeds the frame limit of " + std::to_string(maxFrame) +
                           " bytes");
    // The length is patched only after the limit check, so an oversized frame yields no string at
    // all.
    PatchU32(out_, 0, static_cast<std::uint32_t>(length));
    return std::move(out_);
}

FrameKind KindOf(std::string_view frame) {
    if (frame.empty())
        Malformed("empty");
    const auto kind = static_cast<std::uint8_t>(frame[0]);
    // Accepts only kind bytes from Open through Hello.
    if (kind < static_cast<std::uint8_t>(FrameKind::Open) ||
        kind > static_cast<std::uint8_t>(FrameKind::Hello))
        Malformed("unknown kind " + std::to_string(kind));
    return static_cast<FrameKind>(kind);
}

AnsiString ParseOpen(std::string_view frame) {
    FrameReader r(frame, FrameKind::Open);
    AnsiString name = r.Text();
    r.End();
    return name;
}

AnsiString ParseHello(std::string_view frame) {
    FrameReader r(frame, FrameKind::Hello);
    AnsiString secret = r.Text();
    r.End();
    return secret;
}

TCallMessage ParseCall(std::string_view frame) {
    FrameReader r(frame, FrameKind::Call);
    TCallMessage m;
    m.objectId = r.U32();
    const std::uint8_t kind = r.U8();
    if (kind > static_cast<std::uint8_t>(DispatchKind::PropertyPut))
        Malformed("unknown dispatch kind");
    m.kind = static_cast<DispatchKind>(kind);
    m.member = r.Text();
    // Each argument takes at least its 1-byte tag.
    const std::uint32_t argc = r.Count(1);
    m.args.reserve(argc);
    for (std::uint32_t i = 0; i < argc; ++i)
        m.args.push_back(r.Value());
    r.End();
    return m;
}

TReplyMessage ParseReply(std::string_view frame) {
    FrameReader r(frame, FrameKind::Reply);
    TReplyMessage m;
    m.result = r.Value();
    // Each out argument takes at least a 4-byte index plus a 1-byte tag, hence 5.
    const std::uint32_t count = r.Count(5);
    m.outArgs.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t index = r.U32();
        m.outArgs.emplace_back(index, r.Value());
    }
    r.End();
    return m;
}

TErrorMessage ParseError(std::string_view frame) {
    FrameReader r(frame, FrameKind::Error);
    TErrorMessage m;
    m.className = r.Text();
    m.message = r.Text();
    r.End();
    return m;
}

std::uint32_t ParseRelease(std::string_view frame) {
    FrameReader r(frame, FrameKind::Release);
    const std::uint32_t id = r.U32();
    r.End();
    return id;
}

std::string ErrorFrame(const AnsiString& className, const AnsiString& message,
                       std::size_t maxFrame) {
    TFrameWriter w(FrameKind::Error);
    // Reserves 64 bytes plus the class name for the framing. For example, with a limit of 1000 and
    // a 10-byte class name, at most 926 message bytes are kept.
    const std::size_t room =
        maxFrame > 64 + className.size() ? maxFrame - 64 - className.size() : 0;
    w.Text(className);
    w.Text(std::string_view(message).substr(0, room));
    return std::move(w).Finish(maxFrame);
}

} // namespace kv::wire
