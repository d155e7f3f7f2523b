/*
 * Turns the text lines, boxes, shapes and pictures of a report into one RTF document.
 * BeginDocument sets up a spool for the body and empty font and colour lists, and each page then
 * becomes a braced group in that spool. Text and borders name fonts and colours by their number in
 * the lists, adding new ones as they come. EndDocument can therefore build the header only after
 * the last page, and writes header, body and closing brace in that order. The box, shape and
 * picture methods write nothing themselves: they hand markup back through a string.
 */
#include "xpexport/rtf_filter.h"

#include "base/errors.h"
#include "base/files.h"
#include "base/stringlist.h"
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "report/band.h"
#include "report/printables.h"
#include "xpexport/settings.h"

#include <QDateTime>

#include <memory>

namespace {

constexpr const char* kDisplayName = "Rich Text Format";
constexpr const char* kExtension = "rtf";

// One report unit (0.1 mm) in twips.
constexpr long double kTwipsPerUnit = 1440.0L / 254.0L;

// Shape type numbers of the drawing-object properties.
constexpr int kShapeRectangle = 1;
constexpr int kShapeLine = 20;
constexpr int kShapePictureFrame = 75;

// Screen measuring works in whole pixels at a whole-pixel font size, which comes out up to
// about a twenty-fifth short of the width a reader that sets type finely needs.
constexpr long double kFineMeasureShare = 1.0L / 25.0L;

TXpRTFSettings& Settings() { return *ExportSettings().RTF(); }

bool DrawsAllSides(const TRlFrame* f)
{
    return f && f->DrawTop() && f->DrawRight() && f->DrawBottom() && f->DrawLeft();
}

bool DrawsSomeSide(const TRlFrame* f)
{
    return f && (f->DrawTop() || f->DrawRight() || f->DrawBottom() || f->DrawLeft());
}

AnsiString ShapeType(int type) { return "{\\sp{\\sn shapeType}{\\sv " + IntToStr(type) + "}}"; }

TXpRTFTimeStamp LocalNow()
{
    // One reading of the clock gives all five values, so a document written at midnight can't pair
    // the old date with the new time.
    const QDateTime now = QDateTime::currentDateTime();
    return {now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
            now.time().minute()};
}

}  // namespace

AnsiString HexOfBytes(std::string_view Bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    AnsiString r;
    r.resize(Bytes.size() * 2);
    size_t i = 0;
    // Taken as unsigned: a negative char would give a negative index for bytes above 127. The byte
    // 0x4F gives 4 and 15, written as 4F.
    for (unsigned char b : Bytes) {
        r[i++] = kDigits[b >> 4];
        r[i++] = kDigits[b & 0x0F];
    }
    return r;
}

// Builds the value digit by digit: FF gives 15, then 15 * 16 + 15 = 255. One bad character makes
// the whole result 0, so no partial value gets out.
AnsiString HexToDecimal(const AnsiString& Hex)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    if (Hex.empty())
        return "0";
    int value = 0;
    for (char c : Hex) {
        const int d = digit(c);
        if (d < 0)
            return "0";
        value = value * 16 + d;
    }
    return IntToStr(value);
}

// Defined here, where TStringList is complete: the header only declares it, and a unique_ptr needs
// the full type to delete its object.
TXpRTFFilter::~TXpRTFFilter() = default;

AnsiString TXpRTFFilter::GetFileExtension() { return kExtension; }

AnsiString TXpRTFFilter::GetDisplayName() { return kDisplayName; }

// ---------------------------------------------------------------------------------------
// Units and text

long double TXpRTFFilter::ConvertX(long double Value) { return Value * kTwipsPerUnit; }

long double TXpRTFFilter::ConvertY(long double Value) { return Value * kTwipsPerUnit; }

// With 3 pixels per unit, 762 pixels are 254 units, one inch, and so 1440 twips. A factor of 0
// gives a size of 0 instead of a division by zero.
void TXpRTFFilter::ConvertSize(const TSize& Extent, long double& Width, long double& Height)
{
    const TXpExportSettings& es = ExportSettings();
    // Screen pixels back to 0.1 mm through the source printer's factors, then to twips.
    Width = es.PixelsPerUnitX != 0 ? ConvertX(Extent.cx / es.PixelsPerUnitX) : 0;
    Height = es.PixelsPerUnitY != 0 ? ConvertY(Extent.cy / es.PixelsPerUnitY) : 0;
}

