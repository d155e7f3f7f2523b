/*
 * Carries the part of a document export that does not depend on the format: it converts report
 * coordinates, collects markup band by band and writes it to the stream. The first hand-over of a
 * band opens BandBuffer, the following ones append to it, and the one from the band's last
 * printable triggers WriteBand. The format itself lies behind calls such as WriteText, WriteBox
 * and WriteGraphic. While Aborted is set, the hand-overs return at once and bands are dropped. The
 * free functions convert colours and sizes and find the printable that closes a band.
 */
#include "xpexport/document_filter.h"

#include "base/files.h"
#include "base/messages.h"
#include "base/numfmt.h"
#include "base/rounding.h"
#include "graphics/bitmap.h"
#include "graphics/graphic.h"
#include "report/band.h"
#include "report/frame.h"
#include "report/printables.h"
#include "report/printer.h"
#include "report/report.h"
#include "xpexport/settings.h"

#include <clocale>
#include <cstdint>
#include <optional>
#include <string_view>

namespace {

// A band of this colour with no frame side drawn needs no box of its own.
constexpr std::uint32_t kWhiteRGB = 0xFFFFFF;

// The factor that turns 0.1 mm into EMU, one step below 3600 in 80-bit extended.
constexpr long double kEmuPerTenthMM = 3600.0L - 0x1p-52L;

}  // namespace

TXpDocumentFilter::~TXpDocumentFilter() = default;

// Aborted is set before the dialog opens, so hand-overs arriving from then on produce nothing, and
// EndExport leaves out EndDocument.
void TXpDocumentFilter::ReportCreateFailure()
{
    Aborted = true;
    MessageDlg("File could not be created.\r\nMake sure it is not in use or specify another name",
               TMsgDlgType::mtError, mbOK);
}

// ---- The pass --------------------------------------------------------------------------

void TXpDocumentFilter::BeginExport(int PaperWidth, int PaperHeight, TFont* Font)
{
    TXpExportFilter::BeginExport(PaperWidth, PaperHeight, Font);
    BaseName = OutputFileName;
    LabelLines = std::make_unique<TStringList>();
    LabelMode = false;
    BandOpen = false;
    if (SourcePrinter) {
        DocumentTitle = SourcePrinter->Title();
        PageCount = SourcePrinter->PageCount();
    }
    // The conversions below run while PageHeight is still 0, so a writer whose ConvertY
    // flips against it gets plain distances here.
    PageHeight = 0;
    if (auto* report = dynamic_cast<TRlCustomReport*>(ExportedReport)) {
        PageFrame = std::make_unique<TRlFrame>(report->Frame());
        const TRlPageSetup& page = report->Page();
        // The page setup holds millimetres; the conversions take 0.1 mm.
        MarginLeft = ConvertX(page.LeftMargin() * 10);
        MarginTop = ConvertY(page.TopMargin() * 10);
        MarginRight = ConvertX(page.RightMargin() * 10);
        MarginBottom = ConvertY(page.BottomMargin() * 10);
    }
    // Both sizes are converted before either is stored, because ConvertY still has to see a
    // PageHeight of 0. BeginDocument comes last and finds the margins and the page size in place.
    const long double height = ConvertY(PaperHeight);
    const long double width = ConvertX(PaperWidth);
    PageHeight = height;
    PageWidth = width;
    BeginDocument();
}

void TXpDocumentFilter::EndExport()
{
    // The lists go also when EndDocument fails.
    auto release = [this] {
        if (LabelLines)
            LabelLines->Clear();
        LabelLines.reset();
        PageFrame.reset();
    };
    try {
        // An aborted pass has no document to finish, but its lists are released all the same.
        if (!Aborted)
            EndDocument();
    } catch (...) {
        release();
        throw;
    }
    release();
    TXpExportFilter::EndExport();
}

void TXpDocumentFilter::PlaceText(long double X, long double Y, TFont* Font, TColor BackColor,
                                  TAlignment Alignment, const AnsiString& Text)
{
    if (Aborted || !Font)
        return;
    TXpTextRec item;
    item.X = ConvertX(X);
    item.Y = ConvertY(Y);
    // The raw text is measured, not the escaped one, since characters added by EscapeText take no
    // room on the page.
    ConvertSize(MeasureText(*Font, Text), item.Width, item.Height);
    item.Font.FontName = Font->Name();
    item.Font.FontSize = Font->Size();
    item.Font.FontColor = Font->Color();
    item.Font.FontStyle = Font->Style();
    item.BackColor = BackColor;
    item.Alignment = Alignment;
    WriteText(EscapeText(Text), item);
    // EndLabel sizes the label's box from this count; BeginLabel sets it back to 0.
    ++LineCount;
}

