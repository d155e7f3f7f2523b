/*
 * Draws a stored page, or a rectangle of it, by playing its records at a wanted size. PaintPage
 * does the drawing; RenderPage hands it an image, the widget the screen area to repaint. The
 * widget keeps no page, only a function it calls at each paint.
 */
#include "page_view.h"

#include "graphics/metafile.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

void PaintPage(QPainter& painter, const TMetafile& page, const QSize& size, const QRect& part)
{
    const QRect visible = part & QRect(QPoint(0, 0), size);
    if (visible.isEmpty())
        return;
    painter.save();
    // Page pixel part.topLeft() lands on the painter's origin: for a part at (0, 300), row 300 is
    // drawn at 0. paintEvent shifts its painter by the same 300 beforehand, so the two cancel out.
    painter.translate(-part.topLeft());
    painter.setClipRect(visible, Qt::IntersectClip);
    painter.fillRect(visible, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::TextAntialiasing);
    page.Paint(painter, Rect(0, 0, size.width(), size.height()));
    painter.restore();
}

QImage RenderPage(const TMetafile& page, const QSize& size, const QRect& part)
{
    QImage image(part.size(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    QPainter painter(&image);
    PaintPage(painter, page, size, part);
    painter.end();
    return image;
}

TRlPageView::TRlPageView(QWidget* parent) : QWidget(parent)
{
    // Every pixel is painted here: Qt need not clear the area first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TRlPageView::SetPage(PageSource source, const QSize& size)
{
    source_ = std::move(source);
    size_ = size;
    resize(size);
    update();
}

void TRlPageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const TMetafile* page = source_ ? source_() : nullptr;
    if (!page) {
        painter.fillRect(event->rect(), Qt::white);
        return;
    }
    painter.translate(event->rect().topLeft());
    PaintPage(painter, *page, size_, event->rect());
}
