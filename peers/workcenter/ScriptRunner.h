#pragma once
// Runs a host script (HostScript.h) as the modal driver of the process: every
// turn of a modal form's loop runs the next command on that form, every message
// box takes the next prepared answer, the host's pick window the next
// prepared rows, its character window the next prepared characters and its
// date window the next prepared day. A prepared answer must be
// taken before the next check. The first failure (a check that does not hold, a command that cannot
// be done, a dialog or window nobody prepared an answer for) ends the run: the modal loops close
// their forms and the application terminates.
//
//     ScriptRunner runner(ParseScript(text), host, std::cerr);
//     kv::TModalDriverScope scope(runner);
//     runner.Prepare();               // answers for dialogs shown while the form opens
//     ... open the form, ShowModal (the commands run here), free the controller ...
//     runner.Finish();                // the checks after the form is gone
//     if (runner.Failed()) ... runner.FailedLine(), runner.Failure()
#include "peers/workcenter/HostScript.h"

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kv {
class TComponent;
class TCustomForm;
class TMenuItem;
} // namespace kv

namespace kvpeer {

// What a script reads from the host and hands to it.
class ScriptHost {
public:
    virtual ~ScriptHost();
    // The form's notification codes so far, in order.
    virtual const std::vector<int>& Notifications() const = 0;
    // The last catalogue message the program asked the host for, "E/000038";
    // '' when none.
    virtual std::string LastMessage() const = 0;
    // The next pick window chooses these rows (0-based); empty: it is cancelled.
    virtual void QueuePick(const std::vector<int>& rows) = 0;
    // How many pick windows were opened so far.
    virtual int PickWindowsOpened() const = 0;
    // The next character window chooses these characters (program code page);
    // none: it is cancelled.
    virtual void QueueCharacters(const std::optional<kv::AnsiString>& chosen) = 0;
    // How many character windows were opened so far.
    virtual int CharacterWindowsOpened() const = 0;
    // The next date window chooses this day ("yyyymmdd"); none: it is cancelled.
    virtual void QueueDate(const std::optional<kv::AnsiString>& day) = 0;
    // How many date windows were opened so far.
    virtual int DateWindowsOpened() const = 0;
    // Runs one statement (UTF-8) on a connection of its own to the peers'
    // database, committed at once, as another workstation would; raises with
    // SQLite's message when it fails.
    virtual void ExecuteSql(const std::string& statement) = 0;
};

class ScriptRunner : public kv::TModalDriver {
public:
    // Dialogs and the commands run are written to `log`.
    ScriptRunner(std::vector<ScriptCommand> commands, ScriptHost& host, std::ostream& log);

    // Runs the leading commands that prepare answers (answer, pick, characters, date), so that
    // dialogs shown while the form opens find them.
    void Prepare();
    // Runs the commands left after the form is gone: checks of messages and
    // notifications; a command that needs a form fails. Then a prepared answer
    // that no dialog took fails (as it does at every check).
    void Finish();
    // A host window that no command prepared an answer for.
    void Unexpected(const std::string& what);

    bool Failed() const { return failed_; }
    // The line of the failing command, or of the command run last before a
    // dialog nobody expected; 0 when no command had run.
    int FailedLine() const { return failedLine_; }
    // Why (UTF-8).
    const std::string& Failure() const { return failure_; }

    kv::TModalResult MessageBox(const kv::TMessageBoxRequest& Box) override;
    bool ModalTurn(kv::TCustomForm& Form) override;
    bool ExecuteFileDialog(kv::TOpenDialog& Dialog) override;
    kv::TMenuItem* TrackPopupMenu(kv::TPopupMenu& Menu, int X, int Y) override;

private:
    struct PreparedAnswer {
        kv::TModalResult result;
        std::string textPart; // UTF-8
        int line;
    };

    void Run(const ScriptCommand& c, kv::TCustomForm* form);
    void RunOnForm(const ScriptCommand& c, kv::TCustomForm& form);
    void Focus(const ScriptCommand& c, kv::TCustomForm& form);
    void FocusGridField(const ScriptCommand& c, kv::TCustomForm& form);
    void Type(const ScriptCommand& c);
    void Click(const ScriptCommand& c, kv::TCustomForm& form);
    void ClickMenuItem(const ScriptCommand& c, kv::TMenuItem& item);
    void CheckProperty(const ScriptCommand& c, kv::TCustomForm& form);
    void CheckMessage(const ScriptCommand& c);
    void CheckNotifications(const ScriptCommand& c);
    kv::TComponent& Find(const ScriptCommand& c, kv::TCustomForm& form);
    void Fail(int line, const std::string& message);
    // Fails (false) when a prepared answer or pick is still waiting for its window.
    bool RequirePreparedUsed();

    std::vector<ScriptCommand> commands_;
    std::size_t next_ = 0;
    ScriptHost& host_;
    std::ostream& log_;
    std::deque<PreparedAnswer> answers_;
    std::vector<int> pickLines_;
    std::vector<int> characterLines_;
    std::vector<int> dateLines_;
    // The line of the command running now (0 outside any).
    int line_ = 0;
    bool failed_ = false;
    int failedLine_ = 0;
    std::string failure_;
};

// "0x140".
std::string NotificationText(int code);
// What the user sees of a message box, on one line (UTF-8): "[Caption] Text",
// the caption in the title's code page and the text in that of the box's font.
std::string DescribeBox(const kv::TMessageBoxRequest& box);
// The progress line of a box and the button that closed it, with the captions
// of its buttons in tab order, each in the code page of its font:
// "dialog [Caption] Text -> mrOk (OK | Cancel)".
std::string DescribeAnswer(const kv::TMessageBoxRequest& box, kv::TModalResult result);

} // namespace kvpeer
