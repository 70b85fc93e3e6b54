/*
 * Answers window requests from a script: answers queued for a window are used first, in queue
 * order, and after that the handler, if one is set. Every request is recorded, whether answered or
 * not. An answer carries either a value or a list of rows, marked by its kind.
 */
#include "peers/host/WindowScript.h"

namespace kvpeer {

WindowAnswer WindowAnswer::Value(kv::Variant value) {
    WindowAnswer answer;
    answer.kind_ = Kind::Value;
    answer.value_ = std::move(value);
    return answer;
}

WindowAnswer WindowAnswer::Rows(std::vector<int> rows) {
    WindowAnswer answer;
    answer.kind_ = Kind::Rows;
    answer.rows_ = std::move(rows);
    return answer;
}

WindowAnswer CharactersChosen(const kv::AnsiString& characters) {
    return WindowAnswer::Value(kv::VarArrayOf({kv::Variant(characters)}));
}

void WindowScript::Queue(HostWindow window, WindowAnswer answer) {
    queues_[window].push_back(std::move(answer));
}

void WindowScript::SetHandler(Handler handler) {
    handler_ = std::move(handler);
}

WindowAnswer WindowScript::Answer(WindowRequest request) {
    // With an empty queue and no handler, this default-constructed answer is what the caller gets.
    WindowAnswer answer;
    auto queue = queues_.find(request.window);
    if (queue != queues_.end() && !queue->second.empty()) {
        answer = std::move(queue->second.front());
        queue->second.pop_front();
    } else if (handler_) {
        answer = handler_(request);
    }
    Record(requests_, std::move(request));
    return answer;
}

} // namespace kvpeer
