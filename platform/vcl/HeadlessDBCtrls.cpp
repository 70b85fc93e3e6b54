// The headless widgetset's peers of the navigator and the data grid: they record
// what they are told into the widgetset's log, as the base peers do.
#include "platform/vcl/DBCtrls.h"
#include "platform/vcl/DBGrids.h"
#include "platform/vcl/HeadlessGridRecorder.h"

namespace kv {

namespace {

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

class TDBGridRecorder : public TGridRecorderOf<TDBGridPeer> {
public:
    using TGridRecorderOf::TGridRecorderOf;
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
