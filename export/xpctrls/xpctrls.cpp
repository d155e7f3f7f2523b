/*
 * Prints a data-bound picture and a rich text, and also hands them to the document writer when the
 * report is exported through one. Both ask ExportingToDocument, which finds the writer through the
 * printable's report. The rich text is first measured without drawing, the band is stretched while
 * text is left over, and the range is then rendered to the page and, during such an export, once
 * more into a bitmap. NextChar and PrintComplete carry the state from one print step to the next.
 */
#include "xpctrls/xpctrls.h"

#include "base/rounding.h"
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "report/band.h"
#include "report/printer.h"
#include "report/report.h"
#include "xpexport/document_filter.h"

#include <algorithm>

namespace {

constexpr int kTwipsPerInch = 1440;
constexpr long double kTenthsPerInch = 254;
// A new rich-text printable is 100 x 100 screen pixels.
constexpr long double kNewSizeTenths = 100 * kTenthsPerInch / kScreenPixelsPerInch;

// Null when the printable has no report, the report has no filter, or the filter is of another
// kind.
TXpDocumentFilter* DocumentFilterOf(const TRlPrintable* Printable)
{
    TRlCustomReport* report = Printable->Report();
    return report ? dynamic_cast<TXpDocumentFilter*>(report->ExportFilter()) : nullptr;
}

// Logical pixels per inch of a printer's canvas.
int PixelsPerInchX(const TRlPrinter& printer)
{
    // The factor is in pixels per 0.1 mm, so 2.3622 gives 600. The lower limit of 1 keeps the
    // result usable as a divisor in the twips conversions.
    return std::max(1, RoundInt(printer.XFactor() * kTenthsPerInch));
}

int PixelsPerInchY(const TRlPrinter& printer)
{
    return std::max(1, RoundInt(printer.YFactor() * kTenthsPerInch));
}

TParaAlignment ToParagraph(TAlignment a)
{
    switch (a) {
    case taRightJustify: return paRightJustify;
    case taCenter: return paCenter;
    default: return paLeftJustify;
    }
}

TAlignment FromParagraph(TParaAlignment a)
{
    switch (a) {
    case paRightJustify: return taRightJustify;
    case paCenter: return taCenter;
    default: return taLeftJustify;
    }
}

}  // namespace

bool ExportingToDocument(const TRlPrintable* Printable)
{
    if (!Printable || !Printable->Enabled())
        return false;
    TRlCustomReport* report = Printable->Report();
    return report && report->Exporting() && DocumentFilterOf(Printable) != nullptr;
}

void SendPicturePrintable(TRlPrintable* Printable, int OffsetX, int OffsetY, bool Unfinished)
{
    if (ExportingToDocument(Printable))
        DocumentFilterOf(Printable)->ExportImage(Printable, OffsetX, OffsetY, Unfinished);
}

void SendRichTextBitmap(TRlPrintable* Printable, TXpDocumentFilter* Filter, TBitmap* Bitmap,
                        long double X, long double Y, bool UniqueImage, bool Unfinished)
{
    Filter->ExportRichText(Printable, Bitmap, X, Y, UniqueImage, Unfinished);
}

// --- TXpDBImage ----------------------------------------------------------------------

void TXpDBImage::PrintAt(int OffsetX, int OffsetY)
{
    if (!ExportingToDocument(this)) {
        TRlDBImage::PrintAt(OffsetX, OffsetY);
        return;
    }
    // The writer takes the picture the printable holds: load the current record's first,
    // or it would get the one of the record printed before; the page then prints the same
    // picture, read once.
    LoadPicture();
    SendPicturePrintable(this, OffsetX, OffsetY, !PrintComplete());
    PrintLoaded(OffsetX, OffsetY);
}

// --- TXpCustomRichText -----------------------------------------------------------------

