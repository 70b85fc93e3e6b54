#include "peers/workcenter/ScriptRunner.h"

#include "platform/data/DB.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/DisplayCodePage.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

#include <charconv>
#include <cstdio>
#include <sstream>

namespace kvpeer {

using namespace kv;

ScriptHost::~ScriptHost() = default;

namespace {

// A text of the code page (0: the program's) as the terminal shows it.
std::string Shown(const AnsiString& text, int codePage = 0) {
    try {
        return AnsiToUtf8(text, codePage);
    } catch (const Exception&) {
        return text;
    }
}

std::string Quoted(const std::string& utf8) {
    return "\"" + utf8 + "\"";
}

// A text of the script, quoted and cut when long.
std::string QuotedExcerpt(const std::string& utf8) {
    return "\"" + Excerpt(utf8) + "\"";
}

// The code page of what is typed now: that of the font of the control that
// takes the keys.
int TypingCodePage() {
    const TWinControl* control = FindControl(Input::KeyTarget());
    return control ? ControlCodePage(*control) : UiCodePage();
}

bool EnabledUpward(const TControl& control) {
    for (const TControl* c = &control; c; c = c->Parent())
        if (!c->Enabled())
            return false;
    return true;
}

// The component called `name` on the form: the form itself, one it owns, or one
// owned by those (frames, the data module), depth first.
TComponent* FindNamed(TComponent& root, std::string_view name) {
    if (TComponent* c = root.FindComponent(name))
        return c;
    for (int i = 0; i < root.ComponentCount(); ++i)
        if (TComponent* c = FindNamed(*root.Components(i), name))
            return c;
    return nullptr;
}

bool HasButton(const TMessageBoxRequest& box, TModalResult result) {
    for (const TMessageBoxButton& b : box.Buttons)
        if (b.ModalResult == result)
            return true;
    return false;
}

// A box's text, in the code page of its font.
std::string BoxText(const TMessageBoxRequest& box) {
    return Shown(box.Text, FontCodePage(box.Font));
}

} // namespace

std::string DescribeBox(const TMessageBoxRequest& box) {
    std::string text = BoxText(box);
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return "[" + Shown(box.Caption, TitleCodePage()) + "] " + text;
}

namespace {

// Commands that prepare the answer of a dialog or host window to come.
bool IsPreparation(ScriptOp op) {
    return op == ScriptOp::Answer || op == ScriptOp::Pick || op == ScriptOp::Characters ||
           op == ScriptOp::Date;
}

// A button's caption, in the code page of the button's font when the box is a
// form holding it, else of the box's font.
std::string ButtonCaption(const TMessageBoxRequest& box, const TMessageBoxButton& button) {
    int codePage = FontCodePage(box.Font);
    if (box.Form && !button.Name.empty())
        if (const auto* control =
                dynamic_cast<const TControl*>(box.Form->FindComponent(button.Name)))
            codePage = ControlCodePage(*control);
    return Shown(button.Caption, codePage);
}

} // namespace

std::string DescribeAnswer(const TMessageBoxRequest& box, TModalResult result) {
    std::string buttons;
    for (const TMessageBoxButton& b : box.Buttons)
        buttons += (buttons.empty() ? "" : " | ") + ButtonCaption(box, b);
    return "dialog " + DescribeBox(box) + " -> " + ModalResultName(result) + " (" + buttons + ")";
}

std::string NotificationText(int code) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(code));
    return buffer;
}

ScriptRunner::ScriptRunner(std::vector<ScriptCommand> commands, ScriptHost& host, std::ostream& log)
    : commands_(std::move(commands)), host_(host), log_(log) {}

void ScriptRunner::Fail(int line, const std::string& message) {
    if (failed_)
        return;
    failed_ = true;
    failedLine_ = line;
    failure_ = message;
    // Every modal loop ends; the forms close with Cancel.
    Application->Terminate();
}

void ScriptRunner::Unexpected(const std::string& what) {
    Fail(line_, "unexpected " + what);
}

void ScriptRunner::Prepare() {
    while (!failed_ && next_ < commands_.size() && IsPreparation(commands_[next_].op))
        Run(commands_[next_++], nullptr);
}

void ScriptRunner::Finish() {
    while (!failed_ && next_ < commands_.size())
        Run(commands_[next_++], nullptr);
    if (!failed_)
        RequirePreparedUsed();
}

