#pragma once
// The RTF writer: the whole report as one Rich Text Format document. Every text line is an
// absolutely positioned paragraph, pictures and boxes are drawing shapes, every report page
// one group. The font and colour tables depend on every page, so the body is spooled (a
// temporary file past a few megabytes) and the file is written at the end of the pass.
#include "xpexport/document_filter.h"

#include <functional>

class TStringList;

// The local date and time that the document's creation time records.
struct TXpRTFTimeStamp {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
};

class TXpRTFFilter : public TXpDocumentFilter {
public:
    using TXpDocumentFilter::TXpDocumentFilter;
    ~TXpRTFFilter() override;

    AnsiString ClassName() const override { return "TXpRTFFilter"; }

    AnsiString GetFileExtension() override;
    AnsiString GetDisplayName() override;
    void ClosePage() override;
    void BeginPage() override;
    void WriteGraphic(TObject* Control, TGraphic* Graphic, const TFloatRect& R, bool UniqueImage,
                      AnsiString& Markup) override;
    void WriteShapeImage(TRlShape* Shape, const TFloatRect& R, AnsiString& Markup) override;
    void WriteBox(const TFloatRect& R, TColor Color, TRlFrame* Frame, bool Filled,
                  bool LabelBox, bool FixedHeight, bool FixedWidth, AnsiString& Markup) override;
    void ConvertSize(const TSize& Extent, long double& Width, long double& Height) override;
    // "\" , "{" and "}" are escaped with a backslash; bytes above 127 stay (code page 1252).
    AnsiString EscapeText(const AnsiString& Text) override;
    // Twips: 1440 / 254 per 0.1 mm.
    long double ConvertX(long double Value) override;
    long double ConvertY(long double Value) override;
    void BeginDocument() override;
    void WriteText(const AnsiString& Text, const TXpTextRec& Item) override;
    void EndDocument() override;
    void BeginLabel(TRlPrintable* Label, int OffsetX, int OffsetY) override;

    // The moment the creation time records; the local clock unless a caller sets it.
    std::function<TXpRTFTimeStamp()> Clock;

    // Character-format words of the current text and the words that switch them off.
    AnsiString StyleOn;
    AnsiString StyleOff;

protected:
    AnsiString ShapeHeader(long double Left, long double Top, long double Right, long double Bottom);
    AnsiString LineShape(const AnsiString& LineProps, long double Left, long double Top,
                         long double Right, long double Bottom);
    AnsiString FrameLineShapes(const TFloatRect& R, const TRlFrame& Frame, const AnsiString& LineProps);
    AnsiString WritePictureShape(TBitmap& Bitmap, const TFloatRect& R, bool WithFrame,
                                 const TRlFrame* Frame);
    AnsiString ParagraphBorder(const TRlFrame* Frame);
    int ColorIndex(TColor Color);
    AnsiString FontTable();
    AnsiString ColorTable();

    std::unique_ptr<TStringList> ColorList;
    std::unique_ptr<TStringList> FontList;

private:
    void ReleaseDocument();
    void EndPageGroup(bool last);
    // A text paragraph's frame width: the measured text with room to spare.
    long double FrameWidth(const TXpTextRec& Item);
    AnsiString LineProperties(const TRlFrame& Frame);
    AnsiString Header();

    bool pageGroupOpen_ = false;
};

// Two upper-case hexadecimal digits per byte, in one run.
AnsiString HexOfBytes(std::string_view Bytes);
// The value of two hexadecimal digits in decimal; text that is not hexadecimal gives "0".
AnsiString HexToDecimal(const AnsiString& Hex);
