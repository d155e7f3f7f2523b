/*
 * Implements the controls that mostly draw themselves: panels, bevels and images each hand a
 * painting lambda to a bare widget, while the group box leaves its drawing to Qt. Property setters
 * store the value and then ask for a repaint, a new layout of the children or a new size,
 * whichever the value affects. The lambdas read the control's fields at paint time, so nothing
 * drawn is cached. Panels and bevels share one frame routine and the two system bevel colours.
 */
#include "ui/controls/extctrls.h"

#include "base/errors.h"

#include <QGroupBox>
#include <QPainter>
#include <QWidget>

#include <functional>

// Listed in the order of TPanelBevel, so a name's position equals its enum value; the two tables
// below follow their enums likewise.
const TEnumNames kPanelBevelNames = {"bvNone", "bvLowered", "bvRaised", "bvSpace"};
const TEnumNames kBevelShapeNames = {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine",
                                     "bsRightLine", "bsSpacer"};
const TEnumNames kBevelStyleNames = {"bsLowered", "bsRaised"};

namespace {

// A widget painted by its control.
class PaintedWidget : public QWidget {
public:
    std::function<void(QPainter&)> paint;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The function is empty until a control assigns it, and calling an empty std::function
        // throws.
        if (paint)
            paint(p);
    }
};

QColor Light() { return ToQColor(clBtnHighlight); }
QColor Shadow() { return ToQColor(clBtnShadow); }

