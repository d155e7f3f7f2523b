/*
 * Declares the pen and brush that hold drawing attributes and report changes to one listener each.
 * The fields are private and change through the setters or an assignment, both of which end in
 * Changed, so a listener such as an owner caching a converted pen can rely on OnChange. A new
 * field has to be added to the assignment operator, the comparison and DefineProperties as well.
 */
#pragma once
// Pens and brushes after the class library's TPen and TBrush.
#include "base/object.h"
#include "base/persistent.h"
#include "base/publisher.h"
#include "graphics/colors.h"

#include <cstdint>

// The painting code draws psInsideFrame like psSolid.
enum TPenStyle : std::uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
extern const TEnumNames kPenStyleNames;
extern const TEnumNames kPenModeNames;
extern const TEnumNames kBrushStyleNames;

enum TPenMode : std::uint8_t {
    pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
    pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};

class TPen : public TPersistent {
public:
    TPen() = default;
    TPen(const TPen& other);
    TPen& operator=(const TPen& other);

    AnsiString ClassName() const override { return "TPen"; }
    void Assign(const TPersistent* source) override;
    // Color, Mode, Style, Width.
    const TPropertyList& Published() const override;
    static void DefineProperties(TPublisher<TPen>& p);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int Width() const { return width_; }
    void SetWidth(int width);  // below 1 is taken as 1
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle style);
    TPenMode Mode() const { return mode_; }
    void SetMode(TPenMode mode);

    // Compares the drawing attributes only; two pens with different listeners can be equal.
    friend bool operator==(const TPen& a, const TPen& b)
    {
        return a.color_ == b.color_ && a.width_ == b.width_ && a.style_ == b.style_ && a.mode_ == b.mode_;
    }

    // Called after the new value is stored, so a handler reads the current state. Setting the pen
    // to yet another value inside the handler calls it again.
    TNotifyEvent OnChange;

private:
    void Changed();

    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
    TPenMode mode_ = pmCopy;
};

enum TBrushStyle : std::uint8_t {
    bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross
};

class TBrush : public TPersistent {
public:
    TBrush() = default;
    TBrush(const TBrush& other);
    TBrush& operator=(const TBrush& other);

    AnsiString ClassName() const override { return "TBrush"; }
    void Assign(const TPersistent* source) override;
    // Color, Style.
    const TPropertyList& Published() const override;
    static void DefineProperties(TPublisher<TBrush>& p);

    TColor Color() const { return color_; }
    // Also makes a clear brush solid; to end with a coloured but clear brush, set the style last.
    void SetColor(TColor color);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle style);

    // The colour counts even when both brushes are clear, so two clear brushes of different
    // colours are unequal.
    friend bool operator==(const TBrush& a, const TBrush& b)
    {
        return a.color_ == b.color_ && a.style_ == b.style_;
    }

    TNotifyEvent OnChange;

private:
    void Changed();

    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
};
