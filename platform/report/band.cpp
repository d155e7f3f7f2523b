/*
 * Prints one band step by step. PrintStep stores the position and free space, rewinds the children
 * on a fresh step, fills the strip, prints the children in index order and draws the frame last. A
 * child may call Stretch while it prints; the added strip is painted at once and growth_ rises, so
 * later children and the frame see the taller band. Unfinished then tells the page generator
 * whether another, continuing step is needed.
 */
#include "report/band.h"

#include "base/errors.h"
#include "base/rounding.h"
#include "report/paint.h"
#include "report/printer.h"
#include "report/report.h"

namespace {

// An inch is 254 tenths of a millimetre and 96 form pixels, so a length of 254 becomes 96.
constexpr long double kTenthsPerPixel = 254.0L / 96.0L;
constexpr long double kEpsilon = 1e-6L;

}  // namespace

TRlCustomBand::TRlCustomBand(TComponent* owner) : TRlReportControl(owner) {}
TRlCustomBand::~TRlCustomBand() = default;

TRlBounds TRlCustomBand::Size() const
{
    TRlBounds s = size_;
    if (s.Width <= 0)
        if (TRlCustomReport* report = Report())
            s.Width = report->ColumnWidth();
    return s;
}

int TRlCustomBand::Width() const { return RoundInt(Size().Width / kTenthsPerPixel); }
int TRlCustomBand::Height() const { return RoundInt(size_.Height / kTenthsPerPixel); }

int TRlCustomBand::PrintableCount() const
{
    int n = 0;
    for (int i = 0; i < ControlCount(); ++i)
        if (Controls(i)->AsPrintable())
            ++n;
    return n;
}

TRlPrintable* TRlCustomBand::Printables(int index) const
{
    int n = 0;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* p = Controls(i)->AsPrintable()) {
            if (n == index)
                return p;
            ++n;
        }
    // A negative index ends here too, since n starts at 0 and never matches it.
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

bool TRlCustomBand::CanStretch(long double amount) const
{
    // With height 100, growth 20 and free space 150, an amount of 30 still fits and 31 does not.
    return size_.Height + growth_ + amount <= freeSpace_ + kEpsilon;
}

long double TRlCustomBand::StretchRoom() const
{
    const long double room = freeSpace_ - size_.Height - growth_;
    return room > 0 ? room : 0;
}

long double TRlCustomBand::Stretch(long double amount)
{
    if (amount > 0) {
        // Painted before growth_ changes, because the new strip starts at the old bottom. Filling
        // the whole band again would cover children already printed.
        PaintStrip(offsetY_ + size_.Height + growth_, amount);
        growth_ += amount;
    }
    return growth_;
}

void TRlCustomBand::PaintStrip(long double top, long double height) const
{
    if (transparent_)
        return;
    TRlCustomReport* report = Report();
    TRlPrinter* printer = report ? report->CurrentPrinter() : nullptr;
    TCanvas* canvas = printer ? printer->Canvas() : nullptr;
    if (canvas)
        PaintFill(*canvas, *printer, TRlBounds{(long double)offsetX_, top, Size().Width, height}, color_);
}

bool TRlCustomBand::Unfinished() const
{
    // Disabled printables are skipped by PrintStep, so counting one here would keep the band
    // continuing without progress.
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* p = Controls(i)->AsPrintable())
            if (p->Enabled() && !p->PrintComplete())
                return true;
    return false;
}

void TRlCustomBand::PrintStep(int x, int y, long double freeSpace, bool continuing)
{
    offsetX_ = x;
    offsetY_ = y;
    freeSpace_ = freeSpace;
    growth_ = 0;
    continuing_ = continuing;

    // Children may be added or removed while printing only by mistake; take a copy.
    std::vector<TRlPrintable*> printables;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* p = Controls(i)->AsPrintable())
            printables.push_back(p);
    // A continuing step must not rewind, or a long text would start again from its first line.
    if (!continuing)
        for (TRlPrintable* p : printables)
            p->ResetPrint();

    PaintStrip(y, size_.Height);
    for (TRlPrintable* p : printables) {
        if (!p->Enabled())
            continue;
        if (continuing && p->PrintComplete())
            continue;
        p->PrintAt(x, y);
    }

    TRlCustomReport* report = Report();
    TRlPrinter* printer = report ? report->CurrentPrinter() : nullptr;
    if (TCanvas* canvas = printer ? printer->Canvas() : nullptr)
        PaintFrame(*canvas, *printer, frame_, TRlBounds{(long double)x, (long double)y, Size().Width, PrintHeight()});
}
