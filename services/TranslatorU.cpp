/*
 * Loads the conversion library, binds its two entry points by name, and forwards each text to the
 * bound entry point, which fills the result. Construction fails when the library or either entry
 * point is missing, and it ends with one empty-text conversion each way.
 */
#include "services/TranslatorU.h"

#include "platform/rtl/Environment.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Paths.h"
#include "platform/rtl/SysUtils.h"

using namespace kv;

namespace vorx {

namespace {

// Only its address is used, to point ModulePath at this module.
void ModuleAnchor() {}

TLibrary LoadTranslatorLibrary(const AnsiString& file) {
    try {
        return TLibrary(file);
    } catch (const EOSError&) {
        // The OS error is replaced by a message that names the file.
        throw Exception(Format("Load Library %s Error!", {file}));
    }
}

AnsiString Translate(TTranslateProc* proc, const AnsiString& S) {
    if (!proc)
        return S;
    AnsiString result;
    proc(S, result);
    return result;
}

} // namespace

TTranslator::TTranslator() : TTranslator(DefaultLibraryFile()) {}

TTranslator::TTranslator(const AnsiString& LibraryFile)
    : library_(LoadTranslatorLibrary(LibraryFile)) {
    gbToBig5_ = library_.Proc<TTranslateProc>("GBtoBIG5");
    big5ToGb_ = library_.Proc<TTranslateProc>("BIG5toGB");
    if (!gbToBig5_ || !big5ToGb_)
        throw Exception("Get Library Procedure Address Error!");
    GBToBIG5({});
    BIG5ToGB({});
}

AnsiString TTranslator::BIG5ToGB(const AnsiString& S) const {
    return Translate(big5ToGb_, S);
}

AnsiString TTranslator::GBToBIG5(const AnsiString& S) const {
    return Translate(gbToBig5_, S);
}

AnsiString TTranslator::DefaultLibraryFile() {
    return ExtractFilePath(ModulePath(reinterpret_cast<const void*>(&ModuleAnchor))) +
           TranslatorLibraryName;
}

} // namespace vorx