bool ScriptRunner::RequirePreparedUsed() {
    if (!answers_.empty())
        Fail(answers_.front().line, "no dialog came for this answer");
    const std::size_t opened = static_cast<std::size_t>(host_.PickWindowsOpened());
    if (opened < pickLines_.size())
        Fail(pickLines_[opened], "no pick window came for these rows");
    const auto shown = static_cast<std::size_t>(host_.CharacterWindowsOpened());
    if (shown < characterLines_.size())
        Fail(characterLines_[shown], "no character window came for these characters");
    const auto dated = static_cast<std::size_t>(host_.DateWindowsOpened());
    if (dated < dateLines_.size())
        Fail(dateLines_[dated], "no date window came for this day");
    return !failed_;
}

bool ScriptRunner::ModalTurn(TCustomForm& Form) {
    if (failed_ || next_ >= commands_.size())
        return false;
    Run(commands_[next_++], &Form);
    return !failed_;
}

void ScriptRunner::Run(const ScriptCommand& c, TCustomForm* form) {
    line_ = c.line;
    const bool check = c.op == ScriptOp::CheckProperty || c.op == ScriptOp::CheckMessage ||
                       c.op == ScriptOp::CheckNotifications;
    if (check && !RequirePreparedUsed())
        return;
    log_ << "script " << c.line << ": " << Excerpt(c.source) << std::endl;
    try {
        switch (c.op) {
        case ScriptOp::Answer:
            answers_.push_back({c.result, c.value, c.line});
            return;
        case ScriptOp::Pick:
            host_.QueuePick(c.rows);
            pickLines_.push_back(c.line);
            return;
        case ScriptOp::Characters:
            host_.QueueCharacters(c.cancel ? std::nullopt : std::optional(c.text));
            characterLines_.push_back(c.line);
            return;
        case ScriptOp::Date:
            host_.QueueDate(c.cancel ? std::nullopt : std::optional(c.text));
            dateLines_.push_back(c.line);
            return;
        case ScriptOp::CheckMessage:
            CheckMessage(c);
            return;
        case ScriptOp::CheckNotifications:
            CheckNotifications(c);
            return;
        case ScriptOp::Sql:
            host_.ExecuteSql(c.statement);
            return;
        default:
            break;
        }
        if (!form) {
            Fail(c.line, std::string(ScriptOpName(c.op)) + " needs the form, which is closed");
            return;
        }
        RunOnForm(c, *form);
    } catch (const Exception& e) {
        Fail(c.line, Shown(e.Message()));
    }
}

void ScriptRunner::RunOnForm(const ScriptCommand& c, TCustomForm& form) {
    switch (c.op) {
    case ScriptOp::Focus:
        Focus(c, form);
        break;
    case ScriptOp::Type:
        Type(c);
        break;
    case ScriptOp::Press:
        Input::PressKey(c.key, c.shift);
        break;
    case ScriptOp::Click:
        Click(c, form);
        break;
    case ScriptOp::CheckProperty:
        CheckProperty(c, form);
        break;
    case ScriptOp::Close:
        form.Close();
        break;
    default:
        break;
    }
}

TComponent& ScriptRunner::Find(const ScriptCommand& c, TCustomForm& form) {
    const std::string& path = c.name;
    std::size_t dot = path.find('.');
    const std::string first = path.substr(0, dot);
    TComponent* found = SameName(form.Name(), first) ? &form : FindNamed(form, first);
    // A part owned by a component: "edItem.F2Button".
    while (found && dot != std::string::npos) {
        const std::size_t next = path.find('.', dot + 1);
        found = found->FindComponent(path.substr(dot + 1, next - dot - 1));
        dot = next;
    }
    if (found)
        return *found;
    throw Exception("no component " + c.name + " on " + form.Name());
}

namespace {

// Steps of a property path that name a part owned by the component rather than
// one of its properties ("F2Button.Enabled" of an edit) lead to that part.
TComponent& PartOf(TComponent& target, std::string& property) {
    TComponent* at = &target;
    for (std::size_t dot; (dot = property.find('.')) != std::string::npos;) {
        const std::string head = property.substr(0, dot);
        TComponent* part = IsPublishedProp(at, head) ? nullptr : at->FindComponent(head);
        if (!part)
            break;
        at = part;
        property.erase(0, dot + 1);
    }
    return *at;
}

} // namespace

