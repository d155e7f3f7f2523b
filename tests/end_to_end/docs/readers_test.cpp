// Every construct the document writers can put on a page, in one document per writer,
// read back by real readers: qpdf and pdftotext for PDF, Python's HTML parser for the
// HTML pages, a balanced-group RTF reader for RTF. A construct a reader rejects (an
// unbalanced text block, a stray line end inside a label's lines, a shape the reader
// cannot decode) fails here even where the byte-level tests pass.
#include "export_pass.h"
#include "html_reader.h"
#include "pdf_pass.h"
#include "rtf_document_probe.h"

#include "xpctrls/xpctrls.h"
#include "xpexport/html_filter.h"
#include "xpexport/pdf_filter.h"
#include "xpexport/rtf_filter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <regex>

using namespace exporttest;

namespace {

// Texts that reach the writers unchanged from the catalogue: markup characters of all
// three formats and accented letters (Windows-1252).
const char* const kPlain = "Caf\xE9 (a) \\ {b} <c> & \"d\"";
const char* const kLabelLine1 = "A\xE7\xFA" "car fino";
const char* const kLabelLine2 = "segunda linha";

// The page content of every construct, handed over as the engine and printables do.
class TAllConstructs {
public:
    explicit TAllConstructs(TExportPass& pass) : pass_(pass)
    {
        photo_ = TestBitmap(40, 30, clBlue);
        pass.report.Frame().SetDrawAll(true);
        pass.report.Frame().SetColor(clGreen);

        // A coloured, framed band whose last printable is a picture: band box + picture.
        auto& band = Band(clYellow);
        band.Frame().SetDrawBottom(true);
        image_.SetParent(&band);
        image_.SetBounds(100, 50, 400, 200);
        image_.Picture().SetGraphic(photo_.get());
        image_.Frame().SetDrawTop(true);
        image_.Frame().SetDrawLeft(true);

        // A band of shapes: a framed solid rectangle drawn as frames, a circle as picture.
        auto& shapes = Band(clWhite);
        rect_.SetParent(&shapes);
        rect_.SetBounds(100, 20, 300, 100);
        rect_.SetShape(rlsRectangle);
        rect_.Brush().SetStyle(bsSolid);
        rect_.Frame().SetDrawAll(true);
        circle_.SetParent(&shapes);
        circle_.SetBounds(500, 20, 100, 100);
        circle_.SetShape(rlsCircle);

        // A framed, opaque label of two lines.
        auto& labels = Band(clWhite);
        label_.SetParent(&labels);
        label_.SetBounds(100, 10, 800, 60);
        label_.SetCaption("x");
        label_.SetTransparent(false);
        label_.Frame().SetDrawAll(true);

        // Rendered rich text handed over as a bitmap.
        rich_.SetParent(&labels);
        rich_.SetBounds(1000, 10, 400, 100);
        richBitmap_ = TestBitmap(60, 20, clBlack);
    }

    void Page(TXpDocumentFilter& f)
    {
        TFont styled = pass_.font;
        pass_.Text(f, 100, 1500, kPlain);
        styled.SetStyle({fsBold, fsItalic, fsUnderline});
        f.PlaceText(1900, 1600, &styled, clWhite, taRightJustify, "Direita sublinhada");
        styled.SetStyle({fsStrikeOut});
        styled.SetName("Times New Roman");
        f.PlaceText(1000, 1700, &styled, clWhite, taCenter, "Centro riscado");

        f.ExportImage(&image_, 0, 400, false);

        f.ExportShape(&rect_, 0, 800, false);
        f.ExportShape(&circle_, 0, 800, false);

        f.BeginLabel(&label_, 0, 1100);
        pass_.Text(f, 100, 1110, kLabelLine1);
        pass_.Text(f, 100, 1150, kLabelLine2);
        f.EndLabel(&label_, 0, 1100, false);

        f.ExportRichText(&rich_, richBitmap_.get(), 1000, 1110, true, false);
    }

private:
    TRlCustomBand& Band(TColor color)
    {
        pass_.bands.push_back(std::make_unique<TRlBand>());
        TRlCustomBand& band = *pass_.bands.back();
        band.SetWidth(1900);
        band.SetHeight(300);
        band.SetColor(color);
        band.SetParent(&pass_.report);
        return band;
    }

