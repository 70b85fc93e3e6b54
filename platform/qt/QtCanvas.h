#pragma once
// Owner-drawn controls on screen: what the model drew on a control's canvas
// (a recording of drawing calls) is drawn again with QPainter.
#include "platform/vcl/Graphics.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace kv {
class TControl;
}

namespace kv::qt {

// Draws the recorded operations; copies of pixels (Draw, StretchDraw,
// CopyRect, BrushCopy, BitBlt) from the images the recording kept (QtBlit.h).
void ReplayCanvas(QPainter& Painter, const std::vector<TCanvasOp>& Ops);

// The canvas a control paints on (custom, graphic and owner-drawn controls,
// forms); null when it has none.
TCanvas* CanvasOf(TControl& Control);

// Keeps what a control last drew, so that each repaint request of the model
// is painted once: by the model's own paint pass or, when the window needs it
// first, on the window's paint event; an exposed window shows the last frame.
class TCanvasMirror {
public:
    explicit TCanvasMirror(TControl& Control);
    ~TCanvasMirror();
    TCanvasMirror(const TCanvasMirror&) = delete;
    TCanvasMirror& operator=(const TCanvasMirror&) = delete;

    // The model asked for a repaint: what it drew before is the frame so far.
    void Invalidated();
    // The control changed its size: its next paint draws it anew.
    void Resized() { resized_ = true; }
    // Whether the control drew since its frame was last taken (a paint of the
    // model's own, or drawing outside painting such as one item redrawn).
    bool Drawn() const { return recorder_ && !recorder_->Ops().empty(); }
    // Draws the control: paints the model first when a repaint is pending.
    void Paint(QPainter& Painter);
    const std::vector<TCanvasOp>& Frame() const { return frame_; }

private:
    void Harvest();
    TControl& control_;
    TCanvas* canvas_;
    std::optional<TCanvasRecorder> recorder_;
    std::vector<TCanvasOp> frame_;
    int paints_ = -1; // the control's paint count when the frame was taken
    bool shown_ = false;
    bool resized_ = false;
};

// A widget painted by a callback (owner-drawn controls, generic containers).
class TQtPaintWidget : public QWidget {
public:
    using TPainter = std::function<void(QPainter&)>;
    explicit TQtPaintWidget(QWidget* Parent = nullptr) : QWidget(Parent) {}
    void SetPainter(TPainter Painter) { painter_ = std::move(Painter); }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TPainter painter_;
};

} // namespace kv::qt
