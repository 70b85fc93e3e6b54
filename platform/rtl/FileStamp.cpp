/*
 * Builds FileStamps from stat results and supplies the helpers that StampedCache and its callers
 * depend on: the settling test, a read-to-end loop and the real-time clock in nanoseconds.
 */
#include "platform/rtl/FileStamp.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <unistd.h>

namespace kv {

namespace {

std::int64_t Nanoseconds(const timespec& t) {
    // Seconds scaled to nanoseconds plus the nanosecond part; 64 bits hold about 292 years.
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

FileStamp StampOf(const struct stat& st) {
    FileStamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::int64_t>(st.st_size);
    s.modifiedNs = Nanoseconds(st.st_mtim);
    s.changedNs = Nanoseconds(st.st_ctim);
    return s;
}

std::optional<FileStamp> StatStamp(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0)
        return std::nullopt;
    return StampOf(st);
}

bool IsSettled(const FileStamp& stamp, std::int64_t nowNs) {
    constexpr std::int64_t second = 1'000'000'000;
    // A zero part below the second on either time marks a coarse file system and calls for the
    // 3-second wait. Modified at 5000000000 ns gives 3 s; a fine time that falls exactly on a
    // second also waits 3 s.
    const bool wholeSeconds = stamp.modifiedNs % second == 0 || stamp.changedNs % second == 0;
    const std::int64_t settling =
        (wholeSeconds ? kWholeSecondSettlingTime : kFineSettlingTime).count();
    return nowNs - stamp.changedNs >= settling && nowNs - stamp.modifiedNs >= settling;
}

AnsiString ReadToEnd(int fd, std::size_t sizeHint, bool& complete) {
    // One byte beyond the hint, so a file of exactly the expected size reaches its end without
    // growing the buffer; at least 512 bytes.
    AnsiString bytes(std::max<std::size_t>(sizeHint + 1, 512), '\0');
    std::size_t used = 0;
    while (true) {
        if (used == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        // An interrupted read is retried.
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 marks the end and sets complete; an error ends the read without it. Either
        // way the buffer is trimmed to the bytes read.
        if (n <= 0) {
            complete = n == 0;
            bytes.resize(used);
            return bytes;
        }
        used += static_cast<std::size_t>(n);
    }
}

std::int64_t RealTimeNs() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return Nanoseconds(t);
}

} // namespace kv
