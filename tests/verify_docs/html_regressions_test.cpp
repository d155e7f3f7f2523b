// Regressions of the HTML writer.
#include "../html/export_pass.h"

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
