#pragma once
// The settings of one host object: where its database is, what it answers for
// its version and product, and the code pages it speaks.
#include "platform/rtl/Types.h"

#include <filesystem>

namespace kvpeer {

struct HostOptions {
    // The peers' database, opened (and created with the demo data when missing)
    // on first use.
    std::filesystem::path databasePath;
    // DependencyVersion; the product opens only with 8000.
    int dependencyVersion = 8000;
    // ProductID, handed on unchanged by the product.
    int productId = 3;
    // The user-interface code page (936, 950 or 437): the language and the bytes
    // of GetMessage's texts.
    int uiCodePage = 936;
    // The code page of the database's texts as the clients see them: lookup
    // answers, settings and server functions speak it, and text parameters are
    // read in it.
    int databaseCodePage = 936;
    // Where the suite's program libraries (<PROGRAM>C.so) are; empty: the folder
    // of the host's own library.
    std::filesystem::path programFolder;

    // Defaults, then the environment: KRV_DATABASE (database file, else
    // <config folder>/krv/demo.db), KRV_HOST_VERSION (DependencyVersion) and
    // KRV_HOST_CODEPAGE (user-interface code page). A value that is not a number
    // is ignored.
    static HostOptions FromEnvironment();
    static std::filesystem::path DefaultDatabasePath();
};

// True for the user-interface code pages the host has texts for: 936, 950, 437.
bool IsHostCodePage(int codePage);

} // namespace kvpeer
