// A page played back at another scale than its own (the preview's zoom, a printer): every
// outline keeps all its sides, however thin, and nothing spills beyond where it belongs.
#include "graphics/metafile.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kPageWidth = 794, kPageHeight = 1123;

// The page played onto a white image of the page's size times `scale`.
QImage Played(const TMetafile& page, double scale)
{
    const int w = std::max(1, int(std::lround(page.Width() * scale)));
    const int h = std::max(1, int(std::lround(page.Height() * scale)));
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    page.Paint(p, Rect(0, 0, w, h));
    return image;
}

bool Inked(const QImage& image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && image.pixel(x, y) != qRgb(255, 255, 255);
}

// The columns (or rows) along the middle of a side that have no ink within a pixel of
// where the side lands: a side that vanished lacks all of them.
int Gaps(const QImage& image, bool horizontal, double at, double from, double to)
{
    int gaps = 0;
    const int first = int(std::ceil(from)), last = int(std::floor(to));
    const int centre = int(std::floor(at));
    for (int i = first; i <= last; ++i) {
        bool found = false;
        for (int d = -1; d <= 1 && !found; ++d)
            found = horizontal ? Inked(image, i, centre + d) : Inked(image, centre + d, i);
        gaps += found ? 0 : 1;
    }
    return gaps;
}

struct Figure {
    const char* what;
    std::function<void(TCanvas&, const TRect&)> draw;
};

}  // namespace

TEST(ScaledPlayback, ThinOutlinesKeepAllFourSidesAtEveryScale)
{
    const std::vector<Figure> figures{
        // As report frames draw them: four one-pixel lines, the bottom and right ones on
        // the box's last row and column.
        {"frame of lines",
         [](TCanvas& c, const TRect& r) {
             c.MoveTo(r.Left, r.Top);
             c.LineTo(r.Right, r.Top);
             c.MoveTo(r.Left, r.Bottom - 1);
             c.LineTo(r.Right, r.Bottom - 1);
             c.MoveTo(r.Left, r.Top);
             c.LineTo(r.Left, r.Bottom);
             c.MoveTo(r.Right - 1, r.Top);
             c.LineTo(r.Right - 1, r.Bottom);
         }},
        {"rectangle outline",
         [](TCanvas& c, const TRect& r) {
             c.Brush().SetStyle(bsClear);
             c.Rectangle(r);
         }},
        {"dotted rectangle outline",
         [](TCanvas& c, const TRect& r) {
             c.Pen().SetStyle(psDot);
             c.Brush().SetStyle(bsClear);
             c.Rectangle(r);
         }},
        {"frame of two-pixel lines",
         [](TCanvas& c, const TRect& r) {
             c.Pen().SetWidth(2);
             c.MoveTo(r.Left, r.Top);
             c.LineTo(r.Right, r.Top);
             c.LineTo(r.Right, r.Bottom);
             c.LineTo(r.Left, r.Bottom);
             c.LineTo(r.Left, r.Top);
         }},
        {"one-pixel fills",
         [](TCanvas& c, const TRect& r) {
             c.Brush().SetColor(clBlack);
             c.FillRect(Rect(r.Left, r.Top, r.Right, r.Top + 1));
             c.FillRect(Rect(r.Left, r.Bottom - 1, r.Right, r.Bottom));
             c.FillRect(Rect(r.Left, r.Top, r.Left + 1, r.Bottom));
             c.FillRect(Rect(r.Right - 1, r.Top, r.Right, r.Bottom));
         }},
    };
    // 0.68 is "Whole page" of an A4 page in the preview's first window.
    const std::vector<double> scales{0.1, 0.25, 0.5, 0.68, 1.0, 1.5, 2.37, 4.0};
    // Boxes whose sides fall on different fractions of a pixel once scaled.
    const std::vector<TRect> boxes{Rect(60, 900, 460, 1000), Rect(61, 903, 467, 1011), Rect(67, 909, 473, 1017)};
    for (const Figure& f : figures) {
        for (const TRect& box : boxes) {
            TMetafile page;
            page.SetSize(kPageWidth, kPageHeight);
            {
                TMetafileCanvas c(page);
                f.draw(c, box);
            }
            for (double s : scales) {
                const QImage image = Played(page, s);
                const std::string where = std::string(f.what) + " at " + std::to_string(s) + ", box left " +
                                          std::to_string(box.Left);
                // The middle of each side: clear of the corners.
                const double x0 = (box.Left + 10) * s, x1 = (box.Right - 10) * s;
                const double y0 = (box.Top + 10) * s, y1 = (box.Bottom - 10) * s;
                // A dotted side shows at least one dot in every three pixels of it.
                const bool dotted = f.what == std::string("dotted rectangle outline");
                auto expectSide = [&](const char* side, bool horizontal, double at, double from, double to) {
                    const int gaps = Gaps(image, horizontal, at, from, to);
                    const int span = int(std::floor(to) - std::ceil(from)) + 1;
                    if (dotted && s >= 1)
                        EXPECT_LE(gaps, span * 3 / 4) << side << ", " << where;
                    else if (dotted)
                        EXPECT_LT(gaps, span) << side << ", " << where;
                    else
                        EXPECT_EQ(gaps, 0) << side << ", " << where;
                };
                expectSide("top", true, (box.Top + 0.5) * s, x0, x1);
                expectSide("bottom", true, (box.Bottom - 0.5) * s, x0, x1);
                expectSide("left", false, (box.Left + 0.5) * s, y0, y1);
                expectSide("right", false, (box.Right - 0.5) * s, y0, y1);
                // The inside and the page beyond stay white.
                EXPECT_FALSE(Inked(image, int((box.Left + box.Right) / 2 * s), int((box.Top + box.Bottom) / 2 * s)))
                    << where;
                EXPECT_FALSE(Inked(image, int((box.Left - 6) * s) - 2, int((box.Top + box.Bottom) / 2 * s)))
                    << where;
                EXPECT_FALSE(Inked(image, int((box.Left + box.Right) / 2 * s), int((box.Top - 6) * s) - 2))
                    << where;
            }
        }
    }
}

