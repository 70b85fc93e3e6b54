#pragma once
// The messages of the socket connection, one per frame:
//
//   frame   = u32 length of what follows, u8 kind, payload   (little-endian)
//   Hello   = text shared secret    -> Reply (empty result), or Error and the end of
//             the connection; the first frame of a client configured with a secret,
//             required by a server that has one
//   Open    = text server name      -> Reply with the root object, or Error
//   Call    = u32 object id, u8 dispatch kind (0 method, 1 get, 2 put),
//             text member, u32 argument count, value per argument
//                                   -> Reply, or Error
//   Reply   = value result, u32 count, (u32 argument index, value) per argument
//             that the call changed (out parameters)
//   Error   = text class name, text message
//   Release = u32 object id         (the client dropped its last reference; no answer)
//
//   text    = u32 byte count, bytes
//   value   = u8 0, u32 byte count, the VariantCodec encoding
//           | u8 1, u32 object id   (a dispatch reference served by the server)
//           | u8 2                  (an empty dispatch reference)
//
// Parsing checks every count against the frame and rejects bytes left over;
// anything malformed raises ESocketError "Malformed frame: ...".
#include "platform/rtl/Dispatch.h"
#include "platform/rtl/Variants.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::wire {

inline constexpr std::size_t DefaultMaxFrameSize = std::size_t{256} << 20;

enum class FrameKind : std::uint8_t { Open = 1, Call, Reply, Error, Release, Hello };

struct TWireValue {
    enum class Kind : std::uint8_t { Value = 0, Object = 1, NilObject = 2 };
    Kind kind = Kind::Value;
    Variant value;              // Kind::Value
    std::uint32_t objectId = 0; // Kind::Object
};

struct TCallMessage {
    std::uint32_t objectId = 0;
    DispatchKind kind = DispatchKind::Method;
    AnsiString member;
    std::vector<TWireValue> args;
};

struct TReplyMessage {
    TWireValue result;
    std::vector<std::pair<std::uint32_t, TWireValue>> outArgs;
};

struct TErrorMessage {
    AnsiString className;
    AnsiString message;
};

// Builds one frame in place (no copy of the values).
class TFrameWriter {
public:
    // The id under which a dispatch reference travels; raises when it cannot.
    using ObjectIdOf = std::function<std::uint32_t(const DispatchPtr&)>;

    explicit TFrameWriter(FrameKind kind);
    void U8(std::uint8_t v);
    void U32(std::uint32_t v);
    void Text(std::string_view s);
    // A value. A dispatch reference (not inside an array) travels by `objectId`;
    // inside an array it raises EVariantError.
    void Value(const Variant& v, const ObjectIdOf& objectId);
    void ObjectRef(std::uint32_t id);
    // The frame with its length; ESocketError when longer than maxFrame.
    std::string Finish(std::size_t maxFrame) &&;

private:
    std::string out_;
};

FrameKind KindOf(std::string_view frame);
AnsiString ParseOpen(std::string_view frame);
AnsiString ParseHello(std::string_view frame);
TCallMessage ParseCall(std::string_view frame);
TReplyMessage ParseReply(std::string_view frame);
TErrorMessage ParseError(std::string_view frame);
std::uint32_t ParseRelease(std::string_view frame);

// An Error frame (cut to fit maxFrame when the message is huge).
std::string ErrorFrame(const AnsiString& className, const AnsiString& message,
                       std::size_t maxFrame);

} // namespace kv::wire
