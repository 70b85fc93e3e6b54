// The headless widgetset's peers of the navigator and the data grid: they record
// what they are told into the widgetset's log, as the base peers do.
#include "platform/rtl/NumConv.h"
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"

namespace kv {

namespace {

AnsiString BoolText(bool b) {
    return b ? "1" : "0";
}

AnsiString CoordText(int x, int y) {
    return IntToStr(x) + "," + IntToStr(y);
}

// Records the notifications every windowed peer has (same entries as the base peers).
template <class Base> class TRecordingPeer : public Base {
public:
    TRecordingPeer(TControl& control, THeadlessWidgetset& ws) : Base(control), ws_(ws) {
        ws_.Record(control, "Create");
    }
    ~TRecordingPeer() override { ws_.Record(this->Control(), "Destroy"); }

    void BoundsChanged() override {
        const TControl& c = this->Control();
        Note("Bounds", IntToStr(c.Left()) + "," + IntToStr(c.Top()) + "," + IntToStr(c.Width()) +
                           "," + IntToStr(c.Height()));
    }
    void TextChanged() override { Note("Text", this->Control().Text()); }
    void VisibleChanged() override { Note("Visible", BoolText(this->Control().Visible())); }
    void EnabledChanged() override { Note("Enabled", BoolText(this->Control().Enabled())); }
    void FocusChanged(bool focused) override { Note("Focus", BoolText(focused)); }
    void FontChanged() override { Note("Font"); }
    void ColorChanged() override { Note("Color", IntToStr(this->Control().Color().Value)); }
    void ParentChanged() override {
        const TWinControl* p = this->Control().Parent();
        Note("Parent", p ? p->Name() : AnsiString());
    }
    void Invalidate() override { Note("Invalidate"); }
    void ChildrenChanged() override {
        Note("Children", IntToStr(As<TWinControl>().ControlCount()));
    }
    void TabOrderChanged() override { Note("TabOrder"); }

protected:
    template <class C> const C& As() const { return static_cast<const C&>(this->Control()); }
    void Note(const char* what, AnsiString detail = {}) {
        ws_.Record(this->Control(), what, std::move(detail));
    }

private:
    THeadlessWidgetset& ws_;
};

// "Buttons": the enabled state of each visible button, in order ("1100...").
class TNavigatorRecorder : public TRecordingPeer<TDBNavigatorPeer> {
public:
    using TRecordingPeer::TRecordingPeer;
    void ButtonsChanged() override {
        const auto& nav = As<TDBNavigator>();
        AnsiString states;
        for (int i = nbFirst; i <= nbRefresh; ++i) {
            const auto kind = static_cast<TNavigateBtn>(i);
            if (nav.VisibleButtons().Contains(kind) && nav.Buttons(kind))
                states += nav.Buttons(kind)->Enabled() ? '1' : '0';
        }
        Note("Buttons", states);
    }
};

class TDBGridRecorder : public TRecordingPeer<TDBGridPeer> {
public:
    using TRecordingPeer::TRecordingPeer;
    void LayoutChanged() override {
        const auto& g = As<TCustomGrid>();
        Note("Layout", CoordText(g.ColCount(), g.RowCount()));
    }
    void CellChanged(int ACol, int ARow) override { Note("Cell", CoordText(ACol, ARow)); }
    void SelectionChanged() override {
        const auto& g = As<TCustomGrid>();
        Note("Selection", CoordText(g.Col(), g.Row()));
    }
    void TopLeftChanged() override {
        const auto& g = As<TCustomGrid>();
        Note("TopLeft", CoordText(g.LeftCol(), g.TopRow()));
    }
    void EditorChanged() override {
        const TInplaceEdit* editor = As<TCustomGrid>().InplaceEditor();
        Note("Editor", BoolText(editor && editor->Visible()));
    }
    void ColumnsChanged() override { Note("Columns", IntToStr(As<TCustomDBGrid>().FieldCount())); }
    void DataChanged() override { Note("Data"); }
};

template <class Peer> void Register(TClass cls) {
    THeadlessWidgetset& ws = HeadlessWidgetset();
    ws.RegisterPeer(cls, [&ws](TControl& c) { return std::make_unique<Peer>(c, ws); });
}

[[maybe_unused]] const bool registered = [] {
    Register<TNavigatorRecorder>(TDBNavigator::StaticClass());
    Register<TDBGridRecorder>(TCustomDBGrid::StaticClass());
    return true;
}();

} // namespace

} // namespace kv