// The record and state of one print step.
struct TXpCustomRichText::Step {
    TFormatRange range;
    TRlPrinter* printer = nullptr;
    int offsetX = 0;
    int offsetY = 0;
    // Holds what the last Stretch returned, in 0.1 mm; it is replaced at each stretch, not summed
    // up here, and is added to the printable's height.
    long double growth = 0;
    bool unfinished = false;
};

TXpCustomRichText::TXpCustomRichText(TComponent* owner)
    : TRlPrintable(owner), editor_(std::make_unique<TXpRichEdit>())
{
    editor_->SetParent(this);
    editor_->SetBorder(false);
    SetBounds(0, 0, kNewSizeTenths, kNewSizeTenths);
    PlaceEditor();
}

TXpCustomRichText::~TXpCustomRichText() = default;

void TXpCustomRichText::DefineProperties(TPublisher<TXpCustomRichText>& p)
{
    using C = TXpCustomRichText;
    p.Bool("AutoStretch", &C::AutoStretch, &C::SetAutoStretch);
    p.Enum("Alignment", AlignmentNames(), &C::Alignment, &C::SetAlignment).Default(taLeftJustify);
    p.Colour("Color", &C::Color, &C::SetColor).Default(clWindow);
    p.Object("Font", [](C& c) -> TPersistent* { return &c.Font(); });
}

void TXpCustomRichText::PlaceEditor() const
{
    // The printable's bounds have no change notification of their own, so the editor
    // is placed whenever it is reached.
    editor_->SetBounds(1, 1, Width() - 2, Height() - 2);
}

TXpRichEdit& TXpCustomRichText::Editor()
{
    PlaceEditor();
    return *editor_;
}

const TXpRichEdit& TXpCustomRichText::Editor() const
{
    PlaceEditor();
    return *editor_;
}

TAlignment TXpCustomRichText::Alignment() const
{
    return FromParagraph(editor_->Alignment());
}

void TXpCustomRichText::SetAlignment(TAlignment a)
{
    editor_->SetAlignment(ToParagraph(a));
}

TColor TXpCustomRichText::Color() const
{
    return editor_->Color();
}

void TXpCustomRichText::SetColor(TColor c)
{
    editor_->SetColor(c);
    TRlPrintable::SetColor(c);  // what reads the printable's colour sees the editor's
}

void TXpCustomRichText::LoadFromFile(const FilePath& fileName)
{
    // The file is opened first, so one that cannot be read raises before the editor's text is
    // touched.
    TFileStream stream(fileName, fmOpenRead);
    Editor().LoadFromStream(stream);
}

// Formats the step's range and returns the position at which the next step has to start. Without
// render it only measures. With render it draws on the page and, in a document export, formats the
// same range again into a bitmap as large as the printable plus its growth. The result returned is
// the page's, not the bitmap's.
int TXpCustomRichText::RenderRange(Step& step, bool render)
{
    if (!render)
        return editor_->FormatRange(step.range, false);
    const int result = editor_->FormatRange(step.range, true);
    if (ExportingToDocument(this)) {
        const TRlPrinter& printer = *step.printer;
        const TRlBounds& s = Size();
        auto bitmap = std::make_unique<TBitmap>(printer.PrinterPixelX(s.Width),
                                                printer.PrinterPixelY(s.Height + step.growth));
        // The copy keeps the character range and the page's pixels per inch, so the bitmap starts
        // at the same character and resolution; only the canvases and rectangles differ.
        TFormatRange copy = step.range;
        copy.Canvas = copy.TargetCanvas = &bitmap->Canvas();
        copy.Rect = Rect(0, 0, bitmap->Width() * kTwipsPerInch / copy.PixelsPerInchX,
                         bitmap->Height() * kTwipsPerInch / copy.PixelsPerInchY);
        copy.PageRect = copy.Rect;
        editor_->FormatRange(copy, true);
        // The bitmap is freed at the end of this block, so the writer has to take what it needs
        // from it during the call.
        SendRichTextBitmap(this, DocumentFilterOf(this), bitmap.get(), s.Left + step.offsetX,
                           s.Top + step.offsetY, true, step.unfinished);
    }
    return result;
}

