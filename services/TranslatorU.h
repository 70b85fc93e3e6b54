#pragma once
// The GB/BIG5 translator: binds the language library Zerorizeva.so beside the program
// module and hands it whole texts. The library converts phrase by phrase, so a character
// with several Traditional forms takes the one its word needs.
#include "platform/rtl/Library.h"
#include "platform/rtl/Types.h"

namespace vorx {

// The library's two C entry points, GBtoBIG5 and BIG5toGB: the source bytes in, the
// converted bytes out in Result. Both sides share one platform and one C++ runtime; a
// failure is raised as a platform exception.
using TTranslateProc = void(const kv::AnsiString& Source, kv::AnsiString& Result);

inline constexpr const char* TranslatorLibraryName = "Zerorizeva.so";

class TTranslator {
public:
    // Loads the library from the folder of the program module (never through the library
    // search) and binds its entry points; raises "Load Library %s Error!" when it cannot be
    // loaded and "Get Library Procedure Address Error!" when an entry point is missing.
    // The library opens its conversions on the first call, which is made here: a library
    // that cannot convert fails the creation too.
    TTranslator();
    // The same with the library at an absolute path.
    explicit TTranslator(const kv::AnsiString& LibraryFile);

    // The converted text; the text unchanged when the entry point is not bound.
    kv::AnsiString BIG5ToGB(const kv::AnsiString& S) const;
    kv::AnsiString GBToBIG5(const kv::AnsiString& S) const;

    // Where TTranslator() looks for the library.
    static kv::AnsiString DefaultLibraryFile();

private:
    kv::TLibrary library_;
    TTranslateProc* gbToBig5_ = nullptr;
    TTranslateProc* big5ToGb_ = nullptr;
};

} // namespace vorx
