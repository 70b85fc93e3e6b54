/*
 * Keeps the installed modal driver in a function-local static pointer and hands out the headless
 * driver, created once and never deleted, whenever none is installed. SetModalDriver swaps the
 * pointer and returns the previous one, which TModalDriverScope uses to restore it. The headless
 * message box answers with the default result, else the first button's result, else mrOk, and logs
 * each answer. Its modal turns and file dialogs return false at once.
 */
#include "platform/vcl/ModalDriver.h"

#include "platform/rtl/NumConv.h"
#include "platform/vcl/Forms.h"

namespace kv {

namespace {

TModalDriver*& CurrentDriver() {
    static TModalDriver* current = nullptr;
    return current;
}

} // namespace

TModalDriver::~TModalDriver() = default;

TMenuItem* TModalDriver::TrackPopupMenu(TPopupMenu&, int, int) {
    return nullptr;
}

TModalResult THeadlessModalDriver::MessageBox(const TMessageBoxRequest& Box) {
    TModalResult result = Box.DefaultResult;
    // A box with neither a default button nor any buttons still counts as confirmed, so it is
    // answered with mrOk.
    if (result == mrNone)
        result = Box.Buttons.empty() ? mrOk : Box.Buttons.front().ModalResult;
    log_.push_back(Box.Caption + ": " + Box.Text + " -> " + ModalResultName(result));
    return result;
}

bool THeadlessModalDriver::ModalTurn(TCustomForm&) {
    return false;
}

bool THeadlessModalDriver::ExecuteFileDialog(TOpenDialog&) {
    return false;
}

THeadlessModalDriver& HeadlessModalDriver() {
    static THeadlessModalDriver* driver =
        new THeadlessModalDriver(); // lives as long as the process
    return *driver;
}

TModalDriver& ModalDriver() {
    TModalDriver* current = CurrentDriver();
    return current ? *current : HeadlessModalDriver();
}

TModalDriver* SetModalDriver(TModalDriver* driver) {
    TModalDriver* previous = CurrentDriver();
    CurrentDriver() = driver;
    return previous;
}

AnsiString ModalResultName(TModalResult Result) {
    static const char* const names[] = {"mrNone",  "mrOk",      "mrCancel",  "mrAbort",
                                        "mrRetry", "mrIgnore",  "mrYes",     "mrNo",
                                        "mrAll",   "mrNoToAll", "mrYesToAll"};
    // Only 0..mrYesToAll index the name table; negative or custom results come back as their
    // number, e.g. 11 gives "11".
    if (Result >= 0 && Result <= mrYesToAll)
        return names[Result];
    return IntToStr(Result);
}

} // namespace kv