// A one-pixel line at a large zoom is as thick as the zoom makes a pixel, not a hairline.
TEST(ScaledPlayback, AOnePixelLineGrowsWithTheZoom)
{
    TMetafile page;
    page.SetSize(200, 200);
    {
        TMetafileCanvas c(page);
        c.MoveTo(20, 50);
        c.LineTo(180, 50);
    }
    struct Case {
        double scale;
        int rows;
    };
    for (const Case& c : std::vector<Case>{{1.0, 1}, {2.0, 2}, {4.0, 4}, {0.5, 1}, {0.1, 1}}) {
        const QImage image = Played(page, c.scale);
        const int x = int(100 * c.scale);
        int rows = 0;
        for (int y = 0; y < image.height(); ++y)
            rows += Inked(image, x, y) ? 1 : 0;
        EXPECT_EQ(rows, c.rows) << c.scale;
    }
}

// Drawing a part of a page passes over the records outside it; what it draws must be the
// same as that part of the whole page, for text that reaches into the part from outside too.
TEST(ScaledPlayback, APartDrawnAloneMatchesThatPartOfTheWholePage)
{
    TMetafile page;
    page.SetSize(300, 200);
    {
        TMetafileCanvas c(page);
        c.Font().SetName("Arial");
        c.Font().SetSize(18);
        c.Font().SetStyle(TFontStyles{fsItalic, fsBold});
        c.TextOut(-40, 10, "Wide italic text running off the left");
        c.Font().SetSize(8);
        c.Font().SetStyle({});
        c.TextOut(150, 95, "small");
        c.Brush().SetColor(clYellow);
        c.TextRect(Rect(20, 150, 120, 170), 10, 150, "clipped text in a box");
        c.Pen().SetWidth(3);
        c.MoveTo(0, 199);
        c.LineTo(299, 0);
        c.Pen().SetWidth(1);
        c.Brush().SetColor(clAqua);
        c.Ellipse(200, 120, 290, 190);
        c.Rectangle(5, 60, 80, 140);
    }
    for (double s : {0.5, 1.0, 2.5}) {
        const QImage whole = Played(page, s);
        const int tile = 37;
        for (int y = 0; y < whole.height(); y += tile) {
            for (int x = 0; x < whole.width(); x += tile) {
                const QRect part = QRect(x, y, tile, tile) & whole.rect();
                QImage image(whole.size(), QImage::Format_RGB32);
                image.fill(Qt::white);
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.setClipRect(part);
                page.Paint(p, Rect(0, 0, whole.width(), whole.height()));
                p.end();
                EXPECT_TRUE(image.copy(part) == whole.copy(part)) << "scale " << s << ", part at " << x << ", " << y;
            }
        }
    }
}
