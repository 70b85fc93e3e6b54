#pragma once
// The Qt widgetset as a module loaded at run time. A host that shows windows
// only sometimes does not link libkvqt.so: it loads the module by path when
// windows are wanted and calls its one C-linkage entry point, so a headless
// process never maps Qt. This header includes no Qt header and needs nothing
// of the module to compile or link against.
//
//     if (kv::qt::WantQtWidgetset(argc, argv)) {
//         HMODULE qt = kv::LoadLibrary(folder + "/" + kv::qt::QtModuleName);
//         auto open = reinterpret_cast<kv::qt::TOpenQtScreen*>(
//             kv::GetProcAddress(qt, kv::qt::OpenQtScreenName));
//         std::unique_ptr<kv::qt::TQtScreen> screen(open(&argc, argv, 0));
//         ... create and show the main form ...
//         screen->Run();
//     }
#include "platform/rtl/Types.h"

#include <cstdlib>
#include <cstring>

namespace kv {
class TCustomForm;
}

namespace kv::qt {

// The file name of the module, beside the host's executable.
inline constexpr const char* QtModuleName = "libkvqt.so";
// The name the entry point is exported under.
inline constexpr const char* OpenQtScreenName = "KvOpenQtScreen";

// The Qt widgetset switched on (a TQtSession of QtWidgetset.h). Destroying it
// ends the session; the module must stay loaded until then.
class TQtScreen {
public:
    TQtScreen() = default;
    TQtScreen(const TQtScreen&) = delete;
    TQtScreen& operator=(const TQtScreen&) = delete;
    virtual ~TQtScreen() = default;

    // The message loop, as TQtSession::Run.
    virtual void Run() = 0;
    // A PNG picture of the form, as SaveScreenshot.
    virtual void SaveScreenshot(const AnsiString& FileName, TCustomForm* Form) = 0;
};

// The entry point: UseQtWidgetset(*argc, argv), then kv::SetUiCodePage(CodePage)
// (DisplayCodePage.h) unless it is 0. The caller owns the result; *argc must outlive it. Raises
// what they raise (EInvalidOperation, EConvertError).
using TOpenQtScreen = TQtScreen*(int* argc, char** argv, int CodePage);

// Whether windows can be shown: QT_QPA_PLATFORM is set, or a display
// (DISPLAY or WAYLAND_DISPLAY) is there.
inline bool DisplayAvailable() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// Whether the host should switch to Qt: a display is available and no
// argument is "--headless".
inline bool WantQtWidgetset(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "--headless") == 0)
            return false;
    return DisplayAvailable();
}

} // namespace kv::qt

extern "C" kv::qt::TQtScreen* KvOpenQtScreen(int* argc, char** argv, int CodePage);
