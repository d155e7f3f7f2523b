#pragma once
// Internal to the graphics library: what the EMF and WMF writers share.
#include "graphics/metafile.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

// The GDI object kinds that records need selected, as both formats describe them.
struct GdiPen {
    std::uint32_t Style = 0;  // PS_*
    int Width = 1;
    std::uint32_t Color = 0;  // COLORREF
    friend bool operator==(const GdiPen&, const GdiPen&) = default;
};
struct GdiBrush {
    std::uint32_t Style = 0;  // BS_*
    std::uint32_t Color = 0;
    std::uint32_t Hatch = 0;  // HS_*
    friend bool operator==(const GdiBrush&, const GdiBrush&) = default;
};

// Values of the pen style, brush style, hatch and background mode enumerations, the same
// in the EMF and WMF references.
constexpr std::uint32_t PS_SOLID = 0;
constexpr std::uint32_t PS_DASH = 1;
constexpr std::uint32_t PS_DOT = 2;
constexpr std::uint32_t PS_DASHDOT = 3;
constexpr std::uint32_t PS_DASHDOTDOT = 4;
constexpr std::uint32_t PS_NULL = 5;
constexpr std::uint32_t PS_INSIDEFRAME = 6;
constexpr std::uint32_t BS_SOLID = 0;
constexpr std::uint32_t BS_NULL = 1;
constexpr std::uint32_t BS_HATCHED = 2;
constexpr std::uint32_t HS_HORIZONTAL = 0;
constexpr std::uint32_t HS_VERTICAL = 1;
constexpr std::uint32_t HS_FDIAGONAL = 2;
constexpr std::uint32_t HS_BDIAGONAL = 3;
constexpr std::uint32_t HS_CROSS = 4;
constexpr std::uint32_t HS_DIAGCROSS = 5;
constexpr std::uint16_t TRANSPARENT = 1;
constexpr std::uint16_t OPAQUE = 2;
constexpr std::uint32_t ETO_OPAQUE = 0x0002;
constexpr std::uint32_t ETO_CLIPPED = 0x0004;
constexpr std::uint32_t SRCCOPY = 0x00CC0020;
constexpr std::uint32_t DIB_RGB_COLORS = 0;
constexpr std::uint32_t FW_NORMAL = 400;
constexpr std::uint32_t FW_BOLD = 700;
constexpr std::uint8_t OUT_DEFAULT_PRECIS = 0;
constexpr std::uint8_t CLIP_DEFAULT_PRECIS = 0;
constexpr std::uint8_t DEFAULT_QUALITY = 0;
constexpr std::uint8_t DEFAULT_PITCH = 0;
constexpr std::uint8_t FIXED_PITCH = 1;
constexpr std::uint8_t VARIABLE_PITCH = 2;

// The pen of a line, or of a figure's outline (drawn inside, as the canvas paints it).
GdiPen GdiPenOf(const TMetaPen& pen, bool figure);
GdiBrush GdiBrushOf(const TMetaBrush& brush);
std::uint8_t GdiPitchOf(TFontPitch pitch);

// A 24-bit bottom-up DIB of the picture: BITMAPINFOHEADER followed by the rows.
struct Dib {
    std::vector<std::uint8_t> Header;
    std::vector<std::uint8_t> Bits;
    int Width = 0;
    int Height = 0;
};
std::optional<Dib> DibOf(const TGraphic& graphic);

// The filled-rectangle records of a FillRect: drawn with no pen, which leaves the right and
// bottom edge unpainted, so the rectangle passed is one larger.
inline TRect FillRectFigure(const TRect& r)
{
    return {r.Left, r.Top, r.Right + 1, r.Bottom + 1};
}

// Bounds of what the records paint, inclusive, in pixels.
struct PaintBounds {
    bool Any = false;
    int Left = 0, Top = 0, Right = -1, Bottom = -1;
    void Add(int l, int t, int r, int b)
    {
        if (r < l || b < t)
            return;
        if (!Any) {
            Left = l; Top = t; Right = r; Bottom = b;
            Any = true;
            return;
        }
        Left = std::min(Left, l);
        Top = std::min(Top, t);
        Right = std::max(Right, r);
        Bottom = std::max(Bottom, b);
    }
};
TRect RecordBounds(const TMetaRecord& record);