namespace {

void FocusControl(TWinControl& control, const std::string& name) {
    control.SetFocus();
    if (!control.Focused()) {
        const TWinControl* now = Screen->ActiveControl();
        throw Exception(name + " did not get the focus; it stayed on " +
                        (now ? now->Name() : AnsiString("nothing")));
    }
}

// The index of the visible column of `grid` that shows the field `fieldName`; -1 when none.
int ColumnOfField(const TCustomDBGrid& grid, std::string_view fieldName) {
    TDBGridColumns* columns = grid.Columns();
    for (int i = 0; i < columns->Count(); ++i)
        if (columns->Items(i)->Visible() && SameText(columns->Items(i)->FieldName(), fieldName))
            return i;
    return -1;
}

// A step "NAME[N]" of a property path leads to item N of the collection that the
// property NAME holds ("Panels[3].Text" of a status bar: the fourth panel's text).
// The path before such a step reads as usual; `property` keeps what follows the
// last one.
TObject& CollectionItemOf(TObject& target, std::string& property) {
    TObject* at = &target;
    for (std::size_t open; (open = property.find('[')) != std::string::npos;) {
        const std::size_t close = property.find(']', open);
        const std::string path = property.substr(0, open);
        const std::string digits = property.substr(open + 1, close - open - 1);
        int index = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        auto* items = dynamic_cast<TCollection*>(GetObjectProp(at, path));
        if (!items)
            throw Exception(path + " holds no collection");
        if (ec != std::errc() || index >= items->Count())
            throw Exception(path + " has " + std::to_string(items->Count()) + " items, no [" +
                            std::to_string(index) + "]");
        at = items->Items(index);
        if (close + 1 >= property.size())
            throw Exception("the path ends at an item of " + path + "; name its property");
        property.erase(0, close + 2);
    }
    return *at;
}

} // namespace

void ScriptRunner::Focus(const ScriptCommand& c, TCustomForm& form) {
    const std::size_t dot = c.name.find('.');
    if (dot != std::string::npos) {
        auto* grid = dynamic_cast<TCustomDBGrid*>(FindNamed(form, c.name.substr(0, dot)));
        if (grid && c.name.find('.', dot + 1) == std::string::npos) {
            FocusGridField(c, form);
            return;
        }
    }
    auto* control = dynamic_cast<TWinControl*>(&Find(c, form));
    if (!control)
        throw Exception(c.name + " cannot take the focus");
    FocusControl(*control, c.name);
}

// "gdBody1.TJ004": the grid takes the focus, then its current cell moves to the
// field's column.
void ScriptRunner::FocusGridField(const ScriptCommand& c, TCustomForm& form) {
    const std::size_t dot = c.name.find('.');
    const std::string gridName = c.name.substr(0, dot);
    const std::string fieldName = c.name.substr(dot + 1);
    auto& grid = dynamic_cast<TCustomDBGrid&>(*FindNamed(form, gridName));
    const int column = ColumnOfField(grid, fieldName);
    if (column < 0)
        throw Exception(gridName + " shows no column of " + fieldName);
    FocusControl(grid, gridName);
    grid.SetSelectedIndex(column);
    if (grid.SelectedIndex() != column) {
        TField* now = grid.SelectedField();
        throw Exception(gridName + " did not move to " + fieldName + "; it stayed on " +
                        (now ? now->FieldName() : AnsiString("no field")));
    }
}

void ScriptRunner::Type(const ScriptCommand& c) {
    if (Input::KeyTarget() == 0)
        throw Exception("no window takes the keys");
    Input::TypeText(Utf8ToAnsi(c.value, TypingCodePage()));
}

void ScriptRunner::Click(const ScriptCommand& c, TCustomForm& form) {
    TComponent& target = Find(c, form);
    if (auto* item = dynamic_cast<TMenuItem*>(&target)) {
        ClickMenuItem(c, *item);
        return;
    }
    auto* control = dynamic_cast<TControl*>(&target);
    if (!control)
        throw Exception(c.name + " cannot be clicked");
    if (!EnabledUpward(*control))
        throw Exception(c.name + " is disabled");
    if (!control->IsVisibleUpward())
        throw Exception(c.name + " is not visible");
    if (control->Width() <= 0 || control->Height() <= 0)
        throw Exception(c.name + " has no size to click on");
    Input::Click(*control, control->Width() / 2, control->Height() / 2);
}

namespace {

// Runs one step of opening a menu; an error is shown as the application shows
// it and ends the opening (false).
template <class Step> bool RunMenuStep(TComponent& sender, Step step) {
    try {
        step();
        return true;
    } catch (...) {
        Application->HandleException(&sender);
        return false;
    }
}

// The items from the top of the menu down to `item`, without the menu's root.
std::vector<TMenuItem*> MenuPath(TMenuItem& item) {
    const TMenu* menu = item.GetParentMenu();
    std::vector<TMenuItem*> path;
    for (TMenuItem* i = &item; i && !(menu && i == menu->Items()); i = i->Parent())
        path.insert(path.begin(), i);
    return path;
}

} // namespace

