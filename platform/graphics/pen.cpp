/*
 * Implements the pen and brush property objects: their published properties, copying and change
 * notices. A setter stores the value and raises OnChange only when something really changes, while
 * an assignment from another object raises it once even if the values are equal. OnChange is never
 * copied, so a listener stays with the object it was set on.
 */
#include "graphics/pen.h"

// The names stand in the order of the enum in the header; a new value needs its name at the same
// position. The same goes for the two lists below.
const TEnumNames kPenStyleNames = {"psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"};
const TEnumNames kPenModeNames = {"pmBlack", "pmWhite", "pmNop", "pmNot", "pmCopy", "pmNotCopy",
                                  "pmMergePenNot", "pmMaskPenNot", "pmMergeNotPen", "pmMaskNotPen",
                                  "pmMerge", "pmNotMerge", "pmMask", "pmNotMask", "pmXor", "pmNotXor"};
const TEnumNames kBrushStyleNames = {"bsSolid", "bsClear", "bsHorizontal", "bsVertical",
                                     "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"};

const TPropertyList& TPen::Published() const
{
    return PublishedTable<TPen>(TPersistent::Published());
}

void TPen::DefineProperties(TPublisher<TPen>& p)
{
    RegisterColourIdents();
    using C = TPen;
    // These defaults repeat the initial field values in the header; change both together.
    p.Colour("Color", &C::Color, &C::SetColor).Default(clBlack);
    p.Enum("Mode", kPenModeNames, &C::Mode, &C::SetMode).Default(pmCopy);
    p.Enum("Style", kPenStyleNames, &C::Style, &C::SetStyle).Default(psSolid);
    p.Int("Width", &C::Width, &C::SetWidth).Default(1);
}

const TPropertyList& TBrush::Published() const
{
    return PublishedTable<TBrush>(TPersistent::Published());
}

void TBrush::DefineProperties(TPublisher<TBrush>& p)
{
    RegisterColourIdents();
    using C = TBrush;
    // Color stands before Style because SetColor turns a clear brush solid: set in this order, a
    // bsClear style survives.
    p.Colour("Color", &C::Color, &C::SetColor).Default(clWhite);
    p.Enum("Style", kBrushStyleNames, &C::Style, &C::SetStyle).Default(bsSolid);
}

// Starts from the default fields with no listener, then copies the values.
TPen::TPen(const TPen& other) : TPersistent()
{
    *this = other;
}

TPen& TPen::operator=(const TPen& other)
{
    if (this != &other) {
        color_ = other.color_;
        width_ = other.width_;
        style_ = other.style_;
        mode_ = other.mode_;
        Changed();
    }
    return *this;
}

void TPen::Assign(const TPersistent* source)
{
    // The cast gives null for a null source or another class, and both go on to the base class.
    if (auto pen = dynamic_cast<const TPen*>(source)) {
        *this = *pen;
        return;
    }
    TPersistent::Assign(source);
}

void TPen::SetColor(TColor color)
{
    if (color != color_) {
        color_ = color;
        Changed();
    }
}

void TPen::SetWidth(int width)
{
    // Clamped before the comparison, so setting 0 on a pen of width 1 changes nothing and sends no
    // notice.
    if (width < 1)
        width = 1;
    if (width != width_) {
        width_ = width;
        Changed();
    }
}

void TPen::SetStyle(TPenStyle style)
{
    if (style != style_) {
        style_ = style;
        Changed();
    }
}

void TPen::SetMode(TPenMode mode)
{
    if (mode != mode_) {
        mode_ = mode;
        Changed();
    }
}

void TPen::Changed()
{
    OnChange(this);
}

TBrush::TBrush(const TBrush& other) : TPersistent()
{
    *this = other;
}

TBrush& TBrush::operator=(const TBrush& other)
{
    if (this != &other) {
        color_ = other.color_;
        style_ = other.style_;
        Changed();
    }
    return *this;
}

void TBrush::Assign(const TPersistent* source)
{
    if (auto brush = dynamic_cast<const TBrush*>(source)) {
        *this = *brush;
        return;
    }
    TPersistent::Assign(source);
}

// A colour makes a clear brush solid, as the class library's brush does.
void TBrush::SetColor(TColor color)
{
    // Even an unchanged colour must get through when the brush is clear, as it still turns it
    // solid. Both changes share one notice.
    if (color != color_ || style_ == bsClear) {
        color_ = color;
        if (style_ == bsClear)
            style_ = bsSolid;
        Changed();
    }
}

void TBrush::SetStyle(TBrushStyle style)
{
    // The colour is left alone, so a brush made clear and then solid by its style gets its old
    // colour back.
    if (style != style_) {
        style_ = style;
        Changed();
    }
}

void TBrush::Changed()
{
    OnChange(this);
}