// ---- Base conversions ----------------------------------------------------------------

TFloatRect TXpDocumentFilter::ConvertRect(const TFloatRect& R)
{
    // Width and height pass through the same conversions as positions, so a ConvertY that flips
    // against the page height would flip the height here too.
    return FloatRect(ConvertX(R.X), ConvertY(R.Y), ConvertX(R.Width), ConvertY(R.Height));
}

void TXpDocumentFilter::ConvertSize(const TSize& Extent, long double& Width, long double& Height)
{
    Width = Extent.cx;
    Height = Extent.cy;
}

AnsiString TXpDocumentFilter::EscapeText(const AnsiString& Text) { return Text; }

long double TXpDocumentFilter::ConvertX(long double Value)
{
    // Without a printer the value stays in 0.1 mm and is only rounded to a whole number.
    return SourcePrinter ? SourcePrinter->PrinterPixelX(Value) : RoundInt(Value);
}

long double TXpDocumentFilter::ConvertY(long double Value)
{
    return SourcePrinter ? SourcePrinter->PrinterPixelY(Value) : RoundInt(Value);
}

AnsiString TXpDocumentFilter::FormatNumber(long double Value)
{
    // A half goes to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    return IntToStr(RoundHalfEven(Value));
}

void TXpDocumentFilter::EndDocument() {}

// ---- The band buffer -------------------------------------------------------------------

void TXpDocumentFilter::BeginBand()
{
    BandOpen = true;
    BandBuffer.clear();
}

void TXpDocumentFilter::WriteBand(TRlCustomBand* Band, const TFloatRect& R)
{
    // No stream: the writer's file has ended (or never began); the band is dropped.
    if (Aborted || !Band || !OutStream) {
        BandBuffer.clear();
        BandOpen = false;
        return;
    }
    const bool opaque = ColorToRGB(Band->Color()) != kWhiteRGB;
    // The box is written ahead of the buffer, so the band's background and frame precede its
    // contents. A white band with a frame gets the box without a fill.
    if (Band->Frame().DrawsAnySide() || opaque) {
        AnsiString markup;
        WriteBox(R, Band->Color(), &Band->Frame(), opaque, false, true, true, markup);
        markup += kCrLf;
        OutStream->WriteString(markup);
    }
    OutStream->WriteString(BandBuffer);
    BandOpen = false;
    BandBuffer.clear();
}

namespace {

// The band close that every hand-over ends with.
void CloseBandAfter(TXpDocumentFilter& filter, TRlPrintable* printable, bool unfinished)
{
    if (!printable || !IsLastControlInBand(printable, unfinished))
        return;
    TRlCustomBand* band = printable->ParentBand();
    // The rectangle is read only now, when the last printable has been handed over, so it includes
    // the growth the band has received by then.
    filter.WriteBand(band, filter.ConvertRect(BandRect(band)));
}

}  // namespace

void TXpDocumentFilter::ExportImage(TRlPrintable* Printable, int OffsetX, int OffsetY, bool Unfinished)
{
    if (Aborted || !Printable)
        return;
    // Nothing announces the start of a band to the picture, rich-text and shape hand-overs;
    // whichever comes first opens it.
    if (!BandOpen)
        BeginBand();
    const TFloatRect r = ConvertRect(PrintableRect(Printable, OffsetX, OffsetY));
    AnsiString markup;
    // No bitmap is passed, so the picture has to come from the printable itself.
    WriteGraphic(Printable, nullptr, r, false, markup);
    BandBuffer += markup;
    BandBuffer += kCrLf;
    CloseBandAfter(*this, Printable, Unfinished);
}

