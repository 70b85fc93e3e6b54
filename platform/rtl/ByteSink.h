#pragma once
// The output of the binary encoders: bytes written at the end of a string that
// grows as they come (one pass, no copy), with a few bytes to spare so that a
// payload can always be stored as eight bytes and the write pointer moved by its
// real width. Finish cuts the string to what was written; a sink that is not
// finished (an encoder that raised) gives the string back as it was.
#include <algorithm>
#include <cstddef>
#include <string>

namespace kv {

class TByteSink {
public:
    TByteSink(std::string& out, std::size_t estimate) : out_(out), start_(out.size()) {
        out_.resize(start_ + estimate + kSlack);
        p_ = out_.data() + start_;
        end_ = out_.data() + out_.size() - kSlack;
    }
    ~TByteSink() {
        if (!finished_)
            out_.resize(start_);
    }
    TByteSink(const TByteSink&) = delete;
    TByteSink& operator=(const TByteSink&) = delete;

    // Bytes to spare beyond what Room asks for.
    static constexpr std::size_t kSlack = 8;

    // Where the next `n` bytes go (and kSlack more may be written).
    char* Room(std::size_t n) {
        if (n > static_cast<std::size_t>(end_ - p_))
            Grow(n);
        return p_;
    }
    // The bytes up to `p` are written.
    void Done(char* p) { p_ = p; }
    void Finish() {
        out_.resize(static_cast<std::size_t>(p_ - out_.data()));
        finished_ = true;
    }

private:
    void Grow(std::size_t n) {
        const auto used = static_cast<std::size_t>(p_ - out_.data());
        out_.resize(std::max(2 * out_.size(), used + n + kSlack));
        p_ = out_.data() + used;
        end_ = out_.data() + out_.size() - kSlack;
    }

    std::string& out_;
    std::size_t start_;
    char* p_;
    char* end_;
    bool finished_ = false;
};

} // namespace kv
