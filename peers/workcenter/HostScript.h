#pragma once
// The host's script language: what a clerk does on the form, one command a line.
// See the "Scripts" section of the repository's README for the format.
//
//     std::vector<ScriptCommand> script = ParseScript(text);   // EScriptError "line 3: ..."
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/ModalDriver.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvpeer {

// A line of a script that cannot be read; the message is UTF-8, as the script.
class EScriptError : public kv::Exception {
public:
    EScriptError(kv::AnsiString message, int line) : Exception(std::move(message)), line_(line) {}
    const char* ClassName() const override { return "EScriptError"; }
    [[noreturn]] void Raise() const override { throw *this; }
    int Line() const { return line_; }

private:
    int line_;
};

enum class ScriptOp {
    Focus,              // focus NAME | focus GRID.FIELD
    Type,               // type TEXT
    Press,              // press [Ctrl+][Shift+][Alt+]KEY
    Click,              // click NAME
    Answer,             // answer BUTTON ["TEXT PART"]
    Pick,               // pick ROW... | pick cancel
    Characters,         // characters TEXT | characters cancel
    Date,               // date YYYYMMDD | date cancel
    CheckProperty,      // check NAME.PROPERTY[[INDEX]][.PROPERTY...] = VALUE
    CheckMessage,       // check message = KIND/CODE | none
    CheckNotifications, // check notifications = CODE...
    Close,              // close
    Sql,                // sql STATEMENT
};

struct ScriptCommand {
    int line = 0;
    // The line as written (UTF-8), for the log.
    std::string source;
    ScriptOp op = ScriptOp::Close;
    // Focus, Click: the component's name (Focus: or a grid's name and a field's,
    // "gdBody1.TJ004"). CheckProperty: the component's name.
    std::string name;
    // CheckProperty: the property path below the component ("Text", "Font.Name",
    // "Panels[3].Text": an item of a collection property, from 0).
    std::string property;
    // Sql: the statement as written (UTF-8).
    std::string statement;
    // Type: the text; Answer: the part the box's text must contain; checks: the
    // expected value. As written (UTF-8): typed and compared in the code page of
    // the text on screen (platform/vcl/DisplayCodePage.h).
    std::string value;
    // The value in the program code page: a dataset's field and the message
    // code compare with it.
    kv::AnsiString text;
    // Press.
    kv::Word key = 0;
    kv::TShiftState shift;
    // Answer: the button's modal result.
    kv::TModalResult result = kv::mrNone;
    // Pick: the rows chosen, 0-based; empty for cancel.
    std::vector<int> rows;
    // Characters, Date: the window is cancelled (else it chooses `text`, for
    // Date the day as "yyyymmdd").
    bool cancel = false;
    // CheckNotifications: the codes expected, in order.
    std::vector<int> codes;
};

// The commands of a script text (UTF-8; a byte-order mark at the start is
// skipped). Blank lines and lines starting with '#' are skipped. EScriptError for
// the first line that cannot be read or is not UTF-8.
std::vector<ScriptCommand> ParseScript(std::string_view text);

// A piece of a script (UTF-8) as messages show it: whole up to a few dozen
// characters, else cut there with "..." after it.
std::string Excerpt(std::string_view utf8);

// A key as scripts and shortcuts write it: "F5", "Enter", "Ctrl+S", "Shift+Tab",
// "Ctrl+Shift+Delete". False when it names no key.
bool ParseKey(std::string_view text, kv::Word& key, kv::TShiftState& shift);

// The script's word for a command ("focus", "check").
const char* ScriptOpName(ScriptOp op);

} // namespace kvpeer
