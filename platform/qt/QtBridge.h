#pragma once
// The Qt widgetset itself: the peer factories (QtRegistration.cpp), the table
// of widgets and their peers, and the input filter that feeds what the user
// does into the model.
#include "platform/qt/QtPeer.h"

#include <QFontMetrics>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <vector>

class QKeyEvent;
class QInputMethodEvent;

namespace kv::qt {

class TQtWidgetset : public TWidgetset {
public:
    TQtWidgetset();
    ~TQtWidgetset() override;
    TQtWidgetset(const TQtWidgetset&) = delete;
    TQtWidgetset& operator=(const TQtWidgetset&) = delete;

    const char* Name() const override { return "qt"; }
    // Texts measured as the widgets draw them (QFontMetrics of the font), so
    // what the model sizes to its texts fits them on screen.
    bool MeasureText(const TFontData& Font, std::string_view Text, TSize& Size) const override;

    // Peers announce their widgets; input to a widget (or to a widget inside
    // it that has no peer of its own) goes to the peer.
    void Attach(QWidget* Widget, IQtPeer* Peer);
    void Detach(IQtPeer* Peer);
    // The peer of the widget or of its nearest ancestor that has one.
    IQtPeer* PeerOfWidget(QObject* Object) const;
    // Every peer's widget goes (the session ends).
    void DropAll();

    // One turn of the background work: the application's queue, menus.
    void Pump();
    // Gives the Qt focus to the control that has the model's focus.
    void FocusModelControl();

private:
    class TInputFilter;
    friend class TInputFilter;
    bool FilterEvent(QObject* Receiver, QEvent* Event);
    bool KeyPressed(IQtPeer& Peer, QObject* Receiver, QKeyEvent& Event);
    bool KeyReleased(IQtPeer& Peer, QKeyEvent& Event);
    bool InputMethod(IQtPeer& Peer, QInputMethodEvent& Event);
    void FocusIn(IQtPeer& Peer);

    // The metrics of the fonts measured so far.
    mutable std::vector<std::pair<TFontData, QFontMetrics>> metrics_;
    QHash<QWidget*, IQtPeer*> widgets_;
    std::vector<IQtPeer*> peers_;
    std::unique_ptr<TInputFilter> filter_;
    QTimer pump_;
    bool pumping_ = false;
    bool syncingFocus_ = false;
    bool resending_ = false;
    // The last mouse event fed (Qt passes an ignored one on to the parents).
    ulong lastMouseTime_ = 0;
    int lastMouseType_ = 0;
};

// Registers the peers of every control class the widgetset mirrors.
void RegisterQtPeers(TQtWidgetset& Widgetset);

// The session's widgetset; null without a session.
TQtWidgetset* ActiveQtWidgetset();
void SetActiveQtWidgetset(TQtWidgetset* Widgetset);

} // namespace kv::qt
