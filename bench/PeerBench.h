#pragma once
// What the benchmarks of the data paths share: the demo database grown to a
// number of return documents, and an application server connected to it,
// in-process or through a socket server on the loopback interface.
#include "platform/data/SocketClient.h"
#include "platform/data/SocketServer.h"
#include "platform/rtl/Variants.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace kvbench {

// The demo database plus `documents` return documents of type 3502 (numbers
// 2026000001, ...), two lines each; made once per process and size (raw SQLite,
// one transaction), removed at exit.
const std::filesystem::path& GrownDatabase(int documents);

// The condition that selects the grown documents.
inline constexpr const char* GrownCondition = "PURTI.TI001 = '3502'";

// An application server connected as the demo clerk: in-process, or through a
// socket server this object starts.
class TBenchServer {
public:
    TBenchServer(const std::filesystem::path& database, bool socket);
    ~TBenchServer();
    TBenchServer(const TBenchServer&) = delete;
    TBenchServer& operator=(const TBenchServer&) = delete;
    const kv::Variant& App() const { return app_; }

private:
    std::unique_ptr<kv::TSocketServer> server_;
    std::shared_ptr<kv::TSocketTransport> transport_;
    kv::Variant app_;
};

// Bytes the allocator hands out right now (live heap blocks).
std::int64_t HeapInUse();
// The resident size of the process, after giving free heap pages back.
std::int64_t ResidentBytes();

} // namespace kvbench
