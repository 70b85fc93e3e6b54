/*
 * Shows images, glyph buttons and speed buttons with Qt widgets. Each peer's Apply reads the model
 * and writes it into its QLabel, QPushButton or QToolButton. Apply runs on Replay and before each
 * repaint request is passed on, since these controls report changes that way. GlyphIcon cuts a
 * glyph bitmap into its parts: the first becomes the normal icon and the second the disabled one.
 */
#include "platform/qt/QtExtPeers.h"
#include "platform/vcl/DisplayCodePage.h"

#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace kv::qt {

QIcon GlyphIcon(const TBitmap* Glyph, int NumGlyphs, QSize* PartSize) {
    if (!Glyph || Glyph->Empty())
        return {};
    // A NumGlyphs of zero or less is treated as one part. With 4 parts, part 0 is the enabled
    // image and part 1 the disabled one, and the other parts are not used.
    const int parts = std::max(1, NumGlyphs);
    const QImage enabled = GlyphPart(*Glyph, parts, 0);
    QIcon icon(QPixmap::fromImage(enabled));
    if (parts >= 2)
        icon.addPixmap(QPixmap::fromImage(GlyphPart(*Glyph, parts, 1)), QIcon::Disabled);
    // An empty glyph leaves PartSize untouched. The callers' default QSize stays invalid then, and
    // the icon size is not changed.
    if (PartSize)
        *PartSize = enabled.size();
    return icon;
}

// ---- Images -------------------------------------------------------------------------

TQtImagePeer::TQtImagePeer(TControl& Control, TQtWidgetset& Widgetset)
    : TQtPeer(Control, Widgetset, new QLabel) {}

void TQtImagePeer::Replay() {
    TQtPeer::Replay();
    Apply();
}

void TQtImagePeer::Invalidate() {
    Apply();
    TQtPeer::Invalidate();
}

void TQtImagePeer::Apply() {
    auto* label = static_cast<QLabel*>(Widget());
    if (!label)
        return;
    const auto& image = static_cast<const TImage&>(Model());
    const TBitmap* bitmap = image.Picture()->Graphic();
    // An empty picture clears the label.
    if (!bitmap || bitmap->Empty()) {
        label->clear();
        return;
    }
    label->setPixmap(QPixmap::fromImage(ToQImage(*bitmap, image.Transparent())));
    // Stretch scales the pixmap to the label's size.
    label->setScaledContents(image.Stretch());
    label->setAlignment(image.Center() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
    // A transparent image leaves the background unfilled, so the parent shows through.
    label->setAutoFillBackground(!image.Transparent());
}

// ---- Buttons with glyphs --------------------------------------------------------------

TQtBitBtnPeer::TQtBitBtnPeer(TControl& Control, TQtWidgetset& Widgetset)
    : TQtButtonPeer(Control, Widgetset, new QPushButton) {}

void TQtBitBtnPeer::Replay() {
    TQtButtonPeer::Replay();
    Apply();
}

void TQtBitBtnPeer::Invalidate() {
    Apply();
    TQtButtonPeer::Invalidate();
}

void TQtBitBtnPeer::Apply() {
    auto* button = static_cast<QPushButton*>(Widget());
    if (!button)
        return;
    const auto& model = static_cast<const TBitBtn&>(Model());
    QSize size;
    button->setIcon(GlyphIcon(model.Glyph(), model.NumGlyphs(), &size));
    if (size.isValid())
        button->setIconSize(size);
}

// ---- Speed buttons ----------------------------------------------------------------------

TQtSpeedButtonPeer::TQtSpeedButtonPeer(TControl& Control, TQtWidgetset& Widgetset)
    : TQtPeer(Control, Widgetset, new QToolButton) {
    // This style holds only until Apply, which drops the text when the caption is empty.
    Button()->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

QToolButton* TQtSpeedButtonPeer::Button() const {
    return static_cast<QToolButton*>(Widget());
}

void TQtSpeedButtonPeer::Replay() {
    TQtPeer::Replay();
    Apply();
}

void TQtSpeedButtonPeer::Invalidate() {
    Apply();
    TQtPeer::Invalidate();
}

void TQtSpeedButtonPeer::Apply() {
    QToolButton* button = Button();
    if (!button)
        return;
    const auto& model = static_cast<const TSpeedButton&>(Model());
    QSize size;
    button->setIcon(GlyphIcon(model.Glyph(), model.NumGlyphs(), &size));
    if (size.isValid())
        button->setIconSize(size);
    button->setText(ToQt(model.Caption(), ControlCodePage(model)));
    button->setToolButtonStyle(model.Caption().empty() ? Qt::ToolButtonIconOnly
                                                       : Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(model.Flat());
    // A speed button is checkable only when it has a non-zero GroupIndex, and its checked state
    // follows Down.
    button->setCheckable(model.GroupIndex() != 0);
    button->setChecked(model.Down());
}

// The pressed look is set by hand on left press and release of an enabled button. The event is
// always passed on to TQtPeer::MouseEvent.
bool TQtSpeedButtonPeer::MouseEvent(QWidget* Receiver, QMouseEvent& Event) {
    if (Event.button() == Qt::LeftButton && Model().Enabled()) {
        if (QToolButton* b = Button()) {
            if (Event.type() == QEvent::MouseButtonPress)
                b->setDown(true);
            else if (Event.type() == QEvent::MouseButtonRelease)
                b->setDown(false);
        }
    }
    return TQtPeer::MouseEvent(Receiver, Event);
}

} // namespace kv::qt
