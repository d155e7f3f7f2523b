// The exported sheets and letterhead read back by real readers: each sheet's own photo in
// the PDF (poppler's pdfimages) and on the page images (Qt's image reader), the footer
// frame and the letterhead's two blue rules where the forms put them, the company's
// lines, and the sheets' CSV file through Python's csv module.
#include "sheet_fixture.h"

#include "base/messages.h"
#include "report/exportfilter.h"
#include "report/report.h"
#include "rlexport/csv_filter.h"
#include "xpexport/settings.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

namespace {

// 96 pixels per inch, as the page images are drawn.
int Px(double mm) { return int(mm * 96.0 / 25.4 + 0.5); }

bool Near(QRgb pixel, TColor expected, int tolerance)
{
    const int r = int(expected & 0xff), g = int((expected >> 8) & 0xff), b = int((expected >> 16) & 0xff);
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
}

std::string Describe(QRgb p)
{
    return "(" + std::to_string(qRed(p)) + "," + std::to_string(qGreen(p)) + "," + std::to_string(qBlue(p)) + ")";
}

bool Dark(QRgb p) { return qGray(p) < 96; }

class SheetOutputs : public ::testing::Test {
protected:
    void SetUp() override { previous_ = SetMessageService(&messages); }
    void TearDown() override
    {
        SetMessageService(previous_);
        EXPECT_TRUE(messages.shown.empty());
    }
    TRecordingMessageService messages;

private:
    IMessageService* previous_ = nullptr;
};

const sheets::Product kProducts[] = {
    {"A-1", "Caneca de cerâmica", "1.9", true, clRed},
    {"B-2", "Xícara com pires", "0.1", true, clLime},
    {"C-3", "Travessa oval", "12.5", true, clBlue},
};

}  // namespace

TEST_F(SheetOutputs, EachSheetShowsItsOwnPhotoInThePdfAndOnThePageImages)
{
    sheets::Catalogue cat;
    cat.FillCompany();
    for (const sheets::Product& p : kProducts)
        cat.Add(p);
    sheets::Forms forms(&cat.Store());
    TRlReport& report = *forms.sheet->RlFichaProd;

    // PDF: one picture object per sheet, each holding that product's photo at its centre.
    const std::string pdf = cat.Path("fichas.pdf");
    ExportReport(report, XpPDFFilterClass(), pdf);
    std::istringstream list(sheets::Run("pdfimages", {"-list", QString::fromStdString(pdf)}));
    std::string line;
    std::vector<int> pages;
    std::set<std::string> objects;
    for (int row = 0; std::getline(list, line); ++row) {
        if (row < 2 || line.empty())
            continue;
        std::istringstream cols(line);
        std::string page, num, type, width, height, color, comp, bpc, enc, interp, object;
        cols >> page >> num >> type >> width >> height >> color >> comp >> bpc >> enc >> interp >> object;
        pages.push_back(std::stoi(page));
        objects.insert(object);
    }
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(objects.size(), 3u) << "a sheet shows another product's photo";

    const QString prefix = QString::fromStdString(cat.Path("img"));
    int status = -1;
    sheets::Run("pdfimages", {"-png", QString::fromStdString(pdf), prefix}, &status);
    ASSERT_EQ(status, 0);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kProducts[i].Referencia);
        const QImage image(prefix + QString("-%1.png").arg(i, 3, 10, QChar('0')));
        ASSERT_FALSE(image.isNull());
        // The photo's box, with the photo centred and not stretched.
        EXPECT_NEAR(image.width(), Px(180.97), 1);
        EXPECT_NEAR(image.height(), Px(112.98), 1);
        const QRgb centre = image.pixel(image.width() / 2, image.height() / 2);
        // Reduced to 16 bits and JPEG-encoded on the way: near, not equal.
        EXPECT_TRUE(Near(centre, kProducts[i].PhotoColor, 40)) << Describe(centre);
        EXPECT_TRUE(Near(image.pixel(2, 2), clWhite, 24)) << Describe(image.pixel(2, 2));
    }

    // Page images: the photo at the centre of its box (left margin + 2.12 mm; below the
    // 10.85 mm header, 105.04 mm down the detail band), the footer frame below.
    ExportReport(report, XpBMPFilterClass(), cat.Path("ficha.bmp"));
    const int photoX = Px(12.7 + 2.12 + 180.97 / 2), photoY = Px(12.7 + 10.85 + 105.04 + 112.98 / 2);
    const int footerTop = Px(297 - 12.7 - 38.1);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kProducts[i].Referencia);
        const QImage page(QString::fromStdString(cat.Path("ficha000" + std::to_string(i + 1) + ".bmp")));
        ASSERT_EQ(page.size(), QSize(794, 1123));
        EXPECT_TRUE(Near(page.pixel(photoX, photoY), kProducts[i].PhotoColor, 0)) << Describe(page.pixel(photoX, photoY));
        // 60 x 40 pixels around the centre, nothing stretched beyond them.
        EXPECT_TRUE(Near(page.pixel(photoX - 27, photoY - 17), kProducts[i].PhotoColor, 0));
        EXPECT_TRUE(Near(page.pixel(photoX + 27, photoY + 17), kProducts[i].PhotoColor, 0));
        EXPECT_TRUE(Near(page.pixel(photoX + 34, photoY), clWhite, 0));
        EXPECT_TRUE(Near(page.pixel(photoX, photoY + 24), clWhite, 0));
        // The footer frame: its top and bottom edges cross the page's middle column, and
        // nothing else does between them.
        std::vector<int> edges;
        for (int y = footerTop - 4; y <= footerTop + Px(20.64) + 2; ++y)
            if (Dark(page.pixel(photoX, y)) && (edges.empty() || edges.back() != y - 1))
                edges.push_back(y);
        ASSERT_EQ(edges.size(), 2u);
        EXPECT_NEAR(edges[0], footerTop, 1);
        EXPECT_NEAR(edges[1] - edges[0], Px(20.64), 2);
        const int left = Px(12.7 + 0.26), middle = edges[0] + Px(10);  // the left side
        EXPECT_TRUE(Dark(page.pixel(left - 1, middle)) || Dark(page.pixel(left, middle)) ||
                    Dark(page.pixel(left + 1, middle)));
    }
}

