#pragma once
// Waits until files and folders have settled stamps (FileStamp.h), so that what is
// read of them next is kept.
#include "platform/rtl/FileStamp.h"

#include <filesystem>
#include <initializer_list>
#include <thread>

namespace kvtest {

inline void AwaitSettledStamps(std::initializer_list<std::filesystem::path> paths) {
    for (const auto& path : paths)
        while (true) {
            const auto stamp = kv::StatStamp(path.c_str());
            if (!stamp || kv::IsSettled(*stamp, kv::RealTimeNs()))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
}

} // namespace kvtest
