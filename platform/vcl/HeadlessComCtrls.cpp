// The headless widgetset's peers of the common controls and grids: they record
// what they are told into the widgetset's log, as the base peers do.
#include "platform/rtl/NumConv.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/HeadlessGridRecorder.h"

namespace kv {

namespace {

// Peer for tab controls. Only a TPageControl yields details; other tab controls record the notes
// with an empty detail.
class TTabsPeer : public TRecordingWinPeer<TTabControlPeer> {
public:
    using TRecordingWinPeer::TRecordingWinPeer;
    // Captions of the visible tabs are joined by "|", so three visible tabs "A", "B" and "C"
    // record "A|B|C"; with no visible tabs the detail is empty.
    void TabsChanged() override {
        AnsiString captions;
        if (const auto* pc = dynamic_cast<const TPageControl*>(&Control()))
            for (int i = 0; i < pc->VisibleTabCount(); ++i)
                captions += (i ? "|" : "") + pc->PageOfTab(i)->Caption();
        Note("Tabs", captions);
    }
    // Records the active page's Name, or an empty detail when no page is active.
    void TabIndexChanged() override {
        AnsiString detail;
        if (const auto* pc = dynamic_cast<const TPageControl*>(&Control()))
            detail = pc->ActivePage() ? pc->ActivePage()->Name() : AnsiString();
        Note("TabIndex", detail);
    }
};

class TToolBarRecorder : public TRecordingWinPeer<TToolBarPeer> {
public:
    using TRecordingWinPeer::TRecordingWinPeer;
    // Records only the number of buttons, not their properties.
    void ButtonsChanged() override { Note("Buttons", IntToStr(As<TToolBar>().ButtonCount())); }
};

class TToolButtonRecorder : public TRecordingPeer<TToolButtonPeer> {
public:
    using TRecordingPeer::TRecordingPeer;
    // Style, down state and image index go into one comma-separated detail, in that order.
    void StateChanged() override {
        const auto& b = As<TToolButton>();
        Note("State",
             IntToStr(b.Style()) + "," + BoolText(b.Down()) + "," + IntToStr(b.ImageIndex()));
    }
};

class TStatusBarRecorder : public TRecordingWinPeer<TStatusBarPeer> {
public:
    using TRecordingWinPeer::TRecordingWinPeer;
    void PanelsChanged() override {
        const auto& bar = As<TStatusBar>();
        // In simple mode the panels are ignored and only the simple text is recorded, behind a
        // "simple:" prefix.
        if (bar.SimplePanel()) {
            Note("Panels", "simple:" + bar.SimpleText());
            return;
        }
        // Panel texts are joined by "|"; a bar with no panels records an empty detail.
        AnsiString texts;
        for (int i = 0; i < bar.Panels()->Count(); ++i)
            texts += (i ? "|" : "") + bar.Panels()->Items(i)->Text();
        Note("Panels", texts);
    }
};

class TListViewRecorder : public TRecordingWinPeer<TListViewPeer> {
public:
    using TRecordingWinPeer::TRecordingWinPeer;
    // The list view notes record counts and the item index rather than the contents.
    void ColumnsChanged() override {
        Note("Columns", IntToStr(As<TCustomListView>().Columns()->Count()));
    }
    void ItemsChanged() override {
        Note("Items", IntToStr(As<TCustomListView>().Items()->Count()));
    }
    void SelectionChanged() override {
        Note("Selection", IntToStr(As<TCustomListView>().ItemIndex()));
    }
    void StyleChanged() override { Note("Style", IntToStr(As<TCustomListView>().ViewStyle())); }
};

class TTreeViewRecorder : public TRecordingWinPeer<TTreeViewPeer> {
public:
    using TRecordingWinPeer::TRecordingWinPeer;
    void NodesChanged() override {
        Note("Nodes", IntToStr(As<TCustomTreeView>().Items()->Count()));
    }
    void SelectionChanged() override {
        // An empty detail means no node is selected.
        const TTreeNode* node = As<TCustomTreeView>().Selected();
        Note("Selection", node ? node->Text() : AnsiString());
    }
    // Records only that the style changed, with no detail.
    void StyleChanged() override { Note("Style"); }
};

class TProgressBarRecorder : public TRecordingWinPeer<TProgressBarPeer> {
public:
    using TRecordingWinPeer::TRecordingWinPeer;
    void PositionChanged() override { Note("Position", IntToStr(As<TProgressBar>().Position())); }
};

class TUpDownRecorder : public TRecordingWinPeer<TUpDownPeer> {
public:
    using TRecordingWinPeer::TRecordingWinPeer;
    void PositionChanged() override { Note("Position", IntToStr(As<TUpDown>().Position())); }
};

using TGridRecorder = TGridRecorderOf<TCustomGridPeer>;

// Adds a factory to the headless widgetset that builds a Peer for a control of class cls; the
// lambda captures the widgetset by reference and hands it to each peer with its control.
template <class Peer> void Register(TClass cls) {
    THeadlessWidgetset& ws = HeadlessWidgetset();
    ws.RegisterPeer(cls, [&ws](TControl& c) { return std::make_unique<Peer>(c, ws); });
}

// Runs during static initialization of this file, so every registration below happens without an
// explicit call; the flag only exists to trigger the lambda.
[[maybe_unused]] const bool registered = [] {
    Register<TTabsPeer>(TCustomTabControl::StaticClass());
    Register<TToolBarRecorder>(TToolBar::StaticClass());
    Register<TToolButtonRecorder>(TToolButton::StaticClass());
    Register<TStatusBarRecorder>(TStatusBar::StaticClass());
    Register<TListViewRecorder>(TCustomListView::StaticClass());
    Register<TTreeViewRecorder>(TCustomTreeView::StaticClass());
    Register<TProgressBarRecorder>(TProgressBar::StaticClass());
    Register<TUpDownRecorder>(TUpDown::StaticClass());
    Register<TGridRecorder>(TCustomGrid::StaticClass());
    return true;
}();

} // namespace

} // namespace kv