void TXpDocumentFilter::ExportRichText(TObject* Control, TBitmap* Bitmap, long double X,
                                       long double Y, bool UniqueImage, bool Unfinished)
{
    if (Aborted || !Bitmap)
        return;
    if (!BandOpen)
        BeginBand();
    // The size comes from the bitmap's pixels, not from the control's bounds, because a rich-text
    // bitmap also covers the height gained by stretching.
    const TFloatRect r = ConvertRect(GraphicRect(Bitmap, X, Y));
    AnsiString markup;
    WriteGraphic(Control, Bitmap, r, UniqueImage, markup);
    BandBuffer += markup;
    BandBuffer += kCrLf;
    // A control that is not a printable becomes null here, and the band then stays open.
    CloseBandAfter(*this, dynamic_cast<TRlPrintable*>(Control), Unfinished);
}

void TXpDocumentFilter::ExportShape(TRlShape* Shape, int OffsetX, int OffsetY, bool Unfinished)
{
    if (Aborted || !Shape)
        return;
    if (!BandOpen)
        BeginBand();
    // Kept in 0.1 mm, because ShapeAsFrame takes the rectangle unconverted while WriteBox and
    // WriteShapeImage get it converted.
    const TFloatRect r = PrintableRect(Shape, OffsetX, OffsetY);
    const TRlShapeType kind = Shape->Shape();
    const TBrushStyle brush = Shape->Brush().Style();
    // Lines, pairs of sides and rectangles with a solid or clear brush can be expressed as frames.
    // A rectangle with another brush, or another kind of shape, goes out through WriteShapeImage.
    const bool asFrames = kind == rlsVertLine || kind == rlsHorLine || kind == rlsTopAndBottom ||
                          kind == rlsRightAndLeft ||
                          (kind == rlsRectangle && (brush == bsSolid || brush == bsClear));
    if (asFrames) {
        if (Shape->Frame().DrawsAnySide()) {
            const TRlCustomBand* band = Shape->ParentBand();
            AnsiString box;
            WriteBox(ConvertRect(r), band ? band->Color() : clWhite, &Shape->Frame(), false, false,
                     true, true, box);
            BandBuffer += box;
            BandBuffer += kCrLf;
        }
        BandBuffer += ShapeAsFrame(Shape, r);
        BandBuffer += kCrLf;
    } else {
        AnsiString markup;
        WriteShapeImage(Shape, ConvertRect(r), markup);
        BandBuffer += markup;
        BandBuffer += kCrLf;
    }
    CloseBandAfter(*this, Shape, Unfinished);
}

// ---- Label frames ----------------------------------------------------------------------

void TXpDocumentFilter::BeginLabel(TRlPrintable* Label, int OffsetX, int OffsetY)
{
    // Opens the bracket that EndLabel closes. Texts placed in between are counted in LineCount,
    // and LabelPrintable with its offsets identifies the label they belong to.
    LabelMode = true;
    LineCount = 0;
    if (LabelLines)
        LabelLines->Clear();
    LabelPrintable = Label;
    LabelOffsetX = OffsetX;
    LabelOffsetY = OffsetY;
    if (!BandOpen)
        BeginBand();
}

void TXpDocumentFilter::EndLabel(TRlCustomLabel* Label, int OffsetX, int OffsetY, bool Unfinished)
{
    if (Aborted || !Label)
        return;
    LabelPrintable = nullptr;
    LabelMode = false;
    TFloatRect r = PrintableRect(Label, OffsetX, OffsetY);
    const long double labelHeight = r.Height;
    const long double factor = SourcePrinter ? SourcePrinter->YFactor() : TRlPrinter::kScreenFactor;
    // Adds 2 pixels to the height of the lines and converts back to 0.1 mm: 3 lines of 16 pixels
    // at a factor of 0.4 give (48 + 2) / 0.4 = 125.
    const long double h =
        (static_cast<long double>(MeasureText(Label->Font(), "W").cy) * LineCount + 2) / factor;
    // A label with one line, or one taller than its text, keeps its own height. With h at 125 and
    // three lines, a label 100 high is widened downwards to 125, while one 200 high stays as it
    // is.
    const bool keepHeight = h < labelHeight || LineCount == 1;
    if (!keepHeight)
        r.Height = h;
    AnsiString markup;
    WriteBox(ConvertRect(r), Label->Color(), &Label->Frame(), IsOpaque(Label), true,
             h < labelHeight, !Label->AutoSize(), markup);
    BandBuffer += markup;
    BandBuffer += kCrLf;
    // The collected lines follow the box in the buffer, so the label's background comes before its
    // text.
    FlushLabelLines();
    CloseBandAfter(*this, Label, Unfinished);
}

