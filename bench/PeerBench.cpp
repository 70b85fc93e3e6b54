/*
 * Builds and caches demo databases grown by a requested number of purchase-return documents, opens
 * an app-server peer on one of them over a loopback socket or in process and connects it as a
 * clerk, and reads heap and resident memory for the benchmarks. GrownDatabase builds each document
 * count once, under a lock, and keeps its scratch directory alive, so later calls with the same
 * count get the same path. TBenchServer's destructor releases the peer object, then the transport,
 * then stops the server.
 */
#include "bench/PeerBench.h"

#include "peers/appserver/AppServer.h"
#include "peers/appserver/SocketHost.h"
#include "platform/automation/ComObj.h"
#include "platform/rtl/CodePage.h"
#include "testing/TestPaths.h"

#include <fstream>
#include <malloc.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace kvbench {

namespace {

std::string GrowSql(int documents) {
    const std::string n = std::to_string(documents);
    // A recursive CTE counts from 1 to documents. Each number gives one PURTI header whose TI002
    // is "2026" followed by the number in seven digits; 3 documents give 20260000001 to
    // 20260000003. Every 3502 header then gets two PURTJ lines, 0001 and 0002. The whole script
    // runs as one transaction.
    return "BEGIN;"
           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
           n +
           ") "
           "INSERT INTO PURTI (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, TI001, TI002, TI003, "
           "TI004, TI005, TI006, TI007, TI011, TI012, TI013, TI015, TI030, TI039) "
           "SELECT 'DEMO', 'CLERK', 'PUR', '20250416', '3502', printf('2026%07d', i), "
           "'20250416', 'S001', 'F01', 'RMB', 1, i * 1.5, '批量退货 ' || i, 'N', i * 0.195, "
           "'01', 'D01' FROM n;"
           "INSERT INTO PURTJ (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, TJ001, TJ002, TJ003, "
           "TJ004, TJ005, TJ006, TJ007, TJ008, TJ009, TJ010, TJ011, TJ012, TJ019, TJC01) "
           "SELECT 'DEMO', 'CLERK', 'PUR', '20250416', TI001, TI002, l.no, 'RM-1001', "
           "'贴片电阻', '10KΩ ±1% 0603', 'PCS', 0.02, 10, 0.2, 'W01', '********************', "
           "'来料不良', '2' FROM PURTI, (SELECT '0001' AS no UNION ALL SELECT '0002') l "
           "WHERE TI001 = '3502';"
           "COMMIT;";
}

struct Grown {
    kvtest::ScratchDir dir{"datapath-bench"};
    std::filesystem::path path = dir / "grown.db";
};

} // namespace

const std::filesystem::path& GrownDatabase(int documents) {
    static std::mutex lock;
    static std::map<int, std::unique_ptr<Grown>> made;
    const std::lock_guard<std::mutex> guard(lock);
    // The first request for a count inserts an empty pointer, which is filled in below while the
    // lock is still held, so threads that ask for the same count at once build it only once.
    std::unique_ptr<Grown>& grown = made[documents];
    if (!grown) {
        grown = std::make_unique<Grown>();
        kvpeer::Database db = kvpeer::Database::OpenOrCreateDemo(grown->path);
        db.ExecuteScript(GrowSql(documents));
        // A TRUNCATE checkpoint writes the write-ahead log into the main database file and empties
        // it, so benchmarks start with no pending log.
        db.ExecuteScript("PRAGMA wal_checkpoint(TRUNCATE);");
    }
    return grown->path;
}

TBenchServer::TBenchServer(const std::filesystem::path& database, bool socket) {
    if (socket) {
        server_ = std::make_unique<kv::TSocketServer>(kvpeer::PeerSocketOptions(database, 0));
        server_->Start();
        transport_ = kv::TSocketTransport::Connect("127.0.0.1", server_->Port());
        app_ = kv::Variant(transport_->Open(kvpeer::AppServerProgId));
    } else {
        app_ = kv::Variant(kvpeer::CreatePeerObject(kvpeer::AppServerProgId, database));
    }
    // Each argument is converted from code page 936 to wide text; Connect receives all six as one
    // array.
    const auto wide = [](const char* s) { return kv::Variant(kv::MultiByteToWideChar(936, s)); };
    kv::OleCall(app_, "Connect",
                {kv::VarArrayOf({wide("VORX52"), wide("CLERK"), wide("DEMO"), wide("DEMO"),
                                 wide("True"), wide("False")})});
}

TBenchServer::~TBenchServer() {
    // The peer object is released first, then the transport, and the server is stopped last.
    app_ = kv::Variant();
    transport_.reset();
    if (server_)
        server_->Stop();
}

std::int64_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    // In glibc's mallinfo2, this adds the bytes allocated from the heap arenas to the bytes held
    // in mmapped blocks.
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

std::int64_t ResidentBytes() {
    // Free heap memory goes back to the system first, so the figure leaves out freed memory the
    // allocator still holds. The second field of statm counts resident pages, which are turned
    // into bytes with the page size.
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
}

} // namespace kvbench
