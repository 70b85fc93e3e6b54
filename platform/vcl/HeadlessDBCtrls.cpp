// The headless widgetset's peers of the navigator and the data grid: they record
// what they are told into the widgetset's log, as the base peers do.
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/HeadlessPeers.h"

namespace kv {

namespace {

AnsiString CoordText(int x, int y) {
    return IntToStr(x) + "," + IntToStr(y);
}

// "Buttons": the enabled state of each visible button, in order ("1100...").
class TNavigatorRecorder : public TRecordingWinPeer<TDBNavigatorPeer> {
public:
    using TRecordingWinPeer::TRecordingWinPeer;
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

class TDBGridRecorder : public TRecordingWinPeer<TDBGridPeer> {
public:
    using TRecordingWinPeer::TRecordingWinPeer;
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
