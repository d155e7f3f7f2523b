#pragma once
// The HTML writer: every report page becomes an HTML 4.0 page (or a section of one file)
// whose items are absolutely positioned DIVs in the source printer's pixels; pictures are
// separate JPEG or BMP files shown by IMG elements.
#include "xpexport/document_filter.h"

// A file name as an HTML link (SRC, HREF) names it: its Windows-1252 bytes when it has
// them, as links always had (a quote as %22); otherwise the standard form, its UTF-8
// bytes URL-escaped.
AnsiString HtmlFileNameLink(const FilePath& name);

class TXpHTMLFilter : public TXpDocumentFilter {
public:
    using TXpDocumentFilter::TXpDocumentFilter;
    ~TXpHTMLFilter() override;

    AnsiString ClassName() const override { return "TXpHTMLFilter"; }

    AnsiString GetFileExtension() override;
    AnsiString GetDisplayName() override;
    void ClosePage() override;
    void BeginPage() override;
    void WriteGraphic(TObject* Control, TGraphic* Graphic, const TFloatRect& R, bool UniqueImage,
                      AnsiString& Markup) override;
    void WriteShapeImage(TRlShape* Shape, const TFloatRect& R, AnsiString& Markup) override;
    void WriteBox(const TFloatRect& R, TColor Color, TRlFrame* Frame, bool Filled,
                  bool LabelBox, bool FixedHeight, bool FixedWidth, AnsiString& Markup) override;
    // "&", "<", ">" become character references, every space "&nbsp;".
    AnsiString EscapeText(const AnsiString& Text) override;
    void BeginDocument() override;
    void WriteText(const AnsiString& Text, const TXpTextRec& Item) override;
    // A band of a page after the single file has ended has no file to go to: it is dropped.
    void WriteBand(TRlCustomBand* Band, const TFloatRect& R) override;
    // A pass that ends inside a page still closes that page's file, unless the user
    // cancelled it: then the old file stays.
    void EndDocument() override;

    // Set by BeginDocument for the whole pass.
    FilePath ImageFolder;       // where picture files go, ending in a delimiter (or empty)
    AnsiString ImageUrlPrefix;  // put before the file name in every new picture's SRC
    AnsiString FirstLinkLabel;
    AnsiString PrevLinkLabel;
    AnsiString NextLinkLabel;
    AnsiString LastLinkLabel;
    AnsiString NavigatorFont;

protected:
    // With SingleFile the items of page n lie (n - 1) * (PageHeight + 2) pixels lower.
    int SingleFileOffset();
    AnsiString HtmlBorderCss(const TRlFrame* Frame);
    AnsiString HtmlImageDiv(TObject* Control, const TFloatRect& R, const AnsiString& Src,
                            const AnsiString& Alt);
    FilePath ImageFileName();
    void FindReusableImage(TObject* Control, bool& UniqueImage, int& ReuseImageIndex);
    void WriteHtmlHeader();
    AnsiString NavigatorLinks();

private:
    void Out(const AnsiString& bytes);
    void WriteFileEnd();
    void PlacePicture(TObject* Control, TGraphic* Given, TRlShape* Shape, const TFloatRect& R,
                      bool UniqueImage, AnsiString& Markup);
};
