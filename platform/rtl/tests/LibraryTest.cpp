/*
 * Tests TLibrary and the free LoadLibrary, GetProcAddress and FreeLibrary functions against a
 * module in the test binary folder that exports KvTestAnswer returning 42. Only absolute paths are
 * loaded. Every failure leaves text in LastLibraryError, and TLibrary throws EOSError instead of
 * holding nothing. The module stays loaded while any handle to it is held, and a moved TLibrary
 * leaves its source holding nothing.
 */
#include "platform/rtl/Library.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/Exceptions.h"
#include "testing/TestPaths.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kv;

namespace {

AnsiString TestModule() {
    return (kvtest::BinDir() / "kvtestmodule.so").string();
}

TEST(Library, LoadsByAbsolutePathAndFindsExports) {
    TLibrary lib(TestModule());
    ASSERT_TRUE(lib.Loaded());
    EXPECT_EQ(lib.FileName(), TestModule());
    auto answer = lib.Proc<int()>("KvTestAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // ModulePath maps an address inside the module back to its file in normalized form.
    EXPECT_EQ(ModulePath(reinterpret_cast<const void*>(answer)),
              std::filesystem::path(TestModule()).lexically_normal().string());

    EXPECT_EQ(lib.GetProcAddress("NoSuchExport"), nullptr);
    // A failed lookup leaves the export's name in the error text.
    EXPECT_NE(LastLibraryError().find("NoSuchExport"), AnsiString::npos);
}

TEST(Library, RelativeNamesAreNeverSearched) {
    // Run from the module's folder, so that a relative name would load if it were tried.
    const auto home = std::filesystem::current_path();
    // Back restores the working folder on every way out of this scope.
    std::filesystem::current_path(kvtest::BinDir());
    struct Back {
        std::filesystem::path to;
        ~Back() { std::filesystem::current_path(to); }
    } back{home};
    // Bare, parent-relative, dot-relative and empty names are all refused, and TLibrary's message
    // says the path is not absolute.
    for (const char* name :
         {"kvtestmodule.so", "../bin/kvtestmodule.so", "./kvtestmodule.so", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(LoadLibrary(name), nullptr);
        EXPECT_FALSE(LastLibraryError().empty());
        try {
            TLibrary lib(name);
            ADD_FAILURE() << "loaded";
        } catch (const EOSError& e) {
            EXPECT_NE(e.Message().find("not absolute"), AnsiString::npos) << e.Message();
        }
    }
}

TEST(Library, LoadFailuresCarryTheLoaderText) {
    kvtest::ScratchDir dir("kvlib");
    const AnsiString missing = (dir / "missing.so").string();
    EXPECT_EQ(LoadLibrary(missing), nullptr);
    EXPECT_NE(LastLibraryError().find("missing.so"), AnsiString::npos);
    EXPECT_THROW(TLibrary{missing}, EOSError);

    // A file that is not a module.
    const AnsiString text = (dir / "text.so").string();
    std::FILE* f = std::fopen(text.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("not a module", f);
    std::fclose(f);
    EXPECT_EQ(LoadLibrary(text), nullptr);
    EXPECT_FALSE(LastLibraryError().empty());

    EXPECT_FALSE(FreeLibrary(nullptr));
    EXPECT_EQ(GetProcAddress(nullptr, "KvTestAnswer"), nullptr);
}

TEST(Library, ModuleStaysWhileAnyHandleHoldsIt) {
    HMODULE first = LoadLibrary(TestModule());
    ASSERT_NE(first, nullptr);
    TLibrary second(TestModule());
    // Loading the module again by the same path gives the same handle.
    EXPECT_EQ(second.Handle(), first);
    auto answer = reinterpret_cast<int (*)()>(GetProcAddress(first, "KvTestAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(FreeLibrary(first));
    // Still loaded through the second handle.
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(second.Proc<int()>("KvTestAnswer")(), 42);

    TLibrary moved = std::move(second);
    // The moved-from object reports nothing loaded, and only moved holds the handle.
    EXPECT_FALSE(second.Loaded());
    EXPECT_TRUE(moved.Loaded());
    moved.Free();
    EXPECT_FALSE(moved.Loaded());
    // After Free, lookups through the object return null.
    EXPECT_EQ(moved.GetProcAddress("KvTestAnswer"), nullptr);
}

} // namespace
