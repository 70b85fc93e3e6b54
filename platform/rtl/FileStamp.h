#pragma once
// What one stat tells of a file's identity and last change, and a cache of what
// was made from files (their bytes, their parsed form) that serves an entry only
// while the file's stamp is the one it was made from.
//
// A stamp holds the device, the inode, the size and the modification and status
// change times to the nanosecond. Every write, truncation, rename over the path,
// permission change or time change gives the file a new status-change time (which
// no program can set back), so a file whose stamp is unchanged is unchanged, with
// one exception: file systems keep times coarser than a nanosecond (a clock tick,
// a second, two seconds), and a change in the same tick as the one before leaves
// the times as they were. A stamp is therefore trusted only once it is settled: its
// times lie far enough in the past that any later change must carry later ones.
#include "platform/rtl/Types.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>

namespace kv {

struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0; // status change

    bool operator==(const FileStamp&) const = default;
};

// The stamp of a stat result.
FileStamp StampOf(const struct stat& st);
// The stamp of the file the path names (links followed); none when stat fails.
std::optional<FileStamp> StatStamp(const char* path);

// Reads the open file from where it stands to its end, sizeHint the bytes expected.
// `complete` tells whether the end was reached; a read error ends the read early.
AnsiString ReadToEnd(int fd, std::size_t sizeHint, bool& complete);

// How long after a file's last change its stamp is trusted. The kernel stamps a
// change with a clock that ticks at least every hundredth of a second; file
// systems that keep coarser times keep whole seconds (two on some), leaving the
// parts below the second zero.
inline constexpr std::chrono::nanoseconds kFineSettlingTime = std::chrono::milliseconds(100);
inline constexpr std::chrono::nanoseconds kWholeSecondSettlingTime = std::chrono::seconds(3);

// True when the stamp's modification and status change both lie at least their
// settling time before `nowNs` (nanoseconds of the system's real-time clock).
bool IsSettled(const FileStamp& stamp, std::int64_t nowNs);
// The system's real-time clock, in nanoseconds since the epoch.
std::int64_t RealTimeNs();

// Values made from files, by the path they were read under. An entry serves while
// the file's stamp is the one it was made from; an entry whose stamp was not settled
// when it was stored is never kept. Thread-safe.
template <class T> class StampedCache {
public:
    explicit StampedCache(std::size_t capacity = 64) : capacity_(capacity) {}

    // Whether an entry is kept for the path (under any stamp).
    bool Holds(const AnsiString& path) const {
        std::lock_guard lock(mutex_);
        return entries_.contains(path);
    }

    // The value stored for the path under this stamp, or null.
    std::shared_ptr<const T> Find(const AnsiString& path, const FileStamp& stamp) const {
        std::lock_guard lock(mutex_);
        const auto it = entries_.find(path);
        if (it == entries_.end() || !(it->second.stamp == stamp))
            return nullptr;
        return it->second.value;
    }

    // Keeps the value made from the file under this stamp when the stamp was settled
    // at `statNs`, a time read before the stamp was taken; forgets the path's entry
    // otherwise. When full, the entry stored first gives way.
    void Store(const AnsiString& path, const FileStamp& stamp, std::shared_ptr<const T> value,
               std::int64_t statNs) {
        std::lock_guard lock(mutex_);
        if (!IsSettled(stamp, statNs)) {
            entries_.erase(path);
            return;
        }
        if (!entries_.contains(path) && entries_.size() >= capacity_)
            EvictOldest();
        entries_.insert_or_assign(path, Entry{stamp, std::move(value), ++clock_});
    }

    // Drops the path's entry (the file is being written by this process).
    void Forget(const AnsiString& path) {
        std::lock_guard lock(mutex_);
        entries_.erase(path);
    }

private:
    struct Entry {
        FileStamp stamp;
        std::shared_ptr<const T> value;
        std::uint64_t stored = 0;
    };

    void EvictOldest() {
        auto oldest = entries_.begin();
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->second.stored < oldest->second.stored)
                oldest = it;
        if (oldest != entries_.end())
            entries_.erase(oldest);
    }

    const std::size_t capacity_;
    mutable std::mutex mutex_;
    std::map<AnsiString, Entry, std::less<>> entries_;
    std::uint64_t clock_ = 0;
};

} // namespace kv