AnsiString TXpRTFFilter::EscapeText(const AnsiString& Text)
{
    // One pass gives what the three successive replacements give: the backslashes that
    // escape braces are added after backslashes have been doubled.
    AnsiString r;
    r.reserve(Text.size() + 8);
    for (char c : Text) {
        if (c == '\\' || c == '{' || c == '}')
            r += '\\';
        r += c;
    }
    return r;
}

// ---------------------------------------------------------------------------------------
// Document and pages

void TXpRTFFilter::BeginDocument()
{
    // The body waits for the tables that head it; spooled beside the document, a long
    // report's body does not sit in memory.
    const FilePath folder = ExtractFilePath(BaseName);
    OutStream = std::make_unique<TSpoolStream>(folder.empty() ? FilePath(".") : folder);
    // New lists for each pass, so font and colour numbers refer only to this document's tables.
    FontList = std::make_unique<TStringList>();
    ColorList = std::make_unique<TStringList>();
}

// Opens the group that EndPageGroup closes. The flag lets EndDocument notice a page that never got
// its ClosePage call.
void TXpRTFFilter::BeginPage()
{
    if (PageNo > 0 && OutStream) {
        OutStream->WriteString(AnsiString("{") + kCrLf);
        pageGroupOpen_ = true;
    }
}

// Writes the waiting band before the closing brace, so that it lands inside the page it belongs
// to. The last page gets no page break, which would add an empty page.
void TXpRTFFilter::EndPageGroup(bool last)
{
    if (!BandBuffer.empty()) {
        OutStream->WriteString(BandBuffer);
        BandBuffer.clear();
    }
    BandOpen = false;
    // The break goes into an ordinary paragraph: one written under the last text frame's
    // properties would make readers anchor this page's frames on the next page.
    OutStream->WriteString(last ? AnsiString("\\par}") + kCrLf
                                : AnsiString("\\par\\pard\\page}") + kCrLf);
    pageGroupOpen_ = false;
}

void TXpRTFFilter::ClosePage()
{
    if (PageNo == 0 || !OutStream)
        return;
    EndPageGroup(PageNo == PageCount);
}

// Builds what stands before the body and leaves the outer group open for EndDocument to close. The
// spooled pages must be complete by now, or their font and colour numbers could lack table
// entries.
AnsiString TXpRTFFilter::Header()
{
    const TXpRTFSettings& s = Settings();
    // The border's colour must be numbered before ColorTable runs below: ColorIndex may append to
    // the list, and a colour added later would have a number but no entry.
    const bool pageBorder = DrawsSomeSide(PageFrame.get());
    // The page border's colour goes into the table even when no text uses it.
    const int borderColor = pageBorder ? ColorIndex(PageFrame->Color()) : 0;

    AnsiString h = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720{\\fonttbl" + FontTable() + "}";
    // The lone semicolon is entry 0, the reader's default colour, so the first listed colour is
    // number 1.
    h += "{\\colortbl;" + ColorTable() + "}";
    h += "{\\info{\\title " + EscapeText(DocumentTitle) + "}";
    h += "{\\author " + EscapeText(s.Author()) + "}";
    h += "{\\keywords " + EscapeText(s.Keywords()) + "}";
    h += AnsiString("{\\doccomm Produced by: XpFilters V") + kXpPackVersion + " for Relato (" +
         kXpWebAddress + ")}";
    const TXpRTFTimeStamp t = Clock ? Clock() : LocalNow();
    h += "{\\creatim\\yr" + IntToStr(t.Year) + "\\mo" + IntToStr(t.Month) + "\\dy" +
         IntToStr(t.Day) + "\\hr" + IntToStr(t.Hour) + "\\min" + IntToStr(t.Minute) + "}}";
    h += "\\viewkind1\\paperw" + FormatNumber(PageWidth) + "\\paperh" + FormatNumber(PageHeight) +
         "\\margl" + FormatNumber(MarginLeft) + "\\margr" + FormatNumber(MarginRight) + "\\margt" +
         FormatNumber(MarginTop) + "\\margb" + FormatNumber(MarginBottom) + "\\headery0\\footery0";
    if (pageBorder) {
        const long double ppu = ExportSettings().PixelsPerUnitX;
        // Twice the frame's width, as the page border has always been drawn.
        const long double width = ppu != 0 ? ConvertX(2.0L * PageFrame->Width() / ppu) : 0;
        const AnsiString b =
            "\\brdrs\\brdrw" + FormatNumber(width) + "\\brdrcf" + IntToStr(borderColor);
        h += "\\pgbrdrhead\\pgbrdrfoot";
        if (PageFrame->DrawTop())
            h += "\\pgbrdrt" + b;
        if (PageFrame->DrawBottom())
            h += "\\pgbrdrb" + b;
        if (PageFrame->DrawLeft())
            h += "\\pgbrdrl" + b;
        if (PageFrame->DrawRight())
            h += "\\pgbrdrr" + b;
    }
    h += kCrLf;
    return h;
}

