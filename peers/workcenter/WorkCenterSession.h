#pragma once
// One run of the host workbench: it loads the program library, takes a
// controller from its GetController, hands over the host object and its
// notification callback, opens the form for the login, sets the mode and
// rights, shows the form (modally, or with SetVisible) and reports the result.
//
// The controller's contract (framework/DLLBaseCtrller.h) is the only part of the
// program the host knows: its fields and virtual operations. The library is
// loaded at run time; the host does not link it.
#include "peers/db/Database.h"
#include "peers/host/WindowScript.h"
#include "peers/workcenter/ScriptRunner.h"
#include "peers/workcenter/WorkCenterOptions.h"
#include "platform/classes/Object.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kv {
class TCustomForm;
}

namespace kvpeer {

class HostManager;

// Real windows, when the host shows them (the Qt widgetset, whose modal driver
// is in place); without one the session runs headless.
class WorkCenterScreen {
public:
    virtual ~WorkCenterScreen();
    // The application's loop while a form is visible.
    virtual void Run() = 0;
    // Saves a picture of the form (PNG).
    virtual void Screenshot(const std::filesystem::path& file, kv::TCustomForm& form) = 0;
};

// Exit codes of nimbar-workcenter.
enum WorkCenterExit : int {
    exitOk = 0,
    exitScriptFailed = 1, // a check failed, a command could not be done, a dialog was unexpected
    exitCannotStart = 2,  // bad options or script, a database that cannot serve, no
                          // library, unknown user or company, a screenshot without windows
    exitNotOpened = 3,    // the form did not open (Open raised or returned -1), or an
                          // error reached the host
};

class WorkCenterSession : public kv::TObject, public ScriptHost {
public:
    // Notifications, dialogs, the script's progress and the result are written to
    // `log`; why the run failed to `err`. With a screen the form is shown in
    // windows; without one it runs headless (and --screenshot is refused).
    WorkCenterSession(WorkCenterOptions options, std::ostream& log, std::ostream& err,
                      WorkCenterScreen* screen = nullptr);
    ~WorkCenterSession() override;

    // The whole run; the exit code.
    int Run();

    // ScriptHost
    const std::vector<int>& Notifications() const override { return notifications_; }
    std::string LastMessage() const override;
    void QueuePick(const std::vector<int>& rows) override;
    int PickWindowsOpened() const override;
    void QueueCharacters(const std::optional<kv::AnsiString>& chosen) override;
    int CharacterWindowsOpened() const override;
    void QueueDate(const std::optional<kv::AnsiString>& day) override;
    int DateWindowsOpened() const override;
    void ExecuteSql(const std::string& statement) override;

    // The controller's callback.
    void Notify(int Code, kv::TObject* Sender);

private:
    class RecordingHost;
    struct Started;

    void ApplyEnvironment() const;
    std::vector<ScriptCommand> ReadScript() const;
    // Refuses a database that cannot serve; creates the demo database when missing.
    // The connection the check read the file with, when the host can read on it.
    std::optional<Database> PrepareDatabase(const std::filesystem::path& file) const;
    void RequireUser(const std::string& user) const;
    kv::AnsiString DatabaseNameOf(const std::string& company) const;
    std::filesystem::path LibraryPath() const;
    // Reads the script, creates the host object and loads the library;
    // raises when the run cannot start.
    void Start(Started& s);
    // GetController, the host's fields, Open; false when the form did not open.
    bool Open(Started& s);
    void Show(Started& s);
    void ShowModeless(Started& s);
    // The controller's form, once it is open.
    kv::TCustomForm* Form(Started& s) const;
    // How many windows of this kind were opened so far.
    int WindowsOpened(HostWindow window) const;
    void TakeScreenshot(kv::TCustomForm& form);
    // Closes the form, reports the result and frees the controller.
    void End(Started& s);

    WorkCenterOptions options_;
    std::ostream& log_;
    std::ostream& err_;
    WorkCenterScreen* screen_;
    std::shared_ptr<HostManager> manager_;
    std::shared_ptr<RecordingHost> host_;
    std::vector<int> notifications_;
    // The peers' database the run serves from.
    std::filesystem::path databasePath_;
};

} // namespace kvpeer
