// kv-start-floor: the least a headless start of the host can cost. Linked with the
// libraries the host is linked with, it loads the modules named on its command
// line (those the host loads, found by a run of the host) and reads the database's
// schema once, then ends.
//   kv-start-floor DATABASE [MODULE...]
#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdio>

namespace {

// Preparing any statement parses the whole schema; this one reads nothing else.
bool ReadSchemaOnce(const char* path) {
    sqlite3* db = nullptr;
    bool read = sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_stmt* statement = nullptr;
    read = read && sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master LIMIT 0", -1, &statement,
                                      nullptr) == SQLITE_OK;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return read;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: kv-start-floor DATABASE [MODULE...]\n", stderr);
        return 2;
    }
    for (int i = 2; i < argc; ++i)
        if (!::dlopen(argv[i], RTLD_NOW | RTLD_LOCAL)) {
            std::fprintf(stderr, "%s\n", ::dlerror());
            return 1;
        }
    return ReadSchemaOnce(argv[1]) ? 0 : 1;
}