// Finishes the file from the spool. A second call, or one without BeginDocument, finds no spool or
// lists and writes nothing.
void TXpRTFFilter::EndDocument()
{
    if (!OutStream || !FontList || !ColorList)
        return;
    // A pass the user cancelled keeps the old file.
    if (PassCancelled()) {
        ReleaseDocument();
        return;
    }
    // A pass that ends inside a page sends no end for it: its group is closed here, so the
    // document stays one balanced group.
    if (pageGroupOpen_)
        EndPageGroup(true);
    const AnsiString header = Header();
    // The cast is unchecked and depends on BeginDocument having put a TSpoolStream into OutStream.
    auto* body = static_cast<TSpoolStream*>(OutStream.get());
    try {
        // A document cut short by a failed write never takes the old one's place.
        TReplacingFileStream file(BaseName);
        file.WriteString(header);
        body->SaveToStream(file);
        file.WriteString("}");
        file.Commit();
    } catch (const Exception&) {
        // Released before the report, so the spool and lists are gone even if that call leaves by
        // an exception.
        ReleaseDocument();
        ReportCreateFailure();
        return;
    }
    ReleaseDocument();
}

void TXpRTFFilter::ReleaseDocument()
{
    OutStream.reset();
    FontList.reset();
    ColorList.reset();
}

// ---------------------------------------------------------------------------------------
// Tables

int TXpRTFFilter::ColorIndex(TColor Color)
{
    // Colours with the same hex key share one entry. The result is one above the list position
    // because entry 0 is the default colour: position 2 gives number 3.
    const AnsiString key = ColorToHtmlHex(Color);
    int i = ColorList->IndexOf(key);
    if (i < 0)
        i = ColorList->Add(key);
    return i + 1;
}

// The entry number is the list position that WriteText wrote after \f, so the list must not be
// reordered during a pass.
AnsiString TXpRTFFilter::FontTable()
{
    AnsiString t;
    for (int i = 0; i < FontList->Count(); ++i)
        t += "{\\f" + IntToStr(i) + "\\fnil " + FontList->Strings(i) + ";}";
    return t;
}

AnsiString TXpRTFFilter::ColorTable()
{
    AnsiString t;
    for (int i = 0; i < ColorList->Count(); ++i) {
        const AnsiString& key = ColorList->Strings(i);
        // The key holds red, green and blue as two digits each: FF8000 gives 255, 128 and 0. The
        // length test makes digits that aren't there count as 0.
        auto part = [&](size_t at) { return HexToDecimal(key.size() >= at + 2 ? key.substr(at, 2) : ""); };
        t += "\\red" + part(0) + "\\green" + part(2) + "\\blue" + part(4) + ";";
    }
    return t;
}

// ---------------------------------------------------------------------------------------
// Text lines

