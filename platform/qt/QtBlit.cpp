#include "platform/qt/QtBlit.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

#include <optional>
#include <vector>

namespace kv::qt {

namespace {

constexpr std::uint32_t AllBits = 0xFFFFFF;

std::uint32_t Rgb(TColor color) {
    return static_cast<std::uint32_t>(ColorToRGB(color).Value) & AllBits;
}

// How the recorded call combines source, pattern and destination.
struct TBlit {
    std::uint32_t rop = cmSrcCopy;
    std::uint32_t pattern = 0;
    std::optional<std::uint32_t> skip;    // source colour that leaves the destination
    std::optional<std::uint32_t> replace; // source colour drawn as the pattern
};

TBlit BlitOf(const TCanvasOp& op) {
    TBlit blit;
    blit.pattern = Rgb(op.Brush.Color);
    switch (op.Kind) {
    case TCanvasOpKind::Draw:
    case TCanvasOpKind::StretchDraw:
        // A transparent bitmap is recorded with its colour and without a copy mode.
        if (op.Color != clNone || op.Flags == 0)
            blit.skip = Rgb(op.Color);
        else
            blit.rop = op.Flags;
        break;
    case TCanvasOpKind::BrushCopy:
        if (op.Brush.Style == bsClear)
            blit.skip = Rgb(op.Color);
        else
            blit.replace = Rgb(op.Color);
        break;
    default:
        blit.rop = op.Flags;
        break;
    }
    return blit;
}

// What the call does to one destination pixel D: (D & keep) ^ flip, bit by bit.
struct TEffect {
    std::uint32_t keep = AllBits;
    std::uint32_t flip = 0;

    // Whole pixel replaced by `flip`, or left alone.
    bool Replaces() const { return keep == 0; }
    bool Leaves() const { return keep == AllBits && flip == 0; }
};

TEffect EffectOf(const TBlit& blit, std::uint32_t source) {
    if (blit.skip && source == *blit.skip)
        return {};
    if (blit.replace && source == *blit.replace)
        source = blit.pattern;
    if (blit.rop == cmSrcCopy)
        return {0, source};
    const std::uint32_t onClear = ApplyRasterOp(blit.rop, blit.pattern, source, 0);
    const std::uint32_t onSet = ApplyRasterOp(blit.rop, blit.pattern, source, AllBits);
    return {onClear ^ onSet, onClear};
}

QRgb Opaque(std::uint32_t rgb) {
    // 0x00BBGGRR to Qt's 0xAARRGGBB.
    return qRgb(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>((rgb >> 16) & 0xFF));
}

// The effect on every pixel of `area` (inside the destination rectangle), each
// destination pixel taking the source pixel the headless canvas takes.
class TEffectMap {
public:
    TEffectMap(const TCanvasOp& op, const QRect& area) : blit_(BlitOf(op)), image_(*op.Image) {
        const TRect& dest = op.Rect;
        const TRect& from = op.SourceRect;
        columns_.reserve(static_cast<std::size_t>(area.width()));
        for (int x = area.left(); x <= area.right(); ++x)
            columns_.push_back(from.Left +
                               static_cast<int>(static_cast<std::int64_t>(x - dest.Left) *
                                                from.Width() / dest.Width()));
        rows_.reserve(static_cast<std::size_t>(area.height()));
        for (int y = area.top(); y <= area.bottom(); ++y)
            rows_.push_back(from.Top + static_cast<int>(static_cast<std::int64_t>(y - dest.Top) *
                                                        from.Height() / dest.Height()));
    }

    // Calls visit(column, row, effect) for each pixel of the area, row by row.
    template <class F> void ForEach(F&& visit) const {
        for (int row = 0; row < static_cast<int>(rows_.size()); ++row)
            for (int column = 0; column < static_cast<int>(columns_.size()); ++column) {
                const TColor source = image_.Pixel(columns_[column], rows_[row]);
                visit(column, row,
                      source < 0 ? TEffect{}
                                 : EffectOf(blit_, static_cast<std::uint32_t>(source.Value)));
            }
    }

private:
    TBlit blit_;
    const TBitmapPixels& image_;
    std::vector<int> columns_; // source column of each column of the area
    std::vector<int> rows_;
};

// The pixels the call replaces, opaque; clear where the destination stays or
// depends on itself. `mixed` tells whether any pixel depends on the destination.
QImage ReplacedPixels(const TEffectMap& effects, const QSize& size, bool& mixed) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    mixed = false;
    effects.ForEach([&](int x, int y, const TEffect& e) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        line[x] = e.Replaces() ? Opaque(e.flip) : qRgba(0, 0, 0, 0);
        mixed = mixed || !(e.Replaces() || e.Leaves());
    });
    return image;
}

// The bits kept and the bits flipped of every pixel, as two opaque images.
void KeepAndFlip(const TEffectMap& effects, const QSize& size, QImage& keep, QImage& flip) {
    keep = QImage(size, QImage::Format_RGB32);
    flip = QImage(size, QImage::Format_RGB32);
    effects.ForEach([&](int x, int y, const TEffect& e) {
        reinterpret_cast<QRgb*>(keep.scanLine(y))[x] = Opaque(e.keep);
        reinterpret_cast<QRgb*>(flip.scanLine(y))[x] = Opaque(e.flip);
    });
}

// Sets the painter's composition mode while it lives.
class TCompositionScope {
public:
    TCompositionScope(QPainter& painter, QPainter::CompositionMode mode)
        : painter_(painter), saved_(painter.compositionMode()) {
        painter_.setCompositionMode(mode);
    }
    ~TCompositionScope() { painter_.setCompositionMode(saved_); }
    TCompositionScope(const TCompositionScope&) = delete;
    TCompositionScope& operator=(const TCompositionScope&) = delete;

private:
    QPainter& painter_;
    QPainter::CompositionMode saved_;
};

bool SupportsRasterOps(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    return engine && engine->hasFeature(QPaintEngine::RasterOpModes);
}

// What of the painter's device can be seen, in the painter's coordinates.
QRect VisibleArea(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    QRect area =
        painter.worldTransform().inverted().mapRect(QRect(0, 0, device->width(), device->height()));
    if (painter.hasClipping())
        area &= painter.clipBoundingRect().toAlignedRect();
    return area;
}

QRect ToQRect(const TRect& r) {
    return QRect(r.Left, r.Top, r.Width(), r.Height());
}

} // namespace

void ReplayImageOp(QPainter& Painter, const TCanvasOp& Op) {
    if (!Op.Image || Op.Rect.IsEmpty() || Op.SourceRect.IsEmpty())
        return;
    const QRect area = ToQRect(Op.Rect) & VisibleArea(Painter);
    if (area.isEmpty())
        return;
    const TEffectMap effects(Op, area);
    bool mixed = false;
    const QImage replaced = ReplacedPixels(effects, area.size(), mixed);
    if (!mixed || !SupportsRasterOps(Painter)) {
        TCompositionScope over(Painter, QPainter::CompositionMode_SourceOver);
        Painter.drawImage(area.topLeft(), replaced);
        return;
    }
    QImage keep, flip;
    KeepAndFlip(effects, area.size(), keep, flip);
    {
        TCompositionScope mask(Painter, QPainter::RasterOp_SourceAndDestination);
        Painter.drawImage(area.topLeft(), keep);
    }
    TCompositionScope invert(Painter, QPainter::RasterOp_SourceXorDestination);
    Painter.drawImage(area.topLeft(), flip);
}

} // namespace kv::qt
