/*
 * Translates records into GDI terms: pens and brushes into styles, colours and hatches, pictures
 * into 24-bit DIBs, and whole records into the rectangles they cover. The functions keep no state
 * and do not call one another, so they can be used in any order.
 */
#include "graphics/metafile_common.h"

#include "graphics/bitmap.h"
#include "graphics/bmp_layout.h"
#include "graphics/paint_ops.h"
#include "graphics/text_metrics.h"

#include <QFontMetrics>
#include <QImage>

// A width below 1 becomes 1. A 3-pixel dashed pen comes out as PS_INSIDEFRAME for a figure and
// PS_SOLID for a line, while a wide clear pen keeps PS_NULL, which lies outside the patterned
// range.
GdiPen GdiPenOf(const TMetaPen& pen, bool figure)
{
    GdiPen g;
    g.Width = std::max(1, pen.Width);
    g.Color = ColorToRGB(pen.Color);
    switch (pen.Style) {
    case psDash: g.Style = PS_DASH; break;
    case psDot: g.Style = PS_DOT; break;
    case psDashDot: g.Style = PS_DASHDOT; break;
    case psDashDotDot: g.Style = PS_DASHDOTDOT; break;
    case psClear: g.Style = PS_NULL; break;
    case psSolid:
    case psInsideFrame: g.Style = figure ? PS_INSIDEFRAME : PS_SOLID; break;
    }
    // Patterned pens wider than one pixel are drawn solid, on screen as in the formats.
    if (g.Width > 1 && g.Style >= PS_DASH && g.Style <= PS_DASHDOTDOT)
        g.Style = figure ? PS_INSIDEFRAME : PS_SOLID;
    return g;
}

GdiBrush GdiBrushOf(const TMetaBrush& brush)
{
    GdiBrush g;
    g.Color = ColorToRGB(brush.Color);
    switch (brush.Style) {
    case bsSolid: g.Style = BS_SOLID; break;
    // The colour is zeroed so that clear brushes of different colours compare equal.
    case bsClear: g.Style = BS_NULL; g.Color = 0; break;
    case bsHorizontal: g.Style = BS_HATCHED; g.Hatch = HS_HORIZONTAL; break;
    case bsVertical: g.Style = BS_HATCHED; g.Hatch = HS_VERTICAL; break;
    case bsFDiagonal: g.Style = BS_HATCHED; g.Hatch = HS_FDIAGONAL; break;
    case bsBDiagonal: g.Style = BS_HATCHED; g.Hatch = HS_BDIAGONAL; break;
    case bsCross: g.Style = BS_HATCHED; g.Hatch = HS_CROSS; break;
    case bsDiagCross: g.Style = BS_HATCHED; g.Hatch = HS_DIAGCROSS; break;
    }
    return g;
}

std::uint8_t GdiPitchOf(TFontPitch pitch)
{
    switch (pitch) {
    case fpFixed: return FIXED_PITCH;
    case fpVariable: return VARIABLE_PITCH;
    case fpDefault: break;
    }
    return DEFAULT_PITCH;
}

std::optional<Dib> DibOf(const TGraphic& graphic)
{
    QImage image = graphic.ToImage();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    // The bitmap file image without its 14-byte file header is exactly the DIB.
    std::vector<std::uint8_t> file = EncodeBmp(image, 24);
    const auto header = file.begin() + kBitmapFileHeaderSize;
    Dib dib;
    // At 24 bits there is no palette, so the rows start right after the info header. A 2 x 2 image
    // has rows of 6 bytes padded to 8, giving 16 bytes of Bits.
    dib.Header.assign(header, header + kBitmapInfoHeaderSize);
    dib.Bits.assign(header + kBitmapInfoHeaderSize, file.end());
    dib.Width = image.width();
    dib.Height = image.height();
    return dib;
}

TRect RecordBounds(const TMetaRecord& record)
{
    return std::visit(
        [](const auto& r) -> TRect {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, TMetaLine>) {
                // Half the pen width is added on each side, and right and bottom lie one past the
                // last pixel: a 3-pixel line from (10, 20) to (50, 20) gives {9, 19, 52, 22}.
                int w = std::max(1, r.Pen.Width) / 2;
                return {std::min(r.From.X, r.To.X) - w, std::min(r.From.Y, r.To.Y) - w,
                        std::max(r.From.X, r.To.X) + w + 1, std::max(r.From.Y, r.To.Y) + w + 1};
            } else if constexpr (std::is_same_v<R, TMetaText>) {
                // The clip rectangle stands in for the text's extent, which saves measuring it,
                // though the text may fill less of it.
                if (r.Clipped)
                    return r.Clip;
                const TMetaFont& f = r.Font;
                const int width = MeasuredAdvance(f.Name, f.Height, f.Style, f.Pitch, r.Text);
                const int height = MeasuredLineHeight(f.Name, f.Height, f.Style, f.Pitch);
                return {r.Origin.X, r.Origin.Y, r.Origin.X + width, r.Origin.Y + height};
            } else if constexpr (std::is_same_v<R, TMetaPicture>) {
                return r.Dest;
            } else {
                return r.Rect;
            }
        },
        record);
}