void TXpRTFFilter::WriteText(const AnsiString& Text, const TXpTextRec& Item)
{
    // A line on its own is placed by its x position and stays left-aligned. A label's lines share
    // one frame, so there the alignment words do the work and x isn't used.
    AnsiString align = "\\ql";
    long double x = Item.X;
    if (LabelMode) {
        if (LabelPrintable) {
            if (Item.Alignment == taRightJustify)
                align = "\\qr";
            else if (Item.Alignment == taCenter)
                align = "\\qc";
        }
    } else if (Item.Alignment == taRightJustify) {
        // X is the right edge here: with X 5000 and Width 1200 the frame starts at 3800. A centred
        // line would start at 4400.
        x = x - Item.Width;
    } else if (Item.Alignment == taCenter) {
        x = x - Item.Width / 2;
    }

    // The lines of a label share its font: its first two lines give the words.
    if (!LabelMode || LineCount <= 1) {
        int font = FontList->IndexOf(Item.Font.FontName);
        if (font < 0)
            font = FontList->Add(Item.Font.FontName);
        const int color = ColorIndex(Item.Font.FontColor);
        const TFontStyles st = Item.Font.FontStyle;
        // RTF counts font sizes in half points, so 10 points are written as 20.
        StyleOn = "\\f" + IntToStr(font) + "\\cf" + IntToStr(color) + "\\fs" +
                  IntToStr(2 * Item.Font.FontSize);
        StyleOff.clear();
        if (st.Contains(fsBold)) {
            StyleOn += " \\b";
            StyleOff += " \\b0";
        }
        if (st.Contains(fsItalic)) {
            StyleOn += " \\i";
            StyleOff += " \\i0";
        }
        if (st.Contains(fsStrikeOut)) {
            StyleOn += " \\strike";
            StyleOff += " \\strike0";
        }
        if (st.Contains(fsUnderline)) {
            StyleOn += " \\ul";
            StyleOff += " \\ul0";
        }
        StyleOn += align;
    }

    if (LabelMode) {
        // Lines after the first begin with a paragraph break. WriteBox adds the style words around
        // them afterwards.
        LabelLines->Add(LineCount > 0 ? "\\par " + Text : Text);
        return;
    }
    // Text goes in as given, so its braces and backslashes must already be escaped. FrameWidth
    // reads StyleOff, so the style words have to be built before this.
    OutStream->WriteString("\\par\\pard\\sbys\\pvpg\\phpg\\absw" + FormatNumber(FrameWidth(Item)) +
                           "\\posy" + FormatNumber(Item.Y) + "\\posx" + FormatNumber(x) + StyleOn +
                           " " + Text + " " + StyleOff + kCrLf);
}

// Adds room for the blanks and for the measuring error: a width of 1000 with blanks of 60 gives
// 1000 + 60 + 40 = 1100. The blanks are measured in the text's own font.
long double TXpRTFFilter::FrameWidth(const TXpTextRec& Item)
{
    // The paragraph holds the text and a trailing blank, two when style words follow; a
    // frame only as wide as the text makes readers wrap inside it.
    TFont font;
    font.SetName(Item.Font.FontName);
    font.SetSize(Item.Font.FontSize);
    font.SetStyle(Item.Font.FontStyle);
    long double blanks = 0, height = 0;
    ConvertSize(MeasureText(font, StyleOff.empty() ? " " : "  "), blanks, height);
    return Item.Width + blanks + Item.Width * kFineMeasureShare;
}

// WriteBox puts both style strings into the label's lines, so a label that gets no text would
// otherwise take over the words of the text before it.
void TXpRTFFilter::BeginLabel(TRlPrintable* Label, int OffsetX, int OffsetY)
{
    TXpDocumentFilter::BeginLabel(Label, OffsetX, OffsetY);
    StyleOn.clear();
    StyleOff.clear();
}

// ---------------------------------------------------------------------------------------
// Shapes

AnsiString TXpRTFFilter::ShapeHeader(long double Left, long double Top, long double Right,
                                     long double Bottom)
{
    // Opens two groups and leaves them open: the caller adds the shape's properties and must close
    // with two braces. Positions count from the page edge, as those of text frames do, and the
    // shape lies behind the text, so a filled box doesn't hide it.
    return "{\\shp {\\*\\shpinst \\shpleft" + FormatNumber(Left) + "\\shptop" + FormatNumber(Top) +
           "\\shpright" + FormatNumber(Right) + "\\shpbottom" + FormatNumber(Bottom) +
           "\\shpfhdr0\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt1"
           "{\\sp{\\sn fBehindDocument}{\\sv 1}}";
}

