#pragma once
// Waits until files and folders have settled stamps (FileStamp.h), so that what is
// read of them next is kept.
#include "platform/rtl/FileStamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <thread>

namespace kvtest {

// Long enough for a stamp in whole seconds to settle, and no longer.
inline constexpr std::chrono::milliseconds kSettleLimit =
    std::chrono::duration_cast<std::chrono::milliseconds>(kv::kWholeSecondSettlingTime) +
    std::chrono::seconds(2);

// Fails the test, naming the path, when a stamp has not settled within `Limit`.
inline void AwaitSettledStamps(std::initializer_list<std::filesystem::path> Paths,
                               std::chrono::milliseconds Limit = kSettleLimit) {
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    for (const auto& path : Paths)
        while (true) {
            const auto stamp = kv::StatStamp(path.c_str());
            if (!stamp || kv::IsSettled(*stamp, kv::RealTimeNs()))
                break;
            if (std::chrono::steady_clock::now() >= deadline) {
                ADD_FAILURE() << "the stamp of " << path << " did not settle within "
                              << Limit.count() << " ms";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
}

} // namespace kvtest