void TXpDocumentFilter::FlushLabelLines()
{
    if (!LabelLines)
        return;
    // The list is not emptied here; BeginLabel does that for the next label.
    for (int i = 0; i < LabelLines->Count(); ++i) {
        BandBuffer += LabelLines->Strings(i);
        BandBuffer += kCrLf;
    }
}

// ---- Shared routines -------------------------------------------------------------------

AnsiString ReplaceAllIgnoreCase(const AnsiString& S, const AnsiString& OldPattern,
                                const AnsiString& NewPattern)
{
    // An empty pattern would be found at every position without moving the search forward, so the
    // loop below would not end.
    if (OldPattern.empty() || S.empty())
        return S;
    // Matches are found in the upper-case copy but cut out of S, which relies on both having the
    // same length. Inserted text is not searched again, so replacing "a" by "aa" ends after one
    // pass.
    const AnsiString upper = AnsiUpperCase(S);
    const AnsiString pattern = AnsiUpperCase(OldPattern);
    AnsiString result;
    result.reserve(S.size());
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = upper.find(pattern, from);
        if (at == AnsiString::npos)
            break;
        result.append(S, from, at - from);
        result += NewPattern;
        from = at + pattern.size();
    }
    result.append(S, from, AnsiString::npos);
    return result;
}

AnsiString AddTrailingBackslash(const AnsiString& Path)
{
    if (!Path.empty() && Path.back() == PathDelim)
        return Path;
    // An empty path also arrives here and becomes the delimiter alone.
    return Path + PathDelim;
}

bool MakeDirectories(const FilePath& Path)
{
    ForceDirectories(Path);
    // The answer is whether the directory is there now, so one that already existed counts as
    // success.
    return DirectoryExists(Path);
}

AnsiString ColorToHtmlHex(TColor Color)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::uint32_t rgb = ColorToRGB(Color);
    // The bytes are taken out singly to put red first: 0x0000FF, whose low byte is red, becomes
    // FF0000.
    const int bytes[3] = {GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)};
    AnsiString s;
    for (int b : bytes) {
        s += kHex[(b >> 4) & 0xF];
        s += kHex[b & 0xF];
    }
    return s;
}

// Turns hexadecimal digits of either case into a fraction of 255 with four decimals: 80 is 128 /
// 255, about 0.5020. An empty text, a character that is no hexadecimal digit, or a value beyond 32
// bits counts as 0.
AnsiString HexByteToUnit(const AnsiString& Hex)
{
    long long value = 0;
    bool valid = !Hex.empty();
    for (char c : Hex) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else {
            valid = false;
            break;
        }
        value = value * 16 + digit;
        // Stopping at 32 bits keeps the multiplication from overflowing, however long the text is.
        if (value > 0xFFFFFFFFLL) {
            valid = false;
            break;
        }
    }
    if (!valid)
        value = 0;
    // FormatFixed never looks at the locale; the replacement keeps the rule visible for
    // any separator a future formatter might take from it.
    AnsiString text = FormatFixed(static_cast<long double>(value) / 255, 4);
    const char* sep = std::localeconv() ? std::localeconv()->decimal_point : ".";
    if (sep && *sep && AnsiString(sep) != ".")
        text = ReplaceAllIgnoreCase(text, sep, ".");
    return text;
}

AnsiString ColorToPdfRgb(TColor Color)
{
    // Every text names its colour, and a page has one or two: the last one's figures are
    // kept (they depend on nothing but the colour and the separator).
    struct TKept {
        std::uint32_t Rgb;
        AnsiString Separator;
        AnsiString Text;
    };
    // Each thread has its own slot, so the kept value needs no lock.
    thread_local std::optional<TKept> kept;
    const std::uint32_t rgb = ColorToRGB(Color);
    const std::lconv* conv = std::localeconv();
    const std::string_view separator = conv && conv->decimal_point ? conv->decimal_point : ".";
    if (kept && kept->Rgb == rgb && kept->Separator == separator)
        return kept->Text;
    const AnsiString hex = ColorToHtmlHex(Color);
    AnsiString text = HexByteToUnit(hex.substr(0, 2)) + " " + HexByteToUnit(hex.substr(2, 2)) + " " +
                      HexByteToUnit(hex.substr(4, 2));
    // The separator is stored as a copy, because the view points into storage that a later locale
    // call may overwrite.
    kept = TKept{rgb, AnsiString(separator), text};
    return text;
}