AnsiString TXpRTFFilter::LineProperties(const TRlFrame& Frame)
{
    return "{\\sp{\\sn lineColor}{\\sv " + ColorToRtfShapeValue(Frame.Color()) +
           "}}{\\sp{\\sn lineWidth}{\\sv " + IntToStr(PixelsToEmu(Frame.Width())) +
           "}}{\\sp{\\sn fLine}{\\sv 1}}";
}

AnsiString TXpRTFFilter::LineShape(const AnsiString& LineProps, long double Left, long double Top,
                                   long double Right, long double Bottom)
{
    return ShapeHeader(Left, Top, Right, Bottom) + ShapeType(kShapeLine) + LineProps + "}}";
}

// A rectangle's outline covers all four sides, so a partly drawn frame becomes one line shape for
// each side that is drawn.
AnsiString TXpRTFFilter::FrameLineShapes(const TFloatRect& R, const TRlFrame& Frame,
                                         const AnsiString& LineProps)
{
    const long double x = R.X, y = R.Y, w = R.Width, h = R.Height;
    AnsiString m;
    if (Frame.DrawTop())
        m += LineShape(LineProps, x, y, x + w, y);
    if (Frame.DrawRight())
        m += LineShape(LineProps, x + w, y, x + w, y + h);
    if (Frame.DrawBottom())
        m += LineShape(LineProps, x, y + h, x + w, y + h);
    if (Frame.DrawLeft())
        m += LineShape(LineProps, x, y, x, y + h);
    return m;
}

// Gives the border words for a label's paragraph, or nothing when no side is drawn. The colour is
// numbered through ColorIndex, so this must run before the header is built.
AnsiString TXpRTFFilter::ParagraphBorder(const TRlFrame* Frame)
{
    if (!DrawsSomeSide(Frame))
        return {};
    const long double ppu = ExportSettings().PixelsPerUnitX;
    const long double width = ppu != 0 ? ConvertX(Frame->Width() / ppu) : 0;
    const AnsiString p = "\\brdrw" + FormatNumber(width) + "\\brsp0\\brdrcf" +
                         IntToStr(ColorIndex(Frame->Color()));
    AnsiString b = "\\par";
    if (DrawsAllSides(Frame))
        return b + "\\box" + p;
    if (Frame->DrawTop())
        b += "\\brdrt" + p;
    if (Frame->DrawRight())
        b += "\\brdrr" + p;
    if (Frame->DrawBottom())
        b += "\\brdrb" + p;
    if (Frame->DrawLeft())
        b += "\\brdrl" + p;
    return b;
}

// A label box becomes a paragraph frame that can hold the label's text; any other box becomes
// drawing shapes. For a label, Markup gets only the frame words, while the text stays in
// LabelLines.
void TXpRTFFilter::WriteBox(const TFloatRect& R, TColor Color, TRlFrame* Frame, bool Filled,
                            bool LabelBox, bool FixedHeight, bool FixedWidth, AnsiString& Markup)
{
    const long double x = R.X, y = R.Y, w = R.Width, h = R.Height;
    if (LabelBox) {
        // The style words enclose the collected lines, so this must run once per label, after its
        // last line was added.
        LabelLines->Insert(0, StyleOn);
        LabelLines->Add(StyleOff);
        Markup = "\\par\\pard" + ParagraphBorder(Frame) + "\\pvpg\\phpg";
        if (FixedWidth)
            Markup += "\\absw" + FormatNumber(w);
        if (FixedHeight)
            Markup += "\\absh" + FormatNumber(h);
        Markup += "\\posy" + FormatNumber(y) + "\\posx" + FormatNumber(x);
        if (Filled)
            Markup += "\\shading10000\\cfpat" + IntToStr(ColorIndex(Color));
        Markup += " ";
        return;
    }

    // Four drawn sides use the rectangle's own outline. A filled box with only a top side becomes
    // a rectangle without outline plus one line shape; an unfilled box without sides leaves an
    // empty group.
    const bool all = DrawsAllSides(Frame);
    const AnsiString fill =
        Filled ? "{\\sp{\\sn fillColor}{\\sv " + ColorToRtfShapeValue(Color) +
                     "}}{\\sp{\\sn fillType}{\\sv 0}}{\\sp{\\sn fFilled}{\\sv 1}}"
               : AnsiString("{\\sp{\\sn fFilled}{\\sv 0}}");
    Markup = "{\\lang1024 ";
    if (Filled || all) {
        Markup += ShapeHeader(x, y, x + w, y + h) + ShapeType(kShapeRectangle) + fill +
                  (all ? LineProperties(*Frame) : AnsiString("{\\sp{\\sn fLine}{\\sv 0}}")) + "}}";
    }
    if (DrawsSomeSide(Frame) && !all)
        Markup += FrameLineShapes(R, *Frame, LineProperties(*Frame));
    Markup += "}";
}

