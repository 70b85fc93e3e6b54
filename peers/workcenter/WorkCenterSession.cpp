#include "peers/workcenter/WorkCenterSession.h"

#include "framework/DLLBaseCtrller.h"
#include "framework/DLLFunc.h"
#include "peers/db/Database.h"
#include "peers/host/HostManager.h"
#include "peers/host/HostWindowForms.h"
#include "peers/workcenter/ComboLookups.h"
#include "peers/workcenter/HostDatabase.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Environment.h"
#include "platform/rtl/Library.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/DisplayCodePage.h"
#include "platform/vcl/Forms.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

namespace kvpeer {

using namespace kv;

// The host object as the program sees it: the host manager, with the catalogue
// messages the program asks for noted on the way. It does not keep the manager
// alive: the manager's window script records the arguments of the pick window,
// which hold this object.
class WorkCenterSession::RecordingHost : public IDispatch {
public:
    explicit RecordingHost(std::weak_ptr<HostManager> manager) : manager_(std::move(manager)) {}

    Variant Invoke(const AnsiString& name, DispatchKind kind, std::span<Variant> args) override {
        const std::shared_ptr<HostManager> manager = manager_.lock();
        if (!manager)
            throw EOleError("The host workbench has ended");
        if (kind == DispatchKind::Method && SameText(name, "GetMessage") && args.size() >= 2)
            lastMessage_ = VarToStr(args[0]) + "/" + VarToStr(args[1]);
        return manager->Invoke(name, kind, args);
    }
    const AnsiString& LastMessage() const { return lastMessage_; }

private:
    std::weak_ptr<HostManager> manager_;
    AnsiString lastMessage_;
};

// What a started run holds: the library (loaded for the whole run), the
// controller and the modal driver in use.
struct WorkCenterSession::Started {
    std::vector<ScriptCommand> script;
    AnsiString databaseName;
    // SetMode's Extra: the --param names and values as a two-row array, else Empty.
    Variant extra;
    // SetParam's [0, locate text] for --locate, else Empty.
    Variant locate;
    // Loaded for the whole run; the controller goes first.
    TLibrary library;
    TGetControllerProc* getController = nullptr;
    Owned<vorx::TDLLBaseController> controller;
    bool opened = false;
    bool errorReachedHost = false;
};

namespace {

// A host window as a script's failure names it: "pick window PURMA 01".
std::string WindowName(const WindowRequest& r) {
    switch (r.window) {
    case HostWindow::Pick:
        return "pick window " + AnsiToUtf8(r.table) + " " + AnsiToUtf8(r.number);
    case HostWindow::InputDay:
        return "date window";
    case HostWindow::Phrase:
        return "phrase window";
    case HostWindow::Characters:
        return "character window";
    case HostWindow::Calculator:
        return "calculator";
    }
    return "host window";
}

// Without a script and a screen: message boxes take their default button, modal
// forms close at once; every box is written to the log.
class HeadlessHostDriver : public THeadlessModalDriver {
public:
    explicit HeadlessHostDriver(std::ostream& log) : log_(log) {}
    TModalResult MessageBox(const TMessageBoxRequest& Box) override {
        const TModalResult result = THeadlessModalDriver::MessageBox(Box);
        log_ << DescribeAnswer(Box, result) << std::endl;
        return result;
    }

private:
    std::ostream& log_;
};

// On screen with --screenshot: the first turn of the program form's modal loop
// saves its picture and closes it; with a script, the commands run first, one a
// turn as headless, the screen's events handled between two, and the picture is
// taken at the turn after the last, of the form whose loop runs then. Until the
// picture the script answers message boxes (or the screen does, without one);
// after it a box the closing asks (to save a new or changed document) is answered
// No, else with its default, as nobody is there to answer it.
class ScreenshotDriver : public TModalDriver {
public:
    ScreenshotDriver(TModalDriver& screen, ScriptRunner* script,
                     std::function<void(TCustomForm&)> take)
        : screen_(screen), script_(script), take_(std::move(take)) {}
    TModalResult MessageBox(const TMessageBoxRequest& Box) override {
        if (!taken_)
            return Before().MessageBox(Box);
        for (const TMessageBoxButton& b : Box.Buttons)
            if (b.ModalResult == mrNo)
                return mrNo;
        return Box.DefaultResult != mrNone ? Box.DefaultResult : screen_.MessageBox(Box);
    }
    bool ModalTurn(TCustomForm& Form) override {
        if (taken_)
            // A scripted run has nobody to wait for: every loop left ends.
            return script_ ? false : screen_.ModalTurn(Form);
        if (script_) {
            if (!screen_.ModalTurn(Form))
                return false;
            if (script_->ModalTurn(Form))
                return true;
            if (script_->Failed())
                return false;
        }
        taken_ = true;
        take_(Form);
        Form.Close();
        return true;
    }
    bool ExecuteFileDialog(TOpenDialog& Dialog) override {
        return Before().ExecuteFileDialog(Dialog);
    }
    TMenuItem* TrackPopupMenu(TPopupMenu& Menu, int X, int Y) override {
        return Before().TrackPopupMenu(Menu, X, Y);
    }

private:
    // Who answers dialogs: the script while it runs, else the screen.
    TModalDriver& Before() const {
        return script_ && !taken_ ? static_cast<TModalDriver&>(*script_) : screen_;
    }

