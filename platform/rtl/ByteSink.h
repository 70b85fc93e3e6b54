#pragma once
// The output of the binary encoders: bytes written at the end of a string that
// grows as they come (one pass, no copy), with a few bytes to spare so that a
// payload can always be stored as eight bytes and the write pointer moved by its
// real width. Finish cuts the string to what was written; a sink that is not
// finished (an encoder that raised) gives the string back as it was.
//
// The estimate is reserved up front, but the string is lengthened (which fills
// the new bytes with zeros) only a step of kStep bytes ahead of the writing: the
// zeros go to memory that is in the cache, and the encoder's bytes over them
// find it there, where zeroing the whole estimate first would push it out again.
// An encoder asks for room for a big run of values a step at a time (RunRoom).
#include <algorithm>
#include <cstddef>
#include <string>

namespace kv {

class TByteSink {
public:
    TByteSink(std::string& out, std::size_t estimate)
        : out_(out), start_(out.size()), limit_(start_ + estimate + kSlack) {
        out_.reserve(limit_);
        Lengthen(start_, 0);
    }
    ~TByteSink() {
        if (!finished_)
            out_.resize(start_);
    }
    TByteSink(const TByteSink&) = delete;
    TByteSink& operator=(const TByteSink&) = delete;

    // Bytes to spare beyond what Room asks for.
    static constexpr std::size_t kSlack = 8;
    // How far ahead of the writing the string is lengthened.
    static constexpr std::size_t kStep = 16 * 1024;

    // Where the next `n` bytes go (and kSlack more may be written).
    char* Room(std::size_t n) {
        if (n > static_cast<std::size_t>(end_ - p_))
            Lengthen(Written(), n);
        return p_;
    }
    // Room for some of `count` values of `each` bytes at most: returns how many of
    // them fit (at least one), in about a step.
    std::size_t RunRoom(std::size_t count, std::size_t each, char*& p) {
        const std::size_t part = std::min(count, std::max<std::size_t>(1, kStep / each));
        p = Room(part * each);
        return part;
    }
    // The bytes up to `p` are written.
    void Done(char* p) { p_ = p; }
    // The bytes written so far (from the start of the string).
    std::size_t Written() const { return static_cast<std::size_t>(p_ - out_.data()); }
    // Forgets what was written after `written` bytes (a Written() of before).
    void Rewind(std::size_t written) { p_ = out_.data() + written; }
    void Finish() {
        out_.resize(Written());
        finished_ = true;
    }

private:
    // Makes the string long enough for `n` bytes and the slack after the `used`
    // bytes written, and up to a step beyond them while that stays within the
    // estimate (reserved: no copy); past it, the estimate doubles.
    void Lengthen(std::size_t used, std::size_t n) {
        const std::size_t need = used + n + kSlack;
        if (need > limit_) {
            limit_ = std::max(2 * limit_, need);
            out_.reserve(limit_);
        }
        out_.resize(std::max(need, std::min(limit_, used + kStep + kSlack)));
        p_ = out_.data() + used;
        end_ = out_.data() + out_.size() - kSlack;
    }

    std::string& out_;
    std::size_t start_;
    std::size_t limit_; // the string's length up to which it is reserved
    char* p_ = nullptr;
    char* end_ = nullptr;
    bool finished_ = false;
};

} // namespace kv