// The number is decimal with red in the low byte, so pure blue, 0xFF0000, gives 16711680.
AnsiString ColorToRtfShapeValue(TColor Color) { return IntToStr(ColorToRGB(Color)); }

int PixelsToEmu(int Pixels)
{
    const long double perUnit = ExportSettings().PixelsPerUnitX;
    // Without a scale there is nothing to divide by, and the result is 0. At 0.4 pixels per 0.1
    // mm, 100 pixels are 250 tenths, or 900000 EMU.
    if (perUnit == 0)
        return 0;
    return RoundInt(static_cast<long double>(Pixels) / perUnit * kEmuPerTenthMM);
}

TFloatRect BandRect(const TRlCustomBand* Band)
{
    if (!Band)
        return {};
    // Growth counts towards the height, so the rectangle covers the band as stretched: 200 high
    // with a growth of 50 gives 250.
    return FloatRect(Band->OffsetX(), Band->OffsetY(), Band->Size().Width,
                     Band->Size().Height + Band->Growth());
}

bool FrameHasAllSides(const TRlFrame* Frame)
{
    return Frame && Frame->DrawTop() && Frame->DrawRight() && Frame->DrawBottom() &&
           Frame->DrawLeft();
}

TFloatRect FloatRect(long double X, long double Y, long double Width, long double Height)
{
    return {X, Y, Width, Height};
}

TFloatRect GraphicRect(const TGraphic* Graphic, long double X, long double Y)
{
    // The pixels are divided by the export scale to get 0.1 mm: 480 pixels at 4 per unit give 120.
    // A missing graphic or a scale of 0 leaves that side at 0.
    const TXpExportSettings& settings = ExportSettings();
    long double w = 0;
    long double h = 0;
    if (Graphic && settings.PixelsPerUnitX != 0)
        w = Graphic->Width() / settings.PixelsPerUnitX;
    if (Graphic && settings.PixelsPerUnitY != 0)
        h = Graphic->Height() / settings.PixelsPerUnitY;
    return FloatRect(X, Y, w, h);
}

TFloatRect PrintableRect(const TRlPrintable* Printable, int OffsetX, int OffsetY)
{
    if (!Printable)
        return {};
    const TRlBounds& s = Printable->Size();
    // The offsets move the position only; the size is the printable's own, without the growth that
    // BandRect adds.
    return FloatRect(s.Left + OffsetX, s.Top + OffsetY, s.Width, s.Height);
}

TSize MeasureText(const TFont& Font, const AnsiString& Text) { return TextExtent(Font, Text); }

// Tells the hand-overs whether this printable ends its band in the current step. A first step and
// a continuation need different answers, since a continuation prints only some of the children. A
// control whose parent is not a band closes none.
bool IsLastControlInBand(const TObject* Control, bool Unfinished)
{
    const auto* printable = dynamic_cast<const TRlPrintable*>(Control);
    if (!printable)
        return false;
    const auto* band = dynamic_cast<const TRlCustomBand*>(printable->Parent());
    if (!band)
        return false;
    if (!Unfinished) {
        // The enabled child with the highest index; children that are not printables
        // print nothing and so do not count.
        for (int i = band->ControlCount() - 1; i >= 0; --i) {
            const auto* child = dynamic_cast<const TRlPrintable*>(band->Controls(i));
            // Disabled children are passed over: they hand nothing over, so waiting for one of
            // them would leave the band open.
            if (child && child->Enabled())
                return child == printable;
        }
        return false;
    }
    // A continuation step prints only the unfinished printables; a child that is not a
    // printable counts as finished.
    for (int i = band->ControlCount() - 1; i >= 0; --i) {
        const auto* child = dynamic_cast<const TRlPrintable*>(band->Controls(i));
        // With children A, B and C of which A and B are unfinished, B closes the band, although C
        // has the higher index.
        if (child && !child->PrintComplete())
            return child == printable;
    }
    // No printable in the band is still unfinished, so the one asking is taken as the last.
    return true;
}

bool IsOpaque(const TRlCustomLabel* Label) { return Label && !Label->Transparent(); }