    TModalDriver& screen_;
    ScriptRunner* script_;
    std::function<void(TCustomForm&)> take_;
    bool taken_ = false;
};

const char* NotificationName(int code) {
    switch (code) {
    case vorx::ncFormCreated:
        return "form created";
    case vorx::ncFormShown:
        return "form shown";
    case vorx::ncFormHidden:
        return "form hidden";
    case vorx::ncFormDestroyed:
        return "form destroyed";
    case vorx::ncFormClosed:
        return "form closed";
    default:
        return "?";
    }
}

// The application's title: what message boxes without a caption of their own show.
constexpr const char* WorkCenterTitle = "NimbarWorkCenter";

// Gives the application a title for its lifetime and restores the one it had.
class [[nodiscard]] ApplicationTitleScope {
public:
    explicit ApplicationTitleScope(const AnsiString& title) : saved_(Application->Title()) {
        Application->SetTitle(title);
    }
    ~ApplicationTitleScope() { Application->SetTitle(saved_); }
    ApplicationTitleScope(const ApplicationTitleScope&) = delete;
    ApplicationTitleScope& operator=(const ApplicationTitleScope&) = delete;

private:
    AnsiString saved_;
};

void SetEnv(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
}

// The program's texts from the command line (UTF-8).
AnsiString FromCommandLine(const std::string& text) {
    return Utf8ToAnsi(text);
}

// Row 0 the names, row 1 the values, a column per pair; Empty when there are none.
Variant ParamArray(const std::vector<std::pair<std::string, std::string>>& params) {
    if (params.empty())
        return Variant();
    const int last = static_cast<int>(params.size()) - 1;
    Variant array = VarArrayCreate({0, 1, 0, last}, varVariant);
    for (int j = 0; j <= last; ++j) {
        const auto& [name, value] = params[static_cast<std::size_t>(j)];
        VarArrayPut(array, Variant(FromCommandLine(name)), 0, j);
        VarArrayPut(array, Variant(FromCommandLine(value)), 1, j);
    }
    return array;
}

// A clock on `day` whose time of day runs on from the wall clock's at the start.
ClockSource FixedDayClock(TDateTime day) {
    const TDateTime startTime = TimeOf(Now());
    const auto start = std::chrono::steady_clock::now();
    return [day, startTime, start] {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return day + TimeOf(startTime + elapsed.count() / SecsPerDay);
    };
}

} // namespace

WorkCenterScreen::~WorkCenterScreen() = default;

WorkCenterSession::WorkCenterSession(WorkCenterOptions options, std::ostream& log,
                                     std::ostream& err, WorkCenterScreen* screen)
    : options_(std::move(options)), log_(log), err_(err), screen_(screen) {}

WorkCenterSession::~WorkCenterSession() = default;

std::string WorkCenterSession::LastMessage() const {
    return host_ ? std::string(host_->LastMessage()) : std::string();
}

void WorkCenterSession::QueuePick(const std::vector<int>& rows) {
    manager_->Context().Windows().Queue(HostWindow::Pick, rows.empty() ? WindowAnswer::Cancel()
                                                                       : WindowAnswer::Rows(rows));
}

int WorkCenterSession::WindowsOpened(HostWindow window) const {
    int n = 0;
    for (const WindowRequest& r : manager_->Context().Windows().Requests())
        n += r.window == window ? 1 : 0;
    return n;
}

int WorkCenterSession::PickWindowsOpened() const {
    return WindowsOpened(HostWindow::Pick);
}

void WorkCenterSession::QueueCharacters(const std::optional<AnsiString>& chosen) {
    manager_->Context().Windows().Queue(HostWindow::Characters, chosen ? CharactersChosen(*chosen)
                                                                       : WindowAnswer::Cancel());
}

int WorkCenterSession::CharacterWindowsOpened() const {
    return WindowsOpened(HostWindow::Characters);
}

void WorkCenterSession::QueueDate(const std::optional<AnsiString>& day) {
    manager_->Context().Windows().Queue(
        HostWindow::InputDay, day ? WindowAnswer::Value(Variant(*day)) : WindowAnswer::Cancel());
}

int WorkCenterSession::DateWindowsOpened() const {
    return WindowsOpened(HostWindow::InputDay);
}

void WorkCenterSession::ExecuteSql(const std::string& statement) {
    Database other(databasePath_, OpenMode::ReadWrite);
    other.Prepare(statement).Run();
}

void WorkCenterSession::Notify(int Code, TObject*) {
    notifications_.push_back(Code);
    log_ << "notify " << NotificationText(Code) << " " << NotificationName(Code) << std::endl;
}

void WorkCenterSession::ApplyEnvironment() const {
    // The peers created later by ProgID (the application server) read them too.
    if (!options_.database.empty()) {
        const std::string db = std::filesystem::absolute(options_.database).string();
        SetEnv("KRV_DATABASE", db);
    }
    if (options_.codePage != 0) {
        SetEnv("KRV_HOST_CODEPAGE", std::to_string(options_.codePage));
        // Texts on screen in no Chinese font are in this code page, headless too.
        SetUiCodePage(options_.codePage);
    }
}

std::vector<ScriptCommand> WorkCenterSession::ReadScript() const {
    if (options_.script.empty())
        return {};
    const std::string name = options_.script.string();
    std::error_code ec;
    if (std::filesystem::is_directory(options_.script, ec))
        throw EInOutError("the script " + name + " is a folder, not a file");
    std::ifstream in(options_.script, std::ios::binary);
    if (!in)
        throw EInOutError("cannot read the script " + name + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw EInOutError("cannot read the script " + name);
    return ParseScript(text.str());
}

std::optional<Database>
WorkCenterSession::PrepareDatabase(const std::filesystem::path& file) const {
    const HostDatabaseKind kind =
        options_.demoDatabase ? HostDatabaseKind::Demo : HostDatabaseKind::Given;
    PreparedHostDatabase prepared = PrepareHostDatabase(file, kind);
    if (prepared.state == HostDatabaseState::Created)
        log_ << "demo database " << file.string() << " created with the demo data" << std::endl;
    return std::move(prepared.readOnly);
}

void WorkCenterSession::RequireUser(const std::string& user) const {
    Statement q =
        manager_->Context().ReadOnlyData().Prepare("SELECT 1 FROM KRVMA WHERE MA001 = ?1");
    q.Bind(1, user);
    if (!q.Step())
        throw EDatabaseError("unknown user " + user);
}

AnsiString WorkCenterSession::DatabaseNameOf(const std::string& company) const {
    Statement q =
        manager_->Context().ReadOnlyData().Prepare("SELECT MB004 FROM KRVMB WHERE MB001 = ?1");
    q.Bind(1, company);
    if (!q.Step())
        throw EDatabaseError("unknown company " + company);
    return Utf8ToAnsi(q.Text(0));
}

std::filesystem::path WorkCenterSession::LibraryPath() const {
    if (!options_.library.empty())
        return std::filesystem::absolute(options_.library);
    return std::filesystem::path(ExecutablePath()).parent_path() / "VORX52C.so";
}

void WorkCenterSession::Start(Started& s) {
    if (!options_.screenshot.empty() && !screen_)
        throw EInvalidOperation("--screenshot needs windows: a display or QT_QPA_PLATFORM, "
                                "without --headless");
    ApplyEnvironment();
    s.script = ReadScript();
    const HostOptions hostOptions = HostOptions::FromEnvironment();
    std::optional<Database> checked = PrepareDatabase(hostOptions.databasePath);
    databasePath_ = hostOptions.databasePath;
    manager_ = std::make_shared<HostManager>(hostOptions);
    if (checked)
        manager_->Context().UseReadOnlyData(std::move(*checked));
    host_ = std::make_shared<RecordingHost>(manager_);
    RequireUser(options_.user);
    s.databaseName = DatabaseNameOf(options_.company);
    s.extra = ParamArray(options_.params);
    if (options_.locate)
        s.locate = VarArrayOf({Variant(0), Variant(FromCommandLine(*options_.locate))});
    const std::filesystem::path library = LibraryPath();
    log_ << "library " << library.string() << std::endl;
    s.library = TLibrary(library.string());
    s.getController = s.library.Proc<TGetControllerProc>(GetControllerName);
    if (!s.getController)
        throw EOSError(library.string() + " exports no " + GetControllerName, 0);
}

bool WorkCenterSession::Open(Started& s) {
    try {
        s.controller.reset(s.getController());
        s.controller->HostObject = Variant(DispatchPtr(host_));
        s.controller->OnNotify = vorx::TNotifyCodeEvent(this, &WorkCenterSession::Notify);
        const Variant params =
            VarArrayOf({FromCommandLine(options_.user), FromCommandLine(options_.company),
                        s.databaseName, static_cast<int>(Application->Handle()), AnsiString()});
        const int result = s.controller->Open(params);
        if (result == 0)
            return true;
        err_ << "Open returned " << result << std::endl;
    } catch (const Exception& e) {
        err_ << "Open failed: " << AnsiToUtf8(e.Message()) << std::endl;
    }
    return false;
}

void WorkCenterSession::Show(Started& s) {
    try {
        if (!VarIsEmpty(s.locate)) {
            const int result = s.controller->SetParam(s.locate);
            if (result != 0) {
                err_ << "SetParam returned " << result << std::endl;
                s.errorReachedHost = true;
                return;
            }
        }
        // On screen the lookup combos' own window is the host's pick window.
        if (screen_)
            if (TCustomForm* form = Form(s))
                RouteComboLookups(*form, host_);
        s.controller->SetMode(options_.mode, options_.rights, s.extra);
        if (options_.modeless) {
            ShowModeless(s);
        } else {
            Variant result;
            s.controller->ShowModal(result);
        }
    } catch (const Exception& e) {
        err_ << "error: " << AnsiToUtf8(e.Message()) << std::endl;
        s.errorReachedHost = true;
    }
}

void WorkCenterSession::TakeScreenshot(TCustomForm& form) {
    screen_->Screenshot(options_.screenshot, form);
    log_ << "screenshot " << options_.screenshot.string() << std::endl;
}

TCustomForm* WorkCenterSession::Form(Started& s) const {
    return dynamic_cast<TCustomForm*>(FindControl(s.controller->GetHandle()));
}

void WorkCenterSession::ShowModeless(Started& s) {
    vorx::TDLLBaseController& c = *s.controller;
    c.SetVisible(true);
    if (screen_ && options_.script.empty()) {
        if (options_.screenshot.empty()) {
            screen_->Run();
        } else if (TCustomForm* form = Form(s)) {
            TakeScreenshot(*form);
        }
        return;
    }
    // The application's loop while the form is up; each turn the driver acts on
    // the active form, as it does in a modal loop.
    while (!c.IsEmpty() && c.GetVisible()) {
        Application->ProcessMessages();
        TCustomForm* form = Screen->ActiveCustomForm();
        if (Application->Terminated() || !form || !ModalDriver().ModalTurn(*form))
            break;
    }
}

void WorkCenterSession::End(Started& s) {
    if (!s.controller)
        return;
    try {
        s.controller->CloseForm(0);
        Application->ProcessMessages();
        log_ << "ResultCode " << s.controller->ResultCode << std::endl;
        log_ << "ResultValue " << AnsiToUtf8(VarToDebugString(s.controller->ResultValue))
             << std::endl;
        s.controller.reset();
    } catch (const Exception& e) {
        err_ << "error: " << AnsiToUtf8(e.Message()) << std::endl;
        s.errorReachedHost = true;
    }
}

int WorkCenterSession::Run() {
    const ApplicationTitleScope title(WorkCenterTitle);
    std::optional<ClockOverride> clock;
    if (options_.today)
        clock.emplace(FixedDayClock(*options_.today));
    Started s;
    try {
        Start(s);
    } catch (const EScriptError& e) {
        err_ << "script " << options_.script.string() << ":" << e.Line() << ": " << e.Message()
             << std::endl;
        return exitCannotStart;
    } catch (const Exception& e) {
        // What keeps the run from starting names files and logins of the command
        // line: UTF-8, as the terminal shows it.
        err_ << "nimbar-workcenter: " << e.Message() << std::endl;
        return exitCannotStart;
    }

    std::optional<ScriptRunner> runner;
    std::optional<HeadlessHostDriver> headless;
    std::optional<ScreenshotDriver> screenshot;
    TModalDriver* driver = nullptr;
    if (!options_.script.empty())
        runner.emplace(std::move(s.script), *this, log_);
    if (screen_) {
        driver = &ModalDriver();
        if (!options_.screenshot.empty())
            driver = &screenshot.emplace(*driver, runner ? &*runner : nullptr,
                                         [this](TCustomForm& form) { TakeScreenshot(form); });
    } else if (!runner) {
        driver = &headless.emplace(log_);
    } else {
        driver = &*runner;
    }
    if (runner) {
        // The script answers the host's windows, on screen too.
        manager_->Context().Windows().SetHandler([&runner](const WindowRequest& r) {
            runner->Unexpected(WindowName(r));
            return WindowAnswer::Cancel();
        });
    } else if (screen_) {
        // The host's windows show on the screen, as the program's forms do.
        manager_->Context().Windows().SetHandler([this](const WindowRequest& r) {
            return ShowHostWindow(r, manager_->Context().UiCodePage());
        });
    }
    const TModalDriverScope driverScope(*driver);

    if (runner)
        runner->Prepare();
    s.opened = Open(s);
    if (s.opened)
        Show(s);
    End(s);
    if (runner)
        runner->Finish();
    manager_->Context().Windows().SetHandler(nullptr);

    if (runner && runner->Failed()) {
        err_ << "script " << options_.script.string();
        if (runner->FailedLine() != 0)
            err_ << ":" << runner->FailedLine();
        err_ << ": " << runner->Failure() << std::endl;
    }
    if (!s.opened || s.errorReachedHost)
        return exitNotOpened;
    return runner && runner->Failed() ? exitScriptFailed : exitOk;
}

} // namespace kvpeer
