// Regressions of the HTML writer.
#include "export_pass.h"

#include "xpexport/html_filter.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace exporttest;

// The problem was: an ImageDir written with backslashes put the picture files into a
// folder whose name held the backslashes, while every IMG pointed at the slashed path.
TEST(HtmlRegressions, PicturesLandWhereTheirSourcesPointWhateverTheImageDirsDelimiters)
{
    const struct {
        const char* dir;
        const char* src;  // the IMG's SRC, relative to the page's folder
    } cases[] = {{"..\\pics", "../pics/rep_I0001.jpg"},
                 {"img\\sub", "img/sub/rep_I0001.jpg"},
                 {"img\\", "img//rep_I0001.jpg"},
                 {"img", "img/rep_I0001.jpg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        TExportPass pass(1);
        QDir(QString::fromStdString(pass.dir.path().toStdString())).mkpath("out");
        ExportSettings().HTML()->SetImageDir(c.dir);
        TRlImage image;
        const auto picture = TestBitmap();
        image.Picture().SetGraphic(picture.get());
        pass.PictureBand(image);
        TXpHTMLFilter f(pass.Path("out/rep.htm"));
        pass.Run(f, [&](int) { f.ExportImage(&image, 0, 0, false); });
        const std::string page = ReadBytes(pass.Path("out/rep0001.htm"));
        EXPECT_NE(page.find("<IMG SRC=\"" + std::string(c.src) + "\""), std::string::npos) << page;
        // The browser resolves the SRC against the page's folder.
        EXPECT_FALSE(QImage(QString::fromStdString(pass.Path("out/" + std::string(c.src)))).isNull());
    }
}

// The problem was: a chosen name holding a colon or a backslash (ordinary characters in a
// file name here) was cut there, so the pages were written under names that PageFiles and
// the navigator links did not give, and the pictures under names their SRC did not give.
TEST(HtmlRegressions, ColonsAndBackslashesInTheChosenNameStayInEveryFileName)
{
    const struct {
        const char* chosen;
        const char* firstPage;
        const char* firstPicture;
    } cases[] = {{"rep:1.htm", "rep:10001.htm", "rep:1_I0001.jpg"},
                 {"a\\b.htm", "a\\b0001.htm", "a\\b_I0001.jpg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        TExportPass pass(2);
        TRlImage image;
        const auto picture = TestBitmap();
        image.Picture().SetGraphic(picture.get());
        pass.PictureBand(image);
        TXpHTMLFilter f(pass.Path(c.chosen));
        pass.Run(f, [&](int) { f.ExportImage(&image, 0, 0, false); });
        const TStringList& pages = *ExportSettings().PageFiles();
        ASSERT_EQ(pages.Count(), 2);
        EXPECT_EQ(pages[0], c.firstPage);
        for (int i = 0; i < pages.Count(); ++i)
            EXPECT_TRUE(Exists(pass.Path(pages[i]))) << pages[i];
        // Page 1 links to page 2 by the name it was written under.
        EXPECT_NE(ReadBytes(pass.Path(c.firstPage)).find("HREF=\"" + pages[1] + "\""), std::string::npos);
        ASSERT_EQ(ExportSettings().ImageFiles()->Count(), 1);
        EXPECT_EQ((*ExportSettings().ImageFiles())[0], c.firstPicture);
        EXPECT_FALSE(QImage(QString::fromStdString(pass.Path(c.firstPicture))).isNull());
    }
}

// The problem was: with SingleFile, a pass printing more pages than the printer held when
// it began crashed at the first band of such a page, which was written to the file
// already closed after the last page.
TEST(HtmlRegressions, SingleFilePassLongerThanThePageCountEndsWithTheFileIntact)
{
    TExportPass pass(1);
    ExportSettings().HTML()->SetSingleFile(true);
    TRlImage image;
    const auto picture = TestBitmap();
    image.Picture().SetGraphic(picture.get());
    TRlCustomBand& band = pass.PictureBand(image);
    band.SetColor(clYellow);  // a band box as well as the buffered picture
    TXpHTMLFilter f(pass.Path("rep.htm"));
    pass.Run(f, [&](int page) {
        pass.Text(f, 100, 100, "page " + IntToStr(page));
        f.ExportImage(&image, 0, 0, false);
    }, 3);
    const std::string html = ReadBytes(pass.Path("rep.htm"));
    EXPECT_NE(html.find("page&nbsp;1"), std::string::npos);
    EXPECT_EQ(html.find("page&nbsp;2"), std::string::npos);
    EXPECT_EQ(Count(html, "<IMG "), 1);
    EXPECT_EQ(html.substr(html.size() - 18), "</BODY>\r\n</HTML>\r\n");
    EXPECT_TRUE(f.BandBuffer.empty());
}
