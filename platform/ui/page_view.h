#pragma once
// The preview's page area: a stored page drawn at the size it is shown at, straight from its
// records (no page bitmap), only where the screen needs it.
#include <QWidget>

#include <functional>

class QPainter;
class TMetafile;

// Plays `page` scaled to `size` and paints the part of it inside `part` (in the scaled
// page's pixels) at the painter's origin, on white.
void PaintPage(QPainter& painter, const TMetafile& page, const QSize& size, const QRect& part);
// The part of `page` scaled to `size` as an image of part's size.
QImage RenderPage(const TMetafile& page, const QSize& size, const QRect& part);

class TRlPageView : public QWidget {
    Q_OBJECT
public:
    // Asked for the page at each paint: the report may make its pages again meanwhile.
    using PageSource = std::function<const TMetafile*()>;

    explicit TRlPageView(QWidget* parent = nullptr);

    void SetPage(PageSource source, const QSize& size);
    QSize PageSize() const { return size_; }

    QSize sizeHint() const override { return size_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PageSource source_;
    QSize size_;
};
