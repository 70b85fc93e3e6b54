#pragma once
// The host's windows without a screen: the pick window, the date picker, the
// phrase window, the character window and the calculator answer from a script.
// Answers queued for a window are used first, in order; then the handler (the
// host executable's script mode sets one); without either a window is cancelled.
// The latest requests are recorded (CallLog.h).
#include "peers/host/CallLog.h"
#include "platform/rtl/Variants.h"

#include <deque>
#include <functional>
#include <map>
#include <vector>

namespace kvpeer {

enum class HostWindow { Pick, InputDay, Phrase, Characters, Calculator };

struct WindowRequest {
    HostWindow window = HostWindow::Pick;
    // The arguments as the caller passed them (the pick window's one array of 19).
    std::vector<kv::Variant> args;
    // The pick window: table code, window number, the current text and the rows
    // its definition offers (a 0-based array of rows; Empty without a definition).
    kv::AnsiString table;
    kv::AnsiString number;
    kv::AnsiString text;
    kv::Variant candidates;
    // The names of the candidates' columns, as the definition's SELECT gives them.
    std::vector<kv::AnsiString> titles;
};

class WindowAnswer {
public:
    // The user closes the window without choosing.
    static WindowAnswer Cancel() { return WindowAnswer(); }
    // The answer itself: a date text, a phrase, a calculator value, the
    // character window's answer, or the pick window's rows (an array of rows).
    static WindowAnswer Value(kv::Variant value);
    // The pick window: these candidate rows (0-based), in this order.
    static WindowAnswer Rows(std::vector<int> rows);

    bool IsCancel() const { return kind_ == Kind::Cancel; }
    bool IsRows() const { return kind_ == Kind::Rows; }
    const kv::Variant& Val() const { return value_; }
    const std::vector<int>& RowIndexes() const { return rows_; }

private:
    enum class Kind { Cancel, Value, Rows };
    Kind kind_ = Kind::Cancel;
    kv::Variant value_;
    std::vector<int> rows_;
};

// The character window's answer when the user chooses `characters` (database
// code page): the window hands them back in an array, whose element 0 the
// program writes into its field. A window on screen answers with it too.
WindowAnswer CharactersChosen(const kv::AnsiString& characters);

class WindowScript {
public:
    using Handler = std::function<WindowAnswer(const WindowRequest& request)>;

    void Queue(HostWindow window, WindowAnswer answer);
    void SetHandler(Handler handler);
    // Records the request and gives the next queued answer for its window, else
    // the handler's, else Cancel.
    WindowAnswer Answer(WindowRequest request);
    // The latest requests, oldest first.
    const std::deque<WindowRequest>& Requests() const { return requests_; }

private:
    std::map<HostWindow, std::deque<WindowAnswer>> queues_;
    Handler handler_;
    std::deque<WindowRequest> requests_;
};

} // namespace kvpeer