void TXpCustomRichText::PrintAt(int OffsetX, int OffsetY)
{
    TRlPrinter* printer = CurrentPrinter();
    TCanvas* canvas = CurrentCanvas();
    // With nowhere to draw, only the base class runs; NextChar stays as it was.
    if (!printer || !canvas) {
        TRlPrintable::PrintAt(OffsetX, OffsetY);
        return;
    }
    PlaceEditor();
    const TRlBounds& s = Size();
    const int lx = PixelsPerInchX(*printer);
    const int ly = PixelsPerInchY(*printer);

    Step step;
    step.printer = printer;
    step.offsetX = OffsetX;
    step.offsetY = OffsetY;
    TFormatRange& fr = step.range;
    fr.Canvas = fr.TargetCanvas = canvas;
    fr.PixelsPerInchX = lx;
    fr.PixelsPerInchY = ly;
    // Each edge is rounded to a printer pixel first and then turned into twips: pixel 300 at 600
    // per inch gives 300 * 1440 / 600 = 720.
    fr.Rect = Rect(printer->PrinterPixelX(s.Left + OffsetX) * kTwipsPerInch / lx,
                   printer->PrinterPixelY(s.Top + OffsetY) * kTwipsPerInch / ly,
                   printer->PrinterPixelX(s.Left + OffsetX + s.Width) * kTwipsPerInch / lx,
                   printer->PrinterPixelY(s.Top + OffsetY + s.Height) * kTwipsPerInch / ly);
    fr.PageRect = Rect(0, 0, printer->PaperWidthPixels() * kTwipsPerInch / lx,
                       printer->PaperHeightPixels() * kTwipsPerInch / ly);

    // Taken before the code below changes PrintComplete, so the writer learns the state in which
    // the step began.
    step.unfinished = !PrintComplete();
    // A completed printable starts its text afresh; one left unfinished goes on from where the
    // last step stopped.
    if (PrintComplete())
        NextChar = 0;
    const int textLen = editor_->GetTextLen();
    // CpMin stays fixed for the whole step while NextChar takes the results, so the measuring and
    // rendering passes all begin at the same character.
    fr.CpMin = NextChar;
    fr.CpMax = -1;
    // Our canvases know one mapping only (device pixels), so there is no mapping mode
    // to set and restore around the step.

    NextChar = RenderRange(step, false);
    TRlCustomBand* band = ParentBand();
    if (textLen > NextChar && autoStretch_ && band && textLen > 0) {
        SetPrintComplete(false);
        // Grows while text is left over and the page has room.
        while (NextChar < textLen && band->CanStretch(kStretchStep)) {
            step.growth = band->Stretch(kStretchStep);
            // Only the bottom edge moves: the line width stays the same, and each pass measures
            // the same text in a taller rectangle.
            fr.Rect.Bottom =
                printer->PrinterPixelY(s.Top + OffsetY + s.Height + step.growth) * kTwipsPerInch / ly;
            NextChar = RenderRange(step, false);
        }
        NextChar = RenderRange(step, true);
        // Reaching the end, or a result of -1, finishes the text. Otherwise, as when 400 of 1000
        // characters fitted, PrintComplete stays false and the next step starts at 400.
        if (NextChar >= textLen || NextChar == -1) {
            NextChar = textLen;
            SetPrintComplete(true);
        }
    } else {
        // Reached when the text fits, and also when AutoStretch is off or there is no parent band.
        // The step then counts as complete, and text beyond the rectangle is not continued.
        NextChar = RenderRange(step, true);
        SetPrintComplete(true);
        TRlPrintable::PrintAt(OffsetX, OffsetY);
    }
    // The format cache is kept between the steps of one text and released after its last.
    if (PrintComplete())
        editor_->ReleaseFormatCache();
}

void RegisterXpControlClasses()
{
    RegisterComponentClass<TXpDBImage>("TXpDBImage");
    RegisterComponentClass<TXpCustomRichText>("TXpCustomRichText");
}
