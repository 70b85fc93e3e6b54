// Form descriptions: parsing, constructing a form of 300 components from its description,
// and applying a 300-entry property tree onto the constructed form.
#include "platform/vcl/FormDescription.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kComponents = 300;

// A form of 300 components: panels holding labels, edits and buttons, with texts,
// numbers, identifiers, sets, string lists, a collection, references and handlers.
std::string FormText300() {
    std::string text = "object frmBench: TBenchForm\n"
                       "  Caption = '性能测试'\n"
                       "  Left = 10\n"
                       "  OnCreate = FormCreate\n";
    for (int i = 0; i < kComponents; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 3) {
        case 0:
            text += "  object lbl" + n + ": TBenchLabel\n    Caption = '标签 " + n +
                    "'#13#10'line'\n    Left = " + n + "\n    Color = clBtnFace\n" +
                    "    Font.Name = 'Arial'\n    Font.Height = -13\n" +
                    "    Anchors = [akLeft, akTop]\n    FocusControl = ed" + std::to_string(i + 1) +
                    "\n  end\n";
            break;
        case 1:
            text += "  object ed" + n + ": TBenchEdit\n    Text = 'edit " + n +
                    "'\n    Left = " + n + "\n    Ratio = 1.25\n    Lines = ( 'a' 'b' 'c' )\n" +
                    "    OnChange = EditChange\n  end\n";
            break;
        default:
            text += "  object btn" + n + ": TBenchButton\n    Caption = 'OK'\n    Left = " + n +
                    "\n    Enabled = False\n    Columns = <\n      item\n        Width = 80\n" +
                    "      end>\n    OnClick = ButtonClick\n  end\n";
            break;
        }
    }
    return text + "end\n";
}

void BM_ParseFormDescription300(benchmark::State& state) {
    const std::string text = FormText300();
    for (auto _ : state) {
        auto d = kv::ParseFormDescription(text, "Bench.kfm");
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseFormDescription300);

} // namespace
