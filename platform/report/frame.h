#pragma once
// The frame of a report, band or printable: up to four sides drawn with one pen.
#include "base/persistent.h"
#include "base/publisher.h"
#include "graphics/colors.h"
#include "graphics/pen.h"

class TRlFrame : public TPersistent {
public:
    TRlFrame() = default;
    TRlFrame(const TRlFrame&) = default;
    TRlFrame& operator=(const TRlFrame&) = default;

    AnsiString ClassName() const override { return "TRlFrame"; }
    const TPropertyList& Published() const override { return PublishedTable<TRlFrame>(TPersistent::Published()); }
    static void DefineProperties(TPublisher<TRlFrame>& p);
    void Assign(const TPersistent* source) override;

    TColor Color() const { return color_; }
    void SetColor(TColor c) { color_ = c; }
    // Pen width in screen pixels; 0 draws nothing.
    int Width() const { return width_; }
    void SetWidth(int w) { width_ = w < 0 ? 0 : w; }
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle s) { style_ = s; }

    bool DrawTop() const { return drawTop_; }
    bool DrawBottom() const { return drawBottom_; }
    bool DrawLeft() const { return drawLeft_; }
    bool DrawRight() const { return drawRight_; }
    void SetDrawTop(bool v) { drawTop_ = v; }
    void SetDrawBottom(bool v) { drawBottom_ = v; }
    void SetDrawLeft(bool v) { drawLeft_ = v; }
    void SetDrawRight(bool v) { drawRight_ = v; }
    // Sets all four sides at once.
    void SetDrawAll(bool v) { drawTop_ = drawBottom_ = drawLeft_ = drawRight_ = v; }

    // At least one side is drawn (with a visible pen).
    bool DrawsAnySide() const { return drawTop_ || drawBottom_ || drawLeft_ || drawRight_; }

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
    bool drawTop_ = false;
    bool drawBottom_ = false;
    bool drawLeft_ = false;
    bool drawRight_ = false;
};
