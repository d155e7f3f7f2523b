// The preview's page area draws the stored page at the zoom it shows: the one-pixel box at
// the foot of a product sheet keeps its four sides from the smallest zoom to the largest.
#include "ui/app/application.h"
#include "ui/page_view.h"

#include "graphics/metafile.h"
#include "report/band.h"
#include "report/printables.h"
#include "report/printer.h"
#include "report/report.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A page with the sheet's foot box: a one-pixel black rectangle filled white.
struct BoxPage {
    BoxPage()
    {
        report = std::make_unique<TRlReport>();
        report->SetShowProgress(false);
        auto* band = new TRlBand(report.get());
        band->SetParent(report.get());
        band->SetBandType(rbTitle);
        band->SetHeightMM(60);
        shape = new TRlShape(report.get());
        shape->SetParent(band);
        shape->SetBoundsMM(0.26L, 30, 184.41L, 20.64L);
        report->Prepare();
    }
    const TMetafile& Page() const { return *report->Printer()->PageMetafile(1); }
    QSize SizeAt(int percent) const
    {
        return QSize(report->Printer()->PaperWidthPixels() * percent / 100,
                     report->Printer()->PaperHeightPixels() * percent / 100);
    }
    // The box as drawn on the page, in page pixels.
    QRect Box() const
    {
        for (const TMetaRecord& r : Page().Records())
            if (const auto* rect = std::get_if<TMetaRectangle>(&r))
                return QRect(rect->Rect.Left, rect->Rect.Top, rect->Rect.Width(), rect->Rect.Height());
        return {};
    }
    std::unique_ptr<TRlReport> report;
    TRlShape* shape = nullptr;
};

bool Dark(const QImage& image, int x, int y)
{
    return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 160;
}

// Positions along the middle of a side with no dark pixel within one of where it lands.
int Gaps(const QImage& image, bool horizontal, double at, double from, double to)
{
    int gaps = 0;
    for (int i = int(std::ceil(from)); i <= int(std::floor(to)); ++i) {
        bool found = false;
        for (int d = -1; d <= 1 && !found; ++d)
            found = horizontal ? Dark(image, i, int(std::floor(at)) + d) : Dark(image, int(std::floor(at)) + d, i);
        gaps += found ? 0 : 1;
    }
    return gaps;
}

}  // namespace

TEST(PageView, TheSheetsFootBoxKeepsItsFourSidesAtEveryZoom)
{
    Application();
    BoxPage page;
    const QRect box = page.Box();
    ASSERT_FALSE(box.isEmpty());
    // 68: "Whole page" of an A4 sheet in the preview's first window.
    for (int percent : {10, 25, 50, 68, 75, 100, 150, 200, 400}) {
        const double s = percent / 100.0;
        const QSize size = page.SizeAt(percent);
        // Only the neighbourhood of the box is drawn, as when the window shows that part.
        const QRect part = QRect(int(box.left() * s) - 8, int(box.top() * s) - 8, int(box.width() * s) + 16,
                         int(box.height() * s) + 16) & QRect(QPoint(0, 0), size);
        TRlPageView view;
        view.SetPage([&page] { return &page.Page(); }, size);
        EXPECT_EQ(view.size(), size);
        const QImage shown = view.grab(part).toImage();
        const QImage rendered = RenderPage(page.Page(), size, part);
        EXPECT_EQ(shown.size(), rendered.size()) << percent << "%";
        EXPECT_TRUE(shown.convertToFormat(QImage::Format_RGB32) == rendered) << percent << "%: the area shows the rendering";
        const std::string where = std::to_string(percent) + "%";
        auto local = [&](double x, bool horizontal) { return x * s - (horizontal ? part.top() : part.left()); };
        const double x0 = local(box.left() + 10, false), x1 = local(box.right() - 10, false);
        const double y0 = local(box.top() + 10, true), y1 = local(box.bottom() - 10, true);
        EXPECT_EQ(Gaps(rendered, true, local(box.top() + 0.5, true), x0, x1), 0) << "top at " << where;
        EXPECT_EQ(Gaps(rendered, true, local(box.bottom() + 0.5, true), x0, x1), 0) << "bottom at " << where;
        EXPECT_EQ(Gaps(rendered, false, local(box.left() + 0.5, false), y0, y1), 0) << "left at " << where;
        EXPECT_EQ(Gaps(rendered, false, local(box.right() + 0.5, false), y0, y1), 0) << "right at " << where;
        EXPECT_FALSE(Dark(rendered, int(local(box.center().x(), false)), int(local(box.center().y(), true))))
            << "inside at " << where;
    }
}

TEST(PageView, PagesMadeAgainAreAskedForAtEachPaint)
{
    Application();
    BoxPage page;
    const QSize size = page.SizeAt(50);
    TRlPageView view;
    view.SetPage([&page] { return &page.Page(); }, size);
    const QRect box = page.Box();
    const QPoint inside(int(box.center().x() * 0.5), int(box.center().y() * 0.5));
    EXPECT_EQ(view.grab().toImage().pixel(inside), qRgb(255, 255, 255));
    // The report makes its pages again with the box filled: the old page is gone.
    page.shape->Brush().SetColor(clRed);
    page.report->Prepare();
    EXPECT_EQ(view.grab().toImage().pixel(inside), qRgb(255, 0, 0));
    // Without a page the area is blank, not a crash.
    view.SetPage([] { return nullptr; }, size);
    EXPECT_EQ(view.grab().toImage().pixel(inside), qRgb(255, 255, 255));
}