    TExportPass& pass_;
    std::unique_ptr<TBitmap> photo_;
    std::unique_ptr<TBitmap> richBitmap_;
    TRlDBImage image_;
    TRlShape rect_;
    TRlShape circle_;
    TRlLabel label_;
    TXpCustomRichText rich_;
};

std::string Utf8(const char* ansi) { return AnsiToUtf8(ansi); }

// A content stream's /Length counts every byte up to "endstream"; an image's leaves out
// only the one CR LF after its data.
void ExpectExactStreamLengths(const pdftest::TPdfStructure& s)
{
    static const std::regex length(R"(/Length (\d+)( 0 R)?)");
    for (int k = 1; k < s.xrefCount; ++k) {
        const auto from = size_t(s.offsets[size_t(k)]);
        const auto streamAt = s.bytes.find("stream\r\n", from);
        if (streamAt == std::string::npos || streamAt > s.bytes.find("endobj", from))
            continue;
        const std::string dict = s.bytes.substr(from, streamAt - from);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(dict, m, length)) << k;
        long long n = std::stoll(m[1]);
        if (m[2].matched) {
            const std::string obj = s.Object(int(n));
            n = std::stoll(obj.substr(obj.find("\r\n") + 2));
        }
        const bool image = dict.find("/Subtype /Image") != std::string::npos;
        const std::string tail = image ? "\r\nendstream\r\n" : "endstream\r\n";
        EXPECT_EQ(s.bytes.compare(streamAt + 8 + size_t(n), tail.size(), tail), 0)
            << "object " << k << " /Length " << n;
    }
}

}  // namespace

TEST(DocumentReaders, PdfWithEveryConstructPassesQpdfAndGivesBackItsText)
{
    for (TXpImageFormat format : {ifJPG, ifBMP}) {
        SCOPED_TRACE(int(format));
        TExportPass pass(2);
        ExportSettings().PDF()->SetExportImageFormat(format);
        TAllConstructs page(pass);
        const AnsiString path = pass.Path("all.pdf");
        TXpPDFFilter f(path);
        pass.Run(f, [&](int) { page.Page(f); });

        const std::string bytes = pdftest::ReadBytes(path);
        const pdftest::TPdfStructure s = pdftest::ParsePdf(bytes);
        pdftest::ExpectConsistent(s);
        ASSERT_TRUE(pdftest::QpdfAccepts(path));
        const std::string text = pdftest::PdfToText(path);
        for (const char* line : {kPlain, "Direita sublinhada", "Centro riscado", kLabelLine1, kLabelLine2})
            EXPECT_EQ(pdftest::Count(text, Utf8(line)), 2) << line << "\n" << text;
        ExpectExactStreamLengths(s);
        // The circle is stored on page 1 and placed again on page 2 (the same shape); the
        // data-bound photo and the rich text are stored anew on each page.
        EXPECT_EQ(pdftest::Count(bytes, "/Subtype /Image"), 5);
        EXPECT_TRUE(pass.messages.shown.empty());
    }
}

TEST(DocumentReaders, HtmlPagesWithEveryConstructParseAndGiveBackTheirText)
{
    TExportPass pass(2);
    TAllConstructs page(pass);
    TXpHTMLFilter f(pass.Path("all.htm"));
    pass.Run(f, [&](int) { page.Page(f); });
    for (const char* name : {"all0001.htm", "all0002.htm"}) {
        SCOPED_TRACE(name);
        const THtmlReading r = ReadHtml(pass.Path(name));
        ASSERT_TRUE(r.ran) << r.problem;
        EXPECT_TRUE(r.errors.empty()) << ::testing::PrintToString(r.errors);
        for (const char* line : {kPlain, "Direita sublinhada", "Centro riscado", kLabelLine1, kLabelLine2})
            EXPECT_NE(std::find(r.texts.begin(), r.texts.end(), Utf8(line)), r.texts.end())
                << line << "\n" << ::testing::PrintToString(r.texts);
    }
    // Every picture file the pages name opens in an image reader.
    ASSERT_GT(ExportSettings().ImageFiles()->Count(), 0);
    for (int i = 0; i < ExportSettings().ImageFiles()->Count(); ++i)
        EXPECT_FALSE(QImage(QString::fromStdString(pass.Path((*ExportSettings().ImageFiles())[i]))).isNull()) << i;
}

TEST(DocumentReaders, RtfWithEveryConstructIsBalancedAndGivesBackItsText)
{
    for (TXpImageFormat format : {ifJPG, ifBMP}) {
        SCOPED_TRACE(int(format));
        TExportPass pass(2);
        ExportSettings().RTF()->SetExportImageFormat(format);
        TAllConstructs page(pass);
        TXpRTFFilter f(pass.Path("all.rtf"));
        pass.Run(f, [&](int) { page.Page(f); });
        const std::string doc = ReadBytes(pass.Path("all.rtf"));
        const TRtfReading r = ReadRtf(doc);
        ASSERT_TRUE(r.balanced) << r.error;
        for (const char* line : {kPlain, "Direita sublinhada", "Centro riscado", kLabelLine1, kLabelLine2})
            EXPECT_EQ(Count(r.text, line), 2) << line << "\n" << r.text;
        // The photo, the circle and the rich text on each of the two pages, each data an
        // image reader decodes (JPEG, or the BMP file image).
        EXPECT_EQ(r.pictures.size(), 6u);
        for (const std::string& data : r.pictures)
            EXPECT_FALSE(QImage::fromData(reinterpret_cast<const uchar*>(data.data()), int(data.size())).isNull());
    }
}
