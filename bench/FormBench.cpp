// Form descriptions: parsing, constructing a form of 300 components from its description,
// and applying a 300-entry property tree onto the constructed form.
#include "platform/classes/Classes.h"
#include "platform/classes/FormDescription.h"
#include "platform/classes/FormReader.h"
#include "platform/vcl/IdentTypes.h"

#include <benchmark/benchmark.h>

#include <string>

namespace formbench {

using namespace kv;

// The enum and set types behind the Anchors property, which the description writes as [akLeft,
// akTop].
KV_ENUM(TBenchAnchorKind, akLeft, akTop, akRight, akBottom);
KV_SET(TBenchAnchors, TBenchAnchorKind);

// A subobject that the description fills through dotted names such as Font.Name and Font.Height.
class TBenchFont : public TPersistent {
    KV_CLASS(TBenchFont, TPersistent)
public:
    AnsiString Name;
    int Height = 0;
};

// Items of the Columns collection, each with a Width set from an item block in the description.
class TBenchColumn : public TCollectionItem {
    KV_CLASS(TBenchColumn, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
    int Width = 0;
};

class TBenchControl : public TComponent {
    KV_CLASS(TBenchControl, TComponent)
public:
    // The font, lines and collection are created here and owned by the control, so they exist
    // before a description writes into them. The collection gets this control as its owner and
    // TBenchColumn as its item class.
    explicit TBenchControl(TComponent* AOwner)
        : TComponent(AOwner), font_(New<TBenchFont>()), lines_(New<TStringList>()),
          columns_(New<TOwnedCollection>(this, TBenchColumn::StaticClass())) {}
    TBenchFont* Font() const { return font_.get(); }
    TStrings* Lines() const { return lines_.get(); }
    TOwnedCollection* Columns() const { return columns_.get(); }

