#pragma once
// Bands: horizontal strips of a report printed by type (title, page header, column
// header, detail per record, page footer, summary). A band prints its enabled child
// printables in index order at the report's current print position.
#include "graphics/colors.h"
#include "report/rl_control.h"
#include "report/frame.h"
#include "report/printables.h"

enum TRlBandType : std::uint8_t {
    rbTitle, rbPageHeader, rbColumnHeader, rbDetail, rbColumnFooter, rbPageFooter, rbSummary
};

class TRlCustomBand : public TRlReportControl {
public:
    explicit TRlCustomBand(TComponent* owner = nullptr);
    ~TRlCustomBand() override;

    AnsiString ClassName() const override { return "TRlCustomBand"; }
    TRlCustomBand* AsBand() const override { return const_cast<TRlCustomBand*>(this); }
    const TPropertyList& Published() const override { return PublishedTable<TRlCustomBand>(TRlReportControl::Published()); }
    static void DefineProperties(TPublisher<TRlCustomBand>& p);

    TRlBandType BandType() const { return bandType_; }
    void SetBandType(TRlBandType t) { bandType_ = t; }

    // Left 0, Top 0; Width and Height in 0.1 mm. A stored width of 0 spans the
    // report's column, and Size gives the column's width then.
    TRlBounds Size() const;
    long double StoredWidth() const { return size_.Width; }
    void SetWidth(long double tenths) { size_.Width = tenths; }
    void SetHeight(long double tenths) { size_.Height = tenths; }
    void SetHeightMM(long double mm) { size_.Height = mm * 10; }
    void SetWidthMM(long double mm) { size_.Width = mm * 10; }
    // Pixels on the report form.
    int Width() const;
    int Height() const;

    TColor Color() const { return color_; }
    void SetColor(TColor c) { color_ = c; }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool v) { transparent_ = v; }
    TRlFrame& Frame() { return frame_; }
    const TRlFrame& Frame() const { return frame_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v) { enabled_ = v; }
    // A detail or summary band printed at the foot of the free space.
    bool AlignToBottom() const { return alignToBottom_; }
    void SetAlignToBottom(bool v) { alignToBottom_ = v; }
    bool ForceNewColumn() const { return forceNewColumn_; }
    void SetForceNewColumn(bool v) { forceNewColumn_ = v; }
    bool ForceNewPage() const { return forceNewPage_; }
    void SetForceNewPage(bool v) { forceNewPage_ = v; }

    // Child printables in index order (children that are not printables are skipped).
    int PrintableCount() const;
    TRlPrintable* Printables(int index) const;

    // --- The current print step ----------------------------------------------------
    // The print position passed to the printables (0.1 mm from the paper's corner).
    int OffsetX() const { return offsetX_; }
    int OffsetY() const { return offsetY_; }
    // The band's growth in this step, in 0.1 mm.
    long double Growth() const { return growth_; }
    // The band's height in this step: Size.Height plus Growth.
    long double PrintHeight() const { return size_.Height + growth_; }
    // True on a continuation step, in which only unfinished printables print.
    bool Continuing() const { return continuing_; }
    // Stretch test: can the band grow by `amount`, its height and growth so far still
    // fitting into the page's free space?
    bool CanStretch(long double amount) const;
    // How much the band may still grow in this step.
    long double StretchRoom() const;
    // Stretch step: grows the band by `amount`; returns the total growth of this step.
    long double Stretch(long double amount);

    // Prints one step of the band at (x, y) with `freeSpace` 0.1 mm available below y.
    // Called by the engine.
    void PrintStep(int x, int y, long double freeSpace, bool continuing);
    // Any enabled printable left unfinished by the last step?
    bool Unfinished() const;

private:
    void PaintStrip(long double top, long double height) const;

    TRlBandType bandType_ = rbDetail;
    TRlBounds size_{0, 0, 0, 100};
    TColor color_ = clWhite;
    TRlFrame frame_;
    bool transparent_ = false;
    bool enabled_ = true;
    bool alignToBottom_ = false;
    bool forceNewColumn_ = false;
    bool forceNewPage_ = false;

    int offsetX_ = 0;
    int offsetY_ = 0;
    long double freeSpace_ = 0;
    long double growth_ = 0;
    bool continuing_ = false;
};

class TRlBand : public TRlCustomBand {
public:
    using TRlCustomBand::TRlCustomBand;
    AnsiString ClassName() const override { return "TRlBand"; }
};
