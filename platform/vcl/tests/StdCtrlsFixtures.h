#pragma once
// An event sink for the tests of the standard controls: each handler writes
// "<component>.<event>" into log; drawing handlers keep what they were asked.
#include "platform/vcl/StdCtrls.h"

#include <string>
#include <vector>

namespace ctltest {

struct TSink : kv::TObject {
    struct Draw {
        int index;
        kv::TRect rect;
        kv::TOwnerDrawState state;
        kv::TColor brush; // the canvas brush colour when the handler ran
    };
    std::vector<std::string> log;
    std::vector<Draw> draws;

    static std::string NameOf(TObject* Sender) {
        const auto* c = dynamic_cast<kv::TComponent*>(Sender);
        return c ? c->Name() : std::string("?");
    }
    void Note(TObject* Sender, const char* what) { log.push_back(NameOf(Sender) + "." + what); }
    void Clicked(TObject* Sender) { Note(Sender, "Click"); }
    void Changed(TObject* Sender) { Note(Sender, "Change"); }
    void Selected(TObject* Sender) { Note(Sender, "Select"); }
    void DroppedDown(TObject* Sender) { Note(Sender, "DropDown"); }
    void ClosedUp(TObject* Sender) { Note(Sender, "CloseUp"); }
    void Checked(TObject* Sender) { Note(Sender, "ClickCheck"); }
    void Timed(TObject* Sender) { Note(Sender, "Timer"); }
    void Moved(TObject* Sender) { Note(Sender, "Moved"); }
    void DrawItem(kv::TWinControl* Control, int Index, const kv::TRect& Rect,
                  kv::TOwnerDrawState State) {
        kv::TCanvas* canvas = nullptr;
        if (auto* lb = dynamic_cast<kv::TCustomListBox*>(Control))
            canvas = lb->Canvas();
        else if (auto* cb = dynamic_cast<kv::TCustomComboBox*>(Control))
            canvas = cb->Canvas();
        draws.push_back({Index, Rect, State, canvas ? canvas->Brush()->Color() : kv::clNone});
    }
    // Item i is 10 + 5 i pixels high.
    void Measure(kv::TWinControl*, int Index, int& Height) { Height = 10 + 5 * Index; }
    // Line moves of a scroll bar go twice as far.
    void Scrolled(TObject* Sender, kv::TScrollCode Code, int& Pos) {
        Note(Sender, "Scroll");
        if (Code == kv::scLineUp || Code == kv::scLineDown)
            Pos = 2 * Pos - static_cast<kv::TScrollBar*>(Sender)->Position();
    }
};

} // namespace ctltest
