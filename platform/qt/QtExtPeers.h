#pragma once
// Peers of controls that show bitmaps: images, buttons with glyphs and speed
// buttons. They read their state again on every repaint request of the model
// (these controls announce their changes that way).
#include "platform/qt/QtStdPeers.h"

class QToolButton;

namespace kv::qt {

// The glyph's images as an icon: the first part for the enabled button, the
// second (when the glyph has two or more) for the disabled one.
QIcon GlyphIcon(const TBitmap* Glyph, int NumGlyphs, QSize* PartSize = nullptr);

class TQtImagePeer : public TQtPeer<TControlPeer> {
public:
    TQtImagePeer(TControl& Control, TQtWidgetset& Widgetset);
    void Replay() override;
    void Invalidate() override;

private:
    void Apply();
};

class TQtBitBtnPeer : public TQtButtonPeer {
public:
    TQtBitBtnPeer(TControl& Control, TQtWidgetset& Widgetset);
    void Replay() override;
    void Invalidate() override;

private:
    void Apply();
};

class TQtSpeedButtonPeer : public TQtPeer<TControlPeer> {
public:
    TQtSpeedButtonPeer(TControl& Control, TQtWidgetset& Widgetset);
    void Replay() override;
    void TextChanged() override { Apply(); }
    void Invalidate() override;
    bool MouseEvent(QWidget* Receiver, QMouseEvent& Event) override;

private:
    QToolButton* Button() const;
    void Apply();
};

} // namespace kv::qt
