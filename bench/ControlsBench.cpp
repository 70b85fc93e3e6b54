// Controls and forms: building and showing a large form, and the key pipeline.
#include "platform/vcl/Forms.h"
#include "platform/vcl/Widgetset.h"

#include <benchmark/benchmark.h>

namespace {

using namespace kv;

// A tab-stop control, so Tab can move focus across the edits. It keeps only printable characters.
class TKeyBenchEdit : public TWinControl {
    KV_CLASS(TKeyBenchEdit, TWinControl)
public:
    explicit TKeyBenchEdit(TComponent* AOwner) : TWinControl(AOwner) { SetTabStop(true); }

protected:
    void DefaultKeyPress(char Key) override {
        // Bytes below 32, such as control keys, are not appended.
        if (static_cast<unsigned char>(Key) >= 32)
            text_ += Key;
    }
};
KV_IMPLEMENT_CLASS(TKeyBenchEdit);

class TKeyBenchPanel : public TCustomControl {
    KV_CLASS(TKeyBenchPanel, TCustomControl)
public:
    using TCustomControl::TCustomControl;
};
KV_IMPLEMENT_CLASS(TKeyBenchPanel);

// Counts key-down and key-press events. In the routing bench, `keys` receives both the form's and
// the edits' key-down handlers.
struct TKeyCounter : TObject {
    long keys = 0;
    long chars = 0;
    void KeyDown(TObject*, Word&, TShiftState) { ++keys; }
    void KeyPress(TObject*, char&) { ++chars; }
};

// 10 top-aligned panels of 29 edits each: 300 controls.
Owned<TForm> BuildForm(TKeyCounter* counter) {
    auto form = New<TForm>();
    form->SetBounds(0, 0, 800, 600);
    for (int p = 0; p < 10; ++p) {
        auto* panel = NewComponent<TKeyBenchPanel>(*form);
        panel->SetParent(form.get());
        panel->SetHeight(60);
        panel->SetAlign(alTop);
        for (int e = 0; e < 29; ++e) {
            auto* edit = NewComponent<TKeyBenchEdit>(*form);
            edit->SetParent(panel);
            // Rows of 10 at 78-pixel steps. For e = 28: column 8, row 2, giving x = 628 and y =
            // 40. Its bottom at 57 stays inside the 60-pixel panel.
            edit->SetBounds(4 + (e % 10) * 78, 4 + (e / 10) * 18, 75, 17);
            if (counter) {
                edit->OnKeyDown = {counter, &TKeyCounter::KeyDown};
                edit->OnKeyPress = {counter, &TKeyCounter::KeyPress};
            }
        }
    }
    return form;
}

class TRecordingOff {
public:
    // Turns the headless widgetset's call recording off for the benchmark's lifetime. The
    // destructor turns it back on and clears whatever calls were recorded.
    TRecordingOff() { HeadlessWidgetset().SetRecording(false); }
    ~TRecordingOff() {
        HeadlessWidgetset().SetRecording(true);
        HeadlessWidgetset().ClearCalls();
    }
};

void BM_CreateAndShowForm300(benchmark::State& state) {
    const TRecordingOff off;
    for (auto _ : state) {
        auto form = BuildForm(nullptr);
        form->Show();
        // Keeps the show and focus work from being optimised away.
        benchmark::DoNotOptimize(form->ActiveControl());
    }
    state.SetItemsProcessed(state.iterations() * 300);
}
BENCHMARK(BM_CreateAndShowForm300)->Unit(benchmark::kMillisecond);

void BM_RouteKeyPresses10000(benchmark::State& state) {
    const TRecordingOff off;
    TKeyCounter counter;
    auto form = BuildForm(&counter);
    form->SetKeyPreview(true);
    form->OnKeyDown = {&counter, &TKeyCounter::KeyDown};
    form->Show();
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i)
            Input::PressKey(static_cast<Word>('A' + i % 26));
        state.PauseTiming();
        // Clears the focused edit outside the timing. Otherwise it would gain 10,000 characters
        // per iteration and later iterations would cost more.
        form->ActiveControl()->SetText({});
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(counter.chars);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_RouteKeyPresses10000)->Unit(benchmark::kMillisecond);

// Each Tab moves focus to the next of the 290 tab-stop edits, so 10,000 presses cycle through them
// many times.
void BM_TabThroughForm10000(benchmark::State& state) {
    const TRecordingOff off;
    auto form = BuildForm(nullptr);
    form->Show();
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i)
            Input::PressKey(VK_TAB);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_TabThroughForm10000)->Unit(benchmark::kMillisecond);

} // namespace