TEST_F(SheetOutputs, LetterheadShowsTheTwoBlueRulesOnThePageAndTheCompanyInTheDocument)
{
    sheets::Catalogue cat;
    cat.FillCompany();
    sheets::Forms forms(&cat.Store());
    TRlReport& report = *forms.letterhead->RlTimbrado;

    ExportReport(report, XpBMPFilterClass(), cat.Path("timbrado.bmp"));
    const QImage page(QString::fromStdString(cat.Path("timbrado0001.bmp")));
    ASSERT_EQ(page.size(), QSize(794, 1123));
    const TColor rule = TRptTimbrado::kRuleColor;
    // Rows holding the rule's colour, and how wide each rule is.
    std::vector<int> rows;
    for (int y = 0; y < page.height(); ++y) {
        int run = 0;
        for (int x = 0; x < page.width(); ++x)
            run += Near(page.pixel(x, y), rule, 0);
        if (run > 0) {
            rows.push_back(y);
            EXPECT_NEAR(run, Px(184.68), 2) << "row " << y;
        }
    }
    // Along the title band's bottom edge (23.02 mm from the top) and the footer's top edge.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0], Px(23.02), 1);
    EXPECT_NEAR(rows[1], Px(297 - 12.7 - 17.73), 1);
    EXPECT_TRUE(Near(page.pixel(Px(12.7), rows[0]), rule, 0));

    const std::string pdf = cat.Path("timbrado.pdf");
    ExportReport(report, XpPDFFilterClass(), pdf);
    const std::string text = sheets::Run("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    for (const char* s : {"Olaria São João Ltda.", "Rua do Barro, 12 - Centro - Cunha/SP - CEP 12530-000",
                          "Tel.: (12) 3111-2222", "E-mail: contato@olaria.example - www.olaria.example",
                          "CNPJ/CGC: 11.222.333/0001-81 - Insc. Est.: 123.456.789.110"})
        EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
    // The name heads the page, the rest stands at its foot.
    EXPECT_LT(text.find("Olaria"), text.find("Rua do Barro"));
}

TEST_F(SheetOutputs, CsvOfTheSheetsReadsBackAsOneGridPerProductInReferenceOrder)
{
    sheets::Catalogue cat;
    cat.FillCompany();
    // Added out of order, one with a quote and a separator in its description.
    cat.Add(kProducts[2]);
    cat.Add({"A-1", "Caneca \"grande\", azul", "1.9", true, clRed});
    cat.Add(kProducts[1]);
    sheets::Forms forms(&cat.Store());
    const std::string csv = cat.Path("fichas.csv");
    ExportReport(*forms.sheet->RlFichaProd, FilterClassOf<TRlCommaSeparatedFilter>(), csv);

    // Python's reader sees each title and reference cell, in page order.
    const char* script =
        "import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='cp1252')))\n"
        "for r in rows:\n"
        "    for c in r:\n"
        "        if c in ('Ficha de Produto', 'A-1', 'B-2', 'C-3', 'R$ 1,90', 'R$ 0,10', 'R$ 12,50'):\n"
        "            print(c)\n";
    int status = -1;
    const std::string cells = sheets::Run("python3", {"-c", script, QString::fromStdString(csv)}, &status);
    ASSERT_EQ(status, 0);
    // Per page: the header's reference, the title, the value beside the caption and the cost.
    EXPECT_EQ(cells, "A-1\nFicha de Produto\nA-1\nR$ 1,90\n"
                     "B-2\nFicha de Produto\nB-2\nR$ 0,10\n"
                     "C-3\nFicha de Produto\nC-3\nR$ 12,50\n");
}
