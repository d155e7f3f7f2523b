#pragma once
// The common base of the document writers (HTML, PDF, RTF). It takes the page geometry
// from the engine at the start of a pass, turns every placed text line into a text item
// in the writer's unit, and collects the markup of a band's pictures and shapes in a band
// buffer that goes out, after the band's box, once the band's last printable has been
// handed over. The writers supply the markup through the virtual operations below.
#include "base/ansistring.h"
#include "base/set.h"
#include "base/streams.h"
#include "base/stringlist.h"
#include "graphics/colors.h"
#include "graphics/font.h"
#include "graphics/types.h"
#include "report/alignment.h"
#include "xpexport/export_filter.h"

#include <memory>

class TBitmap;
class TGraphic;
class TRlCustomBand;
class TRlCustomLabel;
class TRlFrame;
class TRlPrintable;
class TRlShape;

struct TXpFontAttrib {
    AnsiString FontName;
    int FontSize = 0;  // points
    TColor FontColor = clBlack;
    TFontStyles FontStyle;
};

// One placed text line in the writer's unit. X is the engine's anchor (left edge, right
// edge or centre by Alignment), Y the top of the line; Width and Height the measured text.
struct TXpTextRec {
    long double X = 0;
    long double Y = 0;
    long double Width = 0;
    long double Height = 0;
    TXpFontAttrib Font;
    TColor BackColor = clWhite;
    TAlignment Alignment = taLeftJustify;
};

class TXpDocumentFilter : public TXpExportFilter {
public:
    using TXpExportFilter::TXpExportFilter;
    ~TXpDocumentFilter() override;

    AnsiString ClassName() const override { return "TXpDocumentFilter"; }

    // Replaced engine operations.
    void BeginExport(int PaperWidth, int PaperHeight, TFont* Font) override;
    void EndExport() override;
    void PlaceText(long double X, long double Y, TFont* Font, TColor BackColor,
                   TAlignment Alignment, const AnsiString& Text) override;

    // ---- The document writers' operations, in slot order (WriteBox and ConvertRect
    // are declared by the export filter already, for ShapeAsFrame) ----------------------
    // Markup placing a picture (Graphic nullptr: the picture printable's own picture).
    virtual void WriteGraphic(TObject* Control, TGraphic* Graphic, const TFloatRect& R,
                              bool UniqueImage, AnsiString& Markup) = 0;
    virtual void WriteShapeImage(TRlShape* Shape, const TFloatRect& R, AnsiString& Markup) = 0;
    // Frame may be nullptr (no side drawn).
    void WriteBox(const TFloatRect& R, TColor Color, TRlFrame* Frame, bool Filled, bool LabelBox,
                  bool FixedHeight, bool FixedWidth, AnsiString& Markup) override = 0;
    // 0.1 mm to the writer's unit; sizes go through the position conversions.
    TFloatRect ConvertRect(const TFloatRect& R) override;
    // A text extent in screen pixels to the writer's unit (base: unchanged).
    virtual void ConvertSize(const TSize& Extent, long double& Width, long double& Height);
    virtual AnsiString EscapeText(const AnsiString& Text);
    // Base: the source printer's device pixel.
    virtual long double ConvertX(long double Value);
    virtual long double ConvertY(long double Value);
    // Base: rounded to an integer (halves to even).
    virtual AnsiString FormatNumber(long double Value);
    virtual void BeginBand();
    virtual void BeginDocument() = 0;
    // Text is already escaped.
    virtual void WriteText(const AnsiString& Text, const TXpTextRec& Item) = 0;
    // The band's box (when framed or not white), then the band buffer.
    virtual void WriteBand(TRlCustomBand* Band, const TFloatRect& R);
    virtual void EndDocument();
    virtual void BeginLabel(TRlPrintable* Label, int OffsetX, int OffsetY);
    virtual void EndLabel(TRlCustomLabel* Label, int OffsetX, int OffsetY, bool Unfinished);
    // Control: the rich-text printable (or any object the bitmap stands for).
    virtual void ExportRichText(TObject* Control, TBitmap* Bitmap, long double X, long double Y,
                                bool UniqueImage, bool Unfinished);
    virtual void ExportImage(TRlPrintable* Printable, int OffsetX, int OffsetY, bool Unfinished);
    virtual void ExportShape(TRlShape* Shape, int OffsetX, int OffsetY, bool Unfinished);

    // BandBuffer += every LabelLines entry followed by CR LF.
    void FlushLabelLines();
    // The document's file could not be made: the pass goes on without output (Aborted),
    // and the user is told once. The caller has already let go of what it held.
    void ReportCreateFailure();

    // ---- Fields -----------------------------------------------------------------------
    TRlPrintable* LabelPrintable = nullptr;
    int LabelOffsetX = 0;
    int LabelOffsetY = 0;
    bool BandOpen = false;
    AnsiString BandBuffer;
    int PageCount = 0;
    long double PageHeight = 0;
    long double PageWidth = 0;
    long double MarginLeft = 0;
    long double MarginTop = 0;
    long double MarginRight = 0;
    long double MarginBottom = 0;
    // Copy of the report's frame; empty when the exported object is not a report.
    std::unique_ptr<TRlFrame> PageFrame;
    AnsiString DocumentTitle;
    // Where page content goes; created and released by each writer.
    std::unique_ptr<TStream> OutStream;
    bool LabelMode = false;
    int LineCount = 0;
    std::unique_ptr<TStringList> LabelLines;
};

// ---- Shared routines of the module ------------------------------------------------------

// Replaces every occurrence of OldPattern, searched without regard to case, left to
// right; inserted text is not searched again.
AnsiString ReplaceAllIgnoreCase(const AnsiString& S, const AnsiString& OldPattern,
                                const AnsiString& NewPattern);
// Path followed by the path delimiter unless it already ends in one ("" gives "/").
AnsiString AddTrailingBackslash(const AnsiString& Path);
// Creates the folder and its missing parents; True when it exists afterwards.
bool MakeDirectories(const FilePath& Path);
// "RRGGBB", upper case.
AnsiString ColorToHtmlHex(TColor Color);
// Hexadecimal byte / 255 with four decimals and a point ("80" gives "0.5020").
AnsiString HexByteToUnit(const AnsiString& Hex);
// "r g b", each HexByteToUnit of its byte.
AnsiString ColorToPdfRgb(TColor Color);
// The RGB value 0x00BBGGRR as decimal text.
AnsiString ColorToRtfShapeValue(TColor Color);
// Source printer pixels to EMU (3600 per 0.1 mm).
int PixelsToEmu(int Pixels);
// The band's rectangle in the current print step, 0.1 mm.
TFloatRect BandRect(const TRlCustomBand* Band);
bool FrameHasAllSides(const TRlFrame* Frame);
TFloatRect FloatRect(long double X, long double Y, long double Width, long double Height);
// A bitmap in source printer pixels placed at (X, Y), measured back in 0.1 mm.
TFloatRect GraphicRect(const TGraphic* Graphic, long double X, long double Y);
TFloatRect PrintableRect(const TRlPrintable* Printable, int OffsetX, int OffsetY);
// The text's extent on the screen, in screen pixels.
TSize MeasureText(const TFont& Font, const AnsiString& Text);
// Is Control the last printable its band prints in this print step?
bool IsLastControlInBand(const TObject* Control, bool Unfinished);
bool IsOpaque(const TRlCustomLabel* Label);