// Draws a one-pixel outline just inside r. The bottom and right lines come last, so the
// bottom-left and top-right corner pixels take the bottomRight colour.
void Frame(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

QRect DrawBevel(QPainter& p, QRect r, TPanelBevel bevel, int width)
{
    if (bevel == bvNone)
        return r;
    for (int i = 0; i < width; ++i) {
        // bvSpace matches neither branch: it draws nothing but still shrinks r, so it reserves the
        // room of a bevel.
        if (bevel == bvRaised)
            Frame(p, r, Light(), Shadow());
        else if (bevel == bvLowered)
            Frame(p, r, Shadow(), Light());
        // Each pass draws one ring and steps inwards. With width 2, a 185x41 rectangle comes back
        // as 181x37.
        r.adjust(1, 1, -1, -1);
    }
    return r;
}

// ---------------------------------------------------------------------------------
// Panel

void TPanel::DefineProperties(TPublisher<TPanel>& p)
{
    using C = TPanel;
    p.Enum("BevelInner", kPanelBevelNames, &C::BevelInner, &C::SetBevelInner);
    // The defaults given here repeat the field initialisers in the class, so change both together.
    p.Enum("BevelOuter", kPanelBevelNames, &C::BevelOuter, &C::SetBevelOuter).Default(bvRaised);
    p.Int("BevelWidth", &C::BevelWidth, &C::SetBevelWidth).Default(1);
    p.Int("BorderWidth", &C::BorderWidth, &C::SetBorderWidth);
}

TPanel::TPanel(TComponent* owner) : TControl(owner)
{
    auto* w = new PaintedWidget;
    w->setAutoFillBackground(true);
    w->paint = [this, w](QPainter& p) {
        QRect r = w->rect();
        // Outer bevel, border, inner bevel: the same sequence FrameWidth adds up. Keep the two in
        // step, or aligned children will cover the frame or leave a gap beside it.
        r = DrawBevel(p, r, bevelOuter_, bevelWidth_);
        r.adjust(borderWidth_, borderWidth_, -borderWidth_, -borderWidth_);
        r = DrawBevel(p, r, bevelInner_, bevelWidth_);
        if (!Caption().empty()) {
            p.setFont(w->font());
            p.setPen(w->palette().color(QPalette::WindowText));
            p.drawText(r, Qt::AlignCenter, AnsiToQString(StripAccelerator(Caption())));
        }
    };
    // The widget is handed over before the bounds are set, so that the default size has a widget
    // to reach.
    SetWidget(w);
    SetBounds(0, 0, 185, 41);
}

// All four of these values feed FrameWidth, so the aligned children are laid out again as well as
// the frame repainted.
void TPanel::SetBevelInner(TPanelBevel b) { bevelInner_ = b; Invalidate(); AlignControls(); }
void TPanel::SetBevelOuter(TPanelBevel b) { bevelOuter_ = b; Invalidate(); AlignControls(); }
void TPanel::SetBevelWidth(int w) { bevelWidth_ = w; Invalidate(); AlignControls(); }
void TPanel::SetBorderWidth(int w) { borderWidth_ = w; Invalidate(); AlignControls(); }

int TPanel::FrameWidth() const
{
    // A bevel counts only when it is not bvNone. With a raised outer bevel of width 1, a border of
    // 3 and no inner bevel this gives 1 + 3 + 0 = 4, which leaves 177x33 of a 185x41 panel for
    // alignment.
    return (bevelOuter_ != bvNone ? bevelWidth_ : 0) + borderWidth_ + (bevelInner_ != bvNone ? bevelWidth_ : 0);
}

QRect TPanel::AlignRect() const
{
    const int f = FrameWidth();
    return QRect(0, 0, Width(), Height()).adjusted(f, f, -f, -f);
}

void TPanel::CaptionChanged()
{
    Widget()->setAccessibleName(AnsiToQString(StripAccelerator(Caption())));
    // The caption is painted by the lambda, not held by a Qt label, so a change shows only after a
    // repaint.
    Invalidate();
}

void TPanel::ApplyColor()
{
    TControl::ApplyColor();
    // Set again after the base has run, so the panel keeps filling its background whatever the
    // base chose.
    Widget()->setAutoFillBackground(true);
}

// ---------------------------------------------------------------------------------
// Group box

TGroupBox::TGroupBox(TComponent* owner) : TControl(owner), box_(new QGroupBox)
{
    box_->setAutoFillBackground(true);
    SetWidget(box_);
    SetBounds(0, 0, 185, 105);
}

void TGroupBox::CaptionChanged()
{
    // Without the ampersand: Qt would take the access key as a shortcut of its own.
    const QString text = AnsiToQString(StripAccelerator(Caption()));
    box_->setTitle(text);
    box_->setAccessibleName(text);
}

// ---------------------------------------------------------------------------------
// Bevel

void TBevel::DefineProperties(TPublisher<TBevel>& p)
{
    using C = TBevel;
    p.Enum("Shape", kBevelShapeNames, &C::Shape, &C::SetShape);
    p.Enum("Style", kBevelStyleNames, &C::Style, &C::SetStyle);
}

TBevel::TBevel(TComponent* owner) : TControl(owner)
{
    auto* w = new PaintedWidget;
    // Mouse events pass through to what lies beneath, so a bevel laid over other controls does not
    // block them.
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->paint = [this, w](QPainter& p) {
        const QRect r = w->rect();
        // Lowered puts the shadow first and the light second; raised swaps them.
        const QColor a = style_ == bsLowered ? Shadow() : Light();
        const QColor b = style_ == bsLowered ? Light() : Shadow();
        auto hline = [&](int y) {
            p.setPen(a);
            p.drawLine(r.left(), y, r.right(), y);
            p.setPen(b);
            p.drawLine(r.left(), y + 1, r.right(), y + 1);
        };
        auto vline = [&](int x) {
            p.setPen(a);
            p.drawLine(x, r.top(), x, r.bottom());
            p.setPen(b);
            p.drawLine(x + 1, r.top(), x + 1, r.bottom());
        };
        switch (shape_) {
        case bsBox: Frame(p, r, a, b); break;
        case bsFrame:
            // Two outlines one pixel apart make the etched groove. In a 50x50 bevel the first
            // spans pixels 0 to 48 and the second 1 to 49, painting over the first where they
            // cross.
            Frame(p, r.adjusted(0, 0, -1, -1), a, a);
            Frame(p, r.adjusted(1, 1, 0, 0), b, b);
            break;
        case bsTopLine: hline(r.top()); break;
        // One short of the edge, because hline also draws the row below: at height 50 the rows are
        // 48 and 49. The right line does the same with columns.
        case bsBottomLine: hline(r.bottom() - 1); break;
        case bsLeftLine: vline(r.left()); break;
        case bsRightLine: vline(r.right() - 1); break;
        case bsSpacer: break;
        }
    };
    SetWidget(w);
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape s) { shape_ = s; Invalidate(); }
void TBevel::SetStyle(TBevelStyle s) { style_ = s; Invalidate(); }

// ---------------------------------------------------------------------------------
// Image

void TImage::DefineProperties(TPublisher<TImage>& p)
{
    using C = TImage;
    p.Bool("AutoSize", &C::AutoSize, &C::SetAutoSize);
    p.Bool("Center", &C::Center, &C::SetCenter);
    p.Text("PictureFile", &C::PictureFile, &C::SetPictureFile);
    p.Bool("Stretch", &C::Stretch, &C::SetStretch);
    p.Bool("Transparent", &C::Transparent, &C::SetTransparent);
}

TImage::TImage(TComponent* owner) : TControl(owner)
{
    auto* w = new PaintedWidget;
    w->paint = [this, w](QPainter& p) {
        if (picture_.isNull())
            return;
        const QRect r = w->rect();
        // Stretch takes precedence over Center and fills the control without keeping the
        // proportions.
        if (stretch_)
            p.drawPixmap(r, picture_);
        else if (center_)
            p.drawPixmap((r.width() - picture_.width()) / 2, (r.height() - picture_.height()) / 2, picture_);
        else
            p.drawPixmap(0, 0, picture_);
    };
    SetWidget(w);
    SetBounds(0, 0, 105, 105);
}

void TImage::SetPictureFile(const AnsiString& file)
{
    QPixmap pic;
    // Loads into a local first, so a failure leaves the old picture and file name in place. An
    // empty name skips loading and clears the picture.
    if (!file.empty() && !pic.load(AnsiToQString(file)))
        throw EInvalidGraphic("Cannot load the picture " + file);
    pictureFile_ = file;
    SetPicture(pic);
}

void TImage::SetPicture(const QPixmap& picture)
{
    picture_ = picture;
    Fit();
    Invalidate();
}

void TImage::SetAutoSize(bool on) { autoSize_ = on; Fit(); }
void TImage::SetCenter(bool on) { center_ = on; Invalidate(); }
void TImage::SetStretch(bool on) { stretch_ = on; Invalidate(); }
void TImage::SetTransparent(bool on) { transparent_ = on; Invalidate(); }

void TImage::Fit()
{
    // Without a picture the control keeps its size rather than collapsing to 0x0.
    if (autoSize_ && !picture_.isNull())
        SetBounds(Left(), Top(), picture_.width(), picture_.height());
}
