/*
 * Converts report lengths to device pixels and holds the pages of one generation. BeginDoc clears
 * the store and sets the paper size, NewPage closes the previous canvas and opens the next, and
 * EndDoc closes the last. A kept page records into a metafile owned by pages_; otherwise the
 * canvas stands alone and only the page counter grows.
 */
#include "report/printer.h"

#include "base/errors.h"
#include "base/rounding.h"
#include "graphics/canvas.h"
#include "graphics/metafile.h"

TRlPrinter::TRlPrinter() = default;
TRlPrinter::~TRlPrinter() = default;

int TRlPrinter::PrinterPixelX(long double v) const { return RoundInt((v - leftOffset_) * xFactor_); }
int TRlPrinter::PrinterPixelY(long double v) const { return RoundInt((v - topOffset_) * yFactor_); }
int TRlPrinter::SizeX(long double v) const { return RoundInt(v * xFactor_); }
int TRlPrinter::SizeY(long double v) const { return RoundInt(v * yFactor_); }
// A4 is 2100 tenths wide: 2100 * 96 / 254 = 793.7, so 794 pixels.
int TRlPrinter::PaperWidthPixels() const { return SizeX(paperWidth_); }
int TRlPrinter::PaperHeightPixels() const { return SizeY(paperHeight_); }

TMetafile* TRlPrinter::PageMetafile(int n) const
{
    if (n < 1 || n > PageCount())
        throw EListError("Page " + IntToStr(n) + " out of range (1 to " + IntToStr(PageCount()) + ")");
    return pages_[std::size_t(n - 1)].get();
}

void TRlPrinter::SelectPage(int n)
{
    // Called for its range check, which throws before selected_ changes.
    PageMetafile(n);
    selected_ = n;
}

TMetafile* TRlPrinter::CurrentPage() const
{
    return selected_ >= 1 && selected_ <= PageCount() ? pages_[std::size_t(selected_ - 1)].get() : nullptr;
}

void TRlPrinter::BeginDoc(long double paperWidth, long double paperHeight)
{
    Clear();
    paperWidth_ = paperWidth;
    paperHeight_ = paperHeight;
}

void TRlPrinter::NewPage()
{
    EndPage();
    ++generated_;
    if (keep_) {
        auto page = std::make_unique<TMetafile>();
        page->SetSize(PaperWidthPixels(), PaperHeightPixels());
        canvas_ = std::make_unique<TMetafileCanvas>(*page);
        // Moving the pointer leaves the metafile at its address, so the canvas stays attached.
        pages_.push_back(std::move(page));
    } else {
        canvas_ = std::make_unique<TCanvas>();
    }
}

void TRlPrinter::EndPage()
{
    canvas_.reset();
}

void TRlPrinter::EndDoc()
{
    EndPage();
}

TCanvas* TRlPrinter::Canvas() const
{
    return canvas_.get();
}

void TRlPrinter::Clear()
{
    // Released before the pages, since it may still refer to the last metafile.
    canvas_.reset();
    pages_.clear();
    selected_ = 0;
    generated_ = 0;
}