    AnsiString Caption;
    AnsiString Text;
    int Left = 0;
    TColor Color = clWindow;
    bool Enabled = true;
    double Ratio = 0;
    TBenchAnchors Anchors;
    // Set from a component name in the description; each label points it at the edit that follows
    // it.
    TComponent* FocusControl = nullptr;
    TNotifyEvent OnChange;
    TNotifyEvent OnClick;

private:
    Owned<TBenchFont> font_;
    Owned<TStringList> lines_;
    Owned<TOwnedCollection> columns_;
};

class TBenchLabel : public TBenchControl {
    KV_CLASS(TBenchLabel, TBenchControl)
public:
    using TBenchControl::TBenchControl;
};

class TBenchEdit : public TBenchControl {
    KV_CLASS(TBenchEdit, TBenchControl)
public:
    using TBenchControl::TBenchControl;
};

class TBenchButton : public TBenchControl {
    KV_CLASS(TBenchButton, TBenchControl)
public:
    using TBenchControl::TBenchControl;
};

class TBenchForm : public TComponent {
    KV_CLASS(TBenchForm, TComponent)
public:
    using TComponent::TComponent;
    // After the base construction, the description registered for this class is read into the
    // form. The callback, given the root, fires OnCreate, which the construction benchmark counts
    // through created.
    void AfterConstruction() override {
        TComponent::AfterConstruction();
        ReadFormDescriptions(this, [](TComponent* root) {
            auto* form = static_cast<TBenchForm*>(root);
            CallEvent(form->OnCreate, form);
        });
    }
    // Adds one each time OnCreate fires; the construction benchmark expects exactly 1 per form.
    void FormCreate(TObject*) { ++created; }
    // These handlers are empty. They give OnChange = EditChange and OnClick = ButtonClick
    // registered methods to find by those names.
    void EditChange(TObject*) {}
    void ButtonClick(TObject*) {}
    AnsiString Caption;
    int Left = 0;
    TNotifyEvent OnCreate;
    int created = 0;
};

KV_IMPLEMENT_CLASS(TBenchFont, [](auto& c) {
    c.Property("Name", &TBenchFont::Name);
    c.Property("Height", &TBenchFont::Height);
});
KV_IMPLEMENT_CLASS(TBenchColumn, [](auto& c) { c.Property("Width", &TBenchColumn::Width); });
KV_IMPLEMENT_CLASS(TBenchControl, [](auto& c) {
    c.Property("Caption", &TBenchControl::Caption);
    c.Property("Text", &TBenchControl::Text);
    c.Property("Left", &TBenchControl::Left);
    c.Property("Color", &TBenchControl::Color);
    c.Property("Enabled", &TBenchControl::Enabled);
    c.Property("Ratio", &TBenchControl::Ratio);
    c.Property("Anchors", &TBenchControl::Anchors);
    c.Property("FocusControl", &TBenchControl::FocusControl);
    // Registered with getters only, so a description writes into the existing objects instead of
    // replacing them.
    c.ReadOnly("Font", &TBenchControl::Font);
    c.ReadOnly("Lines", &TBenchControl::Lines);
    c.ReadOnly("Columns", &TBenchControl::Columns);
    c.Property("OnChange", &TBenchControl::OnChange);
    c.Property("OnClick", &TBenchControl::OnClick);
});
// The three control classes register nothing of their own. Descriptions set on them only
// properties registered for TBenchControl.
KV_IMPLEMENT_CLASS(TBenchLabel);
KV_IMPLEMENT_CLASS(TBenchEdit);
KV_IMPLEMENT_CLASS(TBenchButton);
KV_IMPLEMENT_CLASS(TBenchForm, [](auto& c) {
    c.Property("Caption", &TBenchForm::Caption);
    c.Property("Left", &TBenchForm::Left);
    c.Property("OnCreate", &TBenchForm::OnCreate);
    // Registered under the same names that the description's event properties use.
    c.Method("FormCreate", &TBenchForm::FormCreate);
    c.Method("EditChange", &TBenchForm::EditChange);
    c.Method("ButtonClick", &TBenchForm::ButtonClick);
});

} // namespace formbench

namespace {

constexpr int kComponents = 300;

// A form of 300 components: panels holding labels, edits and buttons, with texts,
// numbers, identifiers, sets, string lists, a collection, references and handlers.
std::string FormText300() {
    // Each i adds one object directly under the form, so the form holds 300 components. Labels are
    // at 0, 3, ..., edits at 1, 4, ..., and buttons at 2, 5, ....
    std::string text = "object frmBench: TBenchForm\n"
                       "  Caption = '性能测试'\n"
                       "  Left = 10\n"
                       "  OnCreate = FormCreate\n";
    for (int i = 0; i < kComponents; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 3) {
        case 0:
            // A label at i refers to ed(i+1), which is always an edit because i%3==0 makes
            // (i+1)%3==1. It exists for the last label too: i=297 refers to ed298, declared later
            // in the text. The Caption joins character codes to the quoted parts.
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
            // Each button carries one collection item, with Width 80.
            text += "  object btn" + n + ": TBenchButton\n    Caption = 'OK'\n    Left = " + n +
                    "\n    Enabled = False\n    Columns = <\n      item\n        Width = 80\n" +
                    "      end>\n    OnClick = ButtonClick\n  end\n";
            break;
        }
    }
    return text + "end\n";
}

// Registered during static initialization under the class name, which is how a new TBenchForm
// finds its description. The text is built before main runs.
const kv::FormDescriptionRegistration kBenchForm("TBenchForm", "Bench.kfm", FormText300());

void BM_ParseFormDescription300(benchmark::State& state) {
    const std::string text = FormText300();
    for (auto _ : state) {
        auto d = kv::ParseFormDescription(text, "Bench.kfm");
        benchmark::DoNotOptimize(d);
    }
    // Bytes per round are the length of the whole text.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseFormDescription300);

// Creating the form: 300 components from the registered description (parsed once, on the
// first construction), properties, references, handlers, Loaded, the creation event.
void BM_ConstructForm300(benchmark::State& state) {
    for (auto _ : state) {
        auto form = kv::New<formbench::TBenchForm>();
        // Checks that all 300 components exist and OnCreate fired once; otherwise the run is
        // marked as an error.
        if (form->ComponentCount() != kComponents || form->created != 1)
            state.SkipWithError("the form was not built");
        state.PauseTiming();
        // Destroying the form is not timed.
        form.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_ConstructForm300);

// A tree of 300 entries, one per component, as a language package gives.
std::string ApplyText300() {
    std::string text = "object frmBench: TBenchForm\n";
    for (int i = 0; i < kComponents; ++i) {
        const std::string n = std::to_string(i);
        // Same names and order as FormText300, so each entry matches a component already on the
        // form.
        const char* prefix = i % 3 == 0 ? "lbl" : i % 3 == 1 ? "ed" : "btn";
        // Each entry sets only Caption. Caption is registered on TBenchControl, which all three
        // control classes derive from.
        text += std::string("  object ") + prefix + n + ": TBenchControl\n    Caption = 'Text " +
                n + "'\n  end\n";
    }
    return text + "end\n";
}

void BM_ApplyTree300(benchmark::State& state) {
    // The form is built and the tree parsed once, outside the loop. Each round applies the same
    // 300 captions to the same form again.
    auto form = kv::New<formbench::TBenchForm>();
    const kv::FormDescription tree = kv::ParseFormDescription(ApplyText300(), "ENG.lng");
    for (auto _ : state)
        kv::ApplyDescription(form.get(), tree);
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_ApplyTree300);

} // namespace