// A menu item is reached as a clerk reaches it: its pop-up menu opens (OnPopup),
// each item above it opens its submenu (OnClick), from the top, then it is
// clicked. Each must be visible and enabled when its turn comes, as the handlers
// before it may change that.
void ScriptRunner::ClickMenuItem(const ScriptCommand& c, TMenuItem& item) {
    if (auto* popup = dynamic_cast<TPopupMenu*>(item.GetParentMenu()))
        if (!RunMenuStep(*popup, [popup] { CallEvent(popup->OnPopup, popup); }))
            return;
    for (TMenuItem* step : MenuPath(item)) {
        const std::string why = !step->Visible()   ? "is not visible"
                                : !step->Enabled() ? "is disabled"
                                                   : "";
        if (!why.empty())
            throw Exception(step == &item ? c.name + " " + why
                                          : c.name + " cannot be reached: " + step->Name() +
                                                " above it " + why);
        if (!RunMenuStep(*step, [step] { step->Click(); }))
            return;
    }
}

void ScriptRunner::CheckProperty(const ScriptCommand& c, TCustomForm& form) {
    std::string property = c.property;
    TComponent& part = PartOf(Find(c, form), property);
    TObject& target = CollectionItemOf(part, property);
    std::string actual;
    bool same = false;
    // A dataset's field (of the current record) comes before a property of that
    // name; a field's text is in the program code page, a property's in that of
    // the font it is shown in.
    auto* dataSet = dynamic_cast<TDataSet*>(&target);
    if (TField* field = dataSet ? dataSet->FindField(property) : nullptr) {
        const AnsiString text = field->AsString();
        same = text == c.text;
        actual = Shown(text);
    } else {
        actual = Shown(GetPropText(&target, property), PropertyCodePage(target, property));
        const TTypeKind kind = PropType(&target, property);
        const bool byIdent = kind == tkEnumeration || kind == tkSet;
        same = byIdent ? SameText(actual, c.value) : actual == c.value;
    }
    if (same)
        return;
    Fail(c.line, c.name + "." + c.property + " is " + Quoted(actual) + ", expected " +
                     QuotedExcerpt(c.value));
}

void ScriptRunner::CheckMessage(const ScriptCommand& c) {
    const std::string last = host_.LastMessage();
    const bool none = SameText(c.text, "none");
    if (none ? last.empty() : SameText(last, c.text))
        return;
    Fail(c.line, "the last message is " + (last.empty() ? std::string("none") : last) +
                     ", expected " + Excerpt(c.value));
}

void ScriptRunner::CheckNotifications(const ScriptCommand& c) {
    const std::vector<int>& actual = host_.Notifications();
    if (actual == c.codes)
        return;
    auto list = [](const std::vector<int>& codes) {
        std::string s;
        for (int code : codes)
            s += (s.empty() ? "" : " ") + NotificationText(code);
        return s.empty() ? std::string("none") : s;
    };
    Fail(c.line, "the notifications are " + list(actual) + ", expected " + list(c.codes));
}

TModalResult ScriptRunner::MessageBox(const TMessageBoxRequest& Box) {
    const TModalResult dismissed = Box.CancelResult != mrNone ? Box.CancelResult : mrCancel;
    if (failed_ || answers_.empty()) {
        log_ << DescribeAnswer(Box, dismissed) << std::endl;
        Unexpected("dialog " + DescribeBox(Box));
        return dismissed;
    }
    const PreparedAnswer answer = answers_.front();
    answers_.pop_front();
    log_ << DescribeAnswer(Box, answer.result) << std::endl;
    if (!answer.textPart.empty() && BoxText(Box).find(answer.textPart) == std::string::npos) {
        Fail(answer.line,
             "the dialog " + DescribeBox(Box) + " lacks " + QuotedExcerpt(answer.textPart));
        return dismissed;
    }
    if (!HasButton(Box, answer.result)) {
        Fail(answer.line,
             "the dialog " + DescribeBox(Box) + " has no button " + ModalResultName(answer.result));
        return dismissed;
    }
    return answer.result;
}

bool ScriptRunner::ExecuteFileDialog(TOpenDialog& Dialog) {
    Unexpected(std::string("file dialog ") + Dialog.Kind() + " " +
               Quoted(Shown(Dialog.Title(), TitleCodePage())));
    return false;
}

TMenuItem* ScriptRunner::TrackPopupMenu(TPopupMenu& Menu, int, int) {
    Unexpected("popup menu " + Menu.Name());
    return nullptr;
}

} // namespace kvpeer