// ---------------------------------------------------------------------------------------
// Pictures

AnsiString TXpRTFFilter::WritePictureShape(TBitmap& Bitmap, const TFloatRect& R, bool WithFrame,
                                           const TRlFrame* Frame)
{
    const TXpRTFSettings& s = Settings();
    TMemoryStream bytes;
    const char* kind;
    // Any format other than JPEG, GIF included, is embedded as a bitmap.
    if (s.ExportImageFormat() == ifJPG) {
        std::unique_ptr<TMemoryStream> jpeg = EncodeJPEG(&Bitmap, ifJPG, s.JPEGQuality());
        jpeg->SaveToStream(bytes);
        kind = "\\jpegblip";
    } else {
        Bitmap.SaveToStream(bytes);  // the complete Windows bitmap file image
        kind = "\\wbitmap0";
    }

    const long double x = R.X, y = R.Y, w = R.Width, h = R.Height;
    AnsiString m = "{\\lang1024 " + ShapeHeader(x, y, x + w, y + h) + ShapeType(kShapePictureFrame);
    // The outline runs around the whole picture, so it is used only when all four sides are drawn.
    if (WithFrame && DrawsAllSides(Frame))
        m += LineProperties(*Frame);
    m += AnsiString("{\\sp{\\sn pib}{\\sv {\\pict ") + kind + "\\picw" + FormatNumber(w) + "\\pich" +
         FormatNumber(h) + kCrLf;
    m += HexOfBytes(bytes.View());
    // Closes six groups, innermost first: the picture, the property value, the property, the
    // shape's two groups and the outer one.
    m += "}}}}}}";
    return m;
}

// Uses the given graphic if it is a bitmap, and otherwise draws the printable into a new one. With
// neither, or with images switched off, Markup stays empty.
void TXpRTFFilter::WriteGraphic(TObject* Control, TGraphic* Graphic, const TFloatRect& R,
                                bool UniqueImage, AnsiString& Markup)
{
    Markup.clear();
    if (!Settings().ExportImages())
        return;
    auto* printable = dynamic_cast<TRlPrintable*>(Control);
    // Owns a bitmap drawn here until the method returns; the plain pointer below only borrows, so
    // a given bitmap isn't deleted.
    std::unique_ptr<TBitmap> drawn;
    TBitmap* bitmap = dynamic_cast<TBitmap*>(Graphic);
    if (!bitmap) {
        if (!printable)
            return;  // nothing to draw a picture from
        drawn = PictureBitmap(printable, Settings().ImagePixelFormat());
        bitmap = drawn.get();
    }
    // A given bitmap is rendered rich text, which has no frame of its own here; a picture
    // printable draws its frame around the picture.
    if (printable && !Graphic)
        Markup = WritePictureShape(*bitmap, R, true, &printable->Frame());
    else
        Markup = WritePictureShape(*bitmap, R, false, nullptr);
}

void TXpRTFFilter::WriteShapeImage(TRlShape* Shape, const TFloatRect& R, AnsiString& Markup)
{
    std::unique_ptr<TBitmap> bitmap = ShapeBitmap(Shape, Settings().ImagePixelFormat());
    Markup = WritePictureShape(*bitmap, R, false, nullptr);
}

TRlExportFilterClass XpRTFFilterClass() { return FilterClassOf<TXpRTFFilter>(); }
