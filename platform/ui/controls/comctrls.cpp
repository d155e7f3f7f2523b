/*
 * Implements the tool button, tool bar, control bar, status bar and progress bar as controls that
 * each own and drive a Qt widget. A tool bar places its buttons and then has its control bar place
 * the bands, or resizes its floating window; both layouts wait until loading is over and refuse to
 * re-enter themselves. A band dragged out of the control bar moves into a FloatWindow, and closing
 * that window, moving it back over the bar or releasing the drag there docks it again. Buttons
 * copy from their action only the values that were not set on the button itself.
 */
#include "ui/controls/comctrls.h"

#include "ui/actions/hints.h"
#include "ui/app/application.h"
#include "ui/controls/extctrls.h"
#include "ui/controls/imagelist.h"

#include <QCloseEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>

const TEnumNames kToolButtonStyleNames = {"tbsButton", "tbsCheck", "tbsDropDown", "tbsSeparator", "tbsDivider"};
const TEnumNames kDragKindNames = {"dkDrag", "dkDock"};
const TEnumNames kEdgeBorderNames = {"ebLeft", "ebTop", "ebRight", "ebBottom"};

namespace {

// Lets a control supply painting and event handling as callbacks instead of defining its own
// widget class. An event goes on to QWidget unless the handler returns true, so a handler must
// return false for whatever it does not use.
class PaintedWidget : public QWidget {
public:
    std::function<void(QPainter&)> paint;
    std::function<bool(QEvent*)> handle;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (paint)
            paint(p);
    }
    bool event(QEvent* e) override
    {
        if (handle && handle(e))
            return true;
        return QWidget::event(e);
    }
};

// A tool button that draws itself as a gap with an etched line when it is a separator.
class ToolButtonWidget : public QToolButton {
public:
    bool separator = false;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (!separator) {
            QToolButton::paintEvent(e);
            return;
        }
        QPainter p(this);
        // The dark and light lines stand side by side near the middle: a gap 8 wide has them at x
        // = 3 and 4.
        const int x = width() / 2 - 1;
        p.setPen(ToQColor(clBtnShadow));
        p.drawLine(x, 1, x, height() - 2);
        p.setPen(ToQColor(clBtnHighlight));
        p.drawLine(x + 1, 1, x + 1, height() - 2);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // An ignored press passes on to the parent widget, so a separator behaves like bare tool
        // bar.
        if (separator)
            e->ignore();
        else
            QToolButton::mousePressEvent(e);
    }
};

// The tool window a floating tool bar lives in: closing it docks the bar back, and so
// does moving it onto its control bar.
class FloatWindow : public QWidget {
public:
    explicit FloatWindow(TToolBar* bar) : QWidget(nullptr, Qt::Tool | Qt::WindowTitleHint |
                                                               Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
                                          bar_(bar) {}
    std::function<bool(const QRect&)> overHome;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // Refuses the close: the window is hidden and deleted by ManualDock, after the bar's
        // widget has been moved out of it.
        e->ignore();
        DockLater();
    }
    void moveEvent(QMoveEvent* e) override
    {
        QWidget::moveEvent(e);
        // Only the user's moves dock it; our own placing does not.
        if (e->spontaneous() && overHome && overHome(frameGeometry()))
            DockLater();
    }

private:
    // Waits for the next turn of the event loop, because docking disposes of the window whose
    // event is still being handled. The liveness token covers a bar freed meanwhile. The Floating
    // check covers several queued requests: the first docks the bar and the others do nothing.
    void DockLater()
    {
        std::weak_ptr<const void> alive = bar_->Liveness();
        TToolBar* bar = bar_;
        QTimer::singleShot(0, [bar, alive] {
            if (!alive.expired() && bar->Floating())
                bar->ManualDock();
        });
    }
    TToolBar* bar_;
};

} // namespace

// ---------------------------------------------------------------------------------
// Tool button

void TToolButton::DefineProperties(TPublisher<TToolButton>& p)
{
    using C = TToolButton;
    p.Component("Action", &C::Action, &C::SetAction);
    p.Int("ImageIndex", &C::ImageIndex, &C::SetImageIndex).Default(-1);
    p.Enum("Style", kToolButtonStyleNames, &C::Style, &C::SetStyle);
}

TToolButton::TToolButton(TComponent* owner) : TControl(owner)
{
    auto* b = new ToolButtonWidget;
    b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    b->setIconSize(QSize(16, 16));
    SetWidget(b);
    SetBounds(0, 0, 23, 22);
    // The widget is the context object, so the connection ends with it. Guard keeps a handler's
    // error from passing through Qt's event code.
    QObject::connect(b, &QToolButton::clicked, b, [this] { Application().Guard([this] { Click(); }); });
}

TToolButton::~TToolButton()
{
    // The action lists this button as a client and must not notify it once it is gone.
    if (action_)
        action_->RemoveClient(this);
}

void TToolButton::SetStyle(TToolButtonStyle s)
{
    style_ = s;
    // The cast holds because the constructor installs a ToolButtonWidget.
    static_cast<ToolButtonWidget*>(Widget())->separator = IsSeparator();
    static_cast<ToolButtonWidget*>(Widget())->setCheckable(s == tbsCheck);
    // Separators keep their own width while other buttons use the bar's, so a change of style can
    // move every button after this one.
    if (TToolBar* bar = ToolBar())
        bar->LayoutButtons();
    UpdateLook();
}

void TToolButton::SetImageIndex(int i)
{
    imageIndex_ = i;
    // Each own flag records that the value was set on the button and not by its action.
    // ActionChanged raises fromAction_ while it copies, and values marked as own are skipped there
    // from then on.
    ownImage_ = !fromAction_;
    UpdateLook();
}

void TToolButton::CaptionChanged()
{
    ownCaption_ = !fromAction_;
    UpdateLook();
}

void TToolButton::HintChanged()
{
    ownHint_ = !fromAction_;
    UpdateLook();
}

void TToolButton::EnabledChanged()
{
    ownEnabled_ = !fromAction_;
    TControl::EnabledChanged();
}

void TToolButton::SetVisible(bool on)
{
    ownVisible_ = !fromAction_;
    TControl::SetVisible(on);
}

void TToolButton::SetAction(TAction* action)
{
    LinkAction(action_, action);
}

// Copies the action's values through the normal setters. With fromAction_ raised, those setters do
// not mark the values as the button's own, so the next change of the action gets through as well.
// A button given its own caption keeps it while its hint still follows the action.
void TToolButton::ActionChanged(TAction* a)
{
    fromAction_ = true;
    if (!ownCaption_)
        SetCaption(a->Caption());
    if (!ownHint_)
        SetHint(a->Hint());
    if (!ownImage_)
        SetImageIndex(a->ImageIndex());
    if (!ownEnabled_)
        SetEnabled(a->Enabled());
    if (!ownVisible_)
        SetVisible(a->Visible());
    fromAction_ = false;
    UpdateLook();
}

void TToolButton::ActionGone(TAction* a)
{
    // Forgetting the action here also keeps the destructor from calling into it.
    if (action_ == a)
        action_ = nullptr;
}

TToolBar* TToolButton::ToolBar() const
{
    return dynamic_cast<TToolBar*>(Parent());
}

void TToolButton::SetParent(TControl* parent)
{
    TControl::SetParent(parent);
    // Flat look, captions and pictures come from the tool bar, so a new parent means a new look.
    UpdateLook();
}

void TToolButton::Click()
{
    // Checked here because code may call Click directly. Qt's isEnabled also counts disabled
    // parents, so a button on a disabled bar does nothing.
    if (IsSeparator() || !Widget()->isEnabled())
        return;
    // A handler on the button replaces the action; the two do not both run.
    if (OnClick().Assigned())
        OnClick()(this);
    else if (action_)
        action_->Execute();
}

void TToolButton::UpdateLook()
{
    auto* b = static_cast<ToolButtonWidget*>(Widget());
    TToolBar* bar = ToolBar();
    const bool captions = bar && bar->ShowCaptions();
    const QString caption = AnsiToQString(StripAccelerator(Caption()));
    b->setText(caption);
    b->setToolButtonStyle(captions ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    b->setAutoRaise(bar && bar->Flat());
    // Without a bar or an image list the button gets an empty icon, which also removes an earlier
    // picture.
    b->setIcon(bar && bar->Images() && !IsSeparator() ? bar->Images()->Icon(imageIndex_) : QIcon());
    // A picture-only button is named by its tooltip text.
    const QString name = captions ? caption : AnsiToQString(GetShortHint(Hint()));
    // With captions off, a button without a short hint falls back to its caption. A separator gets
    // no name.
    b->setAccessibleName(IsSeparator() ? QString() : (name.isEmpty() ? caption : name));
    b->setAccessibleDescription(AnsiToQString(GetLongHint(Hint())));
}

// ---------------------------------------------------------------------------------
// Tool bar

void TToolBar::DefineProperties(TPublisher<TToolBar>& p)
{
    using C = TToolBar;
    p.Int("ButtonHeight", &C::ButtonHeight, &C::SetButtonHeight).Default(22);
    p.Int("ButtonWidth", &C::ButtonWidth, &C::SetButtonWidth).Default(23);
    p.Enum("DragKind", kDragKindNames, &C::DragKind, &C::SetDragKind);
    p.Set("EdgeBorders", kEdgeBorderNames, &C::EdgeBorders, &C::SetEdgeBorders).Default({ebTop});
    p.Bool("Flat", &C::Flat, &C::SetFlat);
    p.Component("Images", &C::Images, &C::SetImages);
    p.Bool("ShowCaptions", &C::ShowCaptions, &C::SetShowCaptions);
}

TToolBar::TToolBar(TComponent* owner) : TControl(owner)
{
    auto* w = new PaintedWidget;
    w->setAutoFillBackground(true);
    w->paint = [this, w](QPainter& p) {
        const QRect r = w->rect();
        // Draws a dark line with a light one beside it, shifted by d. The pair takes the two
        // pixels that LayoutButtons leaves free at the left and top edges.
        auto etch = [&](QPoint a, QPoint b, QPoint d) {
            p.setPen(ToQColor(clBtnShadow));
            p.drawLine(a, b);
            p.setPen(ToQColor(clBtnHighlight));
            p.drawLine(a + d, b + d);
        };
        if (edgeBorders_.Contains(ebTop))
            etch(r.topLeft(), r.topRight(), {0, 1});
        // Starts one pixel up so that the light line still fits: at height 29 the dark line is at
        // y = 27 and the light one at 28.
        if (edgeBorders_.Contains(ebBottom))
            etch(r.bottomLeft() - QPoint(0, 1), r.bottomRight() - QPoint(0, 1), {0, 1});
        if (edgeBorders_.Contains(ebLeft))
            etch(r.topLeft(), r.bottomLeft(), {1, 0});
        if (edgeBorders_.Contains(ebRight))
            etch(r.topRight() - QPoint(1, 0), r.bottomRight() - QPoint(1, 0), {1, 0});
    };
    SetWidget(w);
    SetBounds(0, 0, 150, 29);
}

TToolBar::~TToolBar()
{
    if (floatWindow_) {
        // While floating, the bar's widget is a child of the window. It is detached first, or
        // deleting the window would delete it too.
        if (Widget())
            Widget()->setParent(nullptr);
        delete floatWindow_;
    }
}

void TToolBar::SetButtonWidth(int w) { buttonWidth_ = w; LayoutButtons(); }
void TToolBar::SetButtonHeight(int h) { buttonHeight_ = h; LayoutButtons(); }

void TToolBar::SetFlat(bool on)
{
    flat_ = on;
    for (int i = 0; i < ButtonCount(); ++i)
        Buttons(i)->UpdateLook();
}

void TToolBar::SetShowCaptions(bool on)
{
    showCaptions_ = on;
    for (int i = 0; i < ButtonCount(); ++i)
        Buttons(i)->UpdateLook();
    LayoutButtons();
}

void TToolBar::SetImages(TImageList* images)
{
    if (images_)
        images_->RemoveFreeNotification(this);
    images_ = images;
    if (images_) {
        // Asks to be told when the list is freed; Notification then clears the pointer.
        images_->FreeNotification(this);
        // Buttons hold a copy of their icon, so a change in the list must be passed on to them.
        images_->OnChange(this, [this] {
            for (int i = 0; i < ButtonCount(); ++i)
                Buttons(i)->UpdateLook();
        });
    }
    for (int i = 0; i < ButtonCount(); ++i)
        Buttons(i)->UpdateLook();
}

void TToolBar::SetEdgeBorders(TEdgeBorders e)
{
    edgeBorders_ = e;
    LayoutButtons();
    Invalidate();
}

void TToolBar::Notification(TComponent* component, TOperation operation)
{
    TControl::Notification(component, operation);
    if (operation == TOperation::opRemove && component == images_)
        images_ = nullptr;
}

int TToolBar::ButtonCount() const
{
    int n = 0;
    for (int i = 0; i < ControlCount(); ++i)
        n += dynamic_cast<TToolButton*>(Controls(i)) != nullptr;
    return n;
}

TToolButton* TToolBar::Buttons(int index) const
{
    // The index counts tool buttons only: with a button, an edit and a button, Buttons(1) is the
    // third control. It is lowered only when the cast succeeds. An index out of range, negative
    // included, gives null.
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* b = dynamic_cast<TToolButton*>(Controls(i)); b && index-- == 0)
            return b;
    return nullptr;
}

// The width the visible children need in one row. Three buttons 23 wide, a separator of 8 and a
// left border make 2 + 69 + 8 = 79. With captions on it adds up the current widths, so
// LayoutButtons must have sized the buttons first.
int TToolBar::RowWidth() const
{
    int x = edgeBorders_.Contains(ebLeft) ? 2 : 0;
    for (int i = 0; i < ControlCount(); ++i) {
        const TControl* c = Controls(i);
        if (!c->Visible())
            continue;
        const auto* b = dynamic_cast<const TToolButton*>(c);
        x += b && !b->IsSeparator() && !showCaptions_ ? buttonWidth_ : c->Width();
    }
    return x + (edgeBorders_.Contains(ebRight) ? 2 : 0);
}

void TToolBar::LayoutButtons()
{
    // ChildBoundsChanged calls back into this method, so the flag stops placing a child from
    // starting another layout. During loading nothing is placed; Loaded does it once.
    if (layingOut_ || Loading())
        return;
    layingOut_ = true;
    int x = edgeBorders_.Contains(ebLeft) ? 2 : 0;
    const int y = edgeBorders_.Contains(ebTop) ? 2 : 0;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible())
            continue;
        if (auto* b = dynamic_cast<TToolButton*>(c)) {
            int w = b->IsSeparator() ? b->Width() : buttonWidth_;
            // A caption can widen a button but not narrow it: with ButtonWidth 23, a size hint of
            // 60 gives 60 and one of 15 gives 23.
            if (showCaptions_ && !b->IsSeparator())
                w = std::max(buttonWidth_, b->Widget()->sizeHint().width());
            SetChildBounds(b, x, y, w, buttonHeight_);
            x += w;
        } else {
            SetChildBounds(c, x, y, c->Width(), c->Height());
            x += c->Width();
        }
    }
    // Lowered before the container is adjusted, so a layout it asks for in turn is not refused.
    layingOut_ = false;
    if (floatWindow_)
        floatWindow_->resize(RowWidth(), Height());
    else if (auto* bar = dynamic_cast<TControlBar*>(Parent()))
        bar->LayoutBands();
}

void TToolBar::ChildBoundsChanged(TControl*)
{
    LayoutButtons();
}

void TToolBar::CaptionChanged()
{
    Widget()->setAccessibleName(AnsiToQString(StripAccelerator(Caption())));
    if (floatWindow_)
        floatWindow_->setWindowTitle(AnsiToQString(Caption()));
}

void TToolBar::Loaded()
{
    TControl::Loaded();
    // Makes up for the layouts skipped during loading; the looks follow once the bar's own
    // properties have all been read.
    LayoutButtons();
    for (int i = 0; i < ButtonCount(); ++i)
        Buttons(i)->UpdateLook();
}

void TToolBar::DblClick()
{
    if (Floating())
        ManualDock();
    else
        TControl::DblClick();
}

void TToolBar::ManualFloat(const QPoint& at)
{
    // Only a bar with DragKind dkDock may float, and one that floats already is left as it is.
    if (floatWindow_ || dragKind_ != dkDock)
        return;
    // Only the Qt widget changes its parent. The control's Parent() stays the same, and that is
    // how ManualDock finds the way back.
    home_ = dynamic_cast<TControlBar*>(Parent());
    auto* win = new FloatWindow(this);
    TControlBar* home = home_;
    win->overHome = [home](const QRect& r) {
        if (!home || !home->Widget())
            return false;
        // The bar may have shrunk to nothing; its top edge still takes the band.
        QRect bar(home->Widget()->mapToGlobal(QPoint(0, 0)), QSize(home->Width(), std::max(home->Height(), 24)));
        // Tests the window's top 16 pixels against the bar grown by 8 above and below. For a bar
        // from y = 100 with height 29, a window top at 80 touches it and one at 70 does not. The
        // two must overlap horizontally as well.
        return bar.adjusted(0, -8, 0, 8).intersects(QRect(r.topLeft(), QSize(r.width(), 16)));
    };
    win->setWindowTitle(AnsiToQString(Caption()));
    // The window's end is decided by ManualDock and the destructor, not by Qt's close handling.
    win->setAttribute(Qt::WA_DeleteOnClose, false);
    // Set before LayoutButtons, which then sizes the window instead of the control bar's bands.
    floatWindow_ = win;
    Widget()->setParent(win);
    Widget()->move(0, 0);
    // Qt hides a widget when its parent changes, so it has to be shown again.
    Widget()->show();
    win->resize(RowWidth(), Height());
    LayoutButtons();
    Widget()->resize(RowWidth(), Height());
    win->move(at);
    win->show();
    // Closes the gap the band left behind.
    if (home_)
        home_->LayoutBands();
}

void TToolBar::ManualDock()
{
    if (!floatWindow_)
        return;
    QWidget* win = floatWindow_;
    // Cleared first, so that the layout below counts the bar as docked again.
    floatWindow_ = nullptr;
    // Must come before the window is deleted, or the bar's widget would be deleted with its
    // parent.
    Widget()->setParent(Parent() ? Parent()->ClientWidget() : nullptr);
    Widget()->show();
    win->hide();
    // Deferred, because an event of this window may still be on the call stack.
    win->deleteLater();
    if (auto* bar = dynamic_cast<TControlBar*>(Parent()))
        bar->LayoutBands();
    else
        ApplyBounds();
}

// ---------------------------------------------------------------------------------
// Control bar

void TControlBar::DefineProperties(TPublisher<TControlBar>& p)
{
    using C = TControlBar;
    p.Bool("AutoSize", &C::AutoSize, &C::SetAutoSize);
    p.Bool("RowSnap", &C::RowSnap, &C::SetRowSnap).Default(true);
}

TControlBar::TControlBar(TComponent* owner) : TControl(owner)
{
    auto* w = new PaintedWidget;
    w->setAutoFillBackground(true);
    w->paint = [this](QPainter& p) {
        for (int i = 0; i < ControlCount(); ++i) {
            auto* bar = dynamic_cast<TToolBar*>(Controls(i));
            // The same test as in LayoutBands, so a grip is drawn only where a band was placed.
            if (!Controls(i)->Visible() || (bar && bar->Floating()))
                continue;
            const TControl* c = Controls(i);
            // LayoutBands keeps kGripWidth free to the left of each band, and the grip is drawn in
            // that space.
            const int x = c->Left() - kGripWidth;
            const QRect band(x - 1, c->Top() - 1, kGripWidth + c->Width() + 2, c->Height() + 2);
            DrawBevel(p, band, bvRaised, 1);
            for (int k = 0; k < 2; ++k) {
                const int gx = x + 3 + k * 3;
                p.setPen(ToQColor(clBtnHighlight));
                p.drawLine(gx, c->Top() + 2, gx, c->Top() + c->Height() - 3);
                p.setPen(ToQColor(clBtnShadow));
                p.drawLine(gx + 1, c->Top() + 2, gx + 1, c->Top() + c->Height() - 3);
            }
        }
    };
    // Dragging a band by its grip out of the bar floats it; while it floats the drag moves
    // its window; releasing it over the bar docks it again.
    struct Drag {
        TToolBar* band = nullptr;
        QPoint offset;
    };
    // Shared because a std::function must be copyable; the drag state then lives as long as the
    // handler.
    auto drag = std::make_shared<Drag>();
    w->handle = [this, w, drag](QEvent* e) {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() != Qt::LeftButton)
                return false;
            drag->band = BandAtGrip(m->position().toPoint());
            // Remembers where in the band, counted from its grip's corner, the mouse took hold, so
            // that the floating window appears under the pointer at that same spot.
            if (drag->band)
                drag->offset = m->position().toPoint() - QPoint(drag->band->Left() - kGripWidth, drag->band->Top());
            return drag->band != nullptr;
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            // Qt keeps sending moves to the widget that was pressed, so one drag can leave the
            // bar, float the band and go on moving its window.
            if (!drag->band || !(m->buttons() & Qt::LeftButton))
                return false;
            const QPoint global = m->globalPosition().toPoint();
            const QRect bar(w->mapToGlobal(QPoint(0, 0)), w->size());
            if (!drag->band->Floating()) {
                // Four pixels of slack keep a slightly unsteady hand from tearing the band off.
                if (!bar.adjusted(-4, -4, 4, 4).contains(global))
                    drag->band->ManualFloat(global - drag->offset);
            } else {
                drag->band->FloatingWindow()->move(global - drag->offset);
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            TToolBar* band = drag->band;
            // The drag is over whether or not the band docks, so later moves must not find it.
            drag->band = nullptr;
            if (!band)
                return false;
            // With AutoSize the bar may have collapsed when its last band left; at least 24 pixels
            // of height still accept the drop.
            const QRect bar(w->mapToGlobal(QPoint(0, 0)), QSize(w->width(), std::max(w->height(), 24)));
            if (band->Floating() && bar.contains(m->globalPosition().toPoint()))
                band->ManualDock();
            return true;
        }
        default:
            return false;
        }
    };
    SetWidget(w);
    SetBounds(0, 0, 100, 50);
}

void TControlBar::SetAutoSize(bool on)
{
    autoSize_ = on;
    LayoutBands();
}

// Places the docked, visible children in one row from the left. Each takes a margin, its grip, its
// content and another margin, and the tallest sets the height. Floating bars take no room.
void TControlBar::LayoutBands()
{
    if (layingOut_ || Loading())
        return;
    layingOut_ = true;
    int x = 0, height = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        auto* bar = dynamic_cast<TToolBar*>(c);
        if (!c->Visible() || (bar && bar->Floating()))
            continue;
        x += kBandMargin + kGripWidth;
        // A tool bar is made as wide as its buttons need, whatever width it had; other controls
        // keep theirs.
        const int w = bar ? bar->RowWidth() : c->Width();
        SetChildBounds(c, x, kBandMargin, w, c->Height());
        x += w + kBandMargin;
        height = std::max(height, c->Height() + 2 * kBandMargin);
    }
    layingOut_ = false;
    // The height is set only when it differs, so a layout triggered by the change itself does not
    // set it again. With no band docked the height becomes 0.
    if (autoSize_ && height != Height())
        SetHeight(height);
    Invalidate();
}

void TControlBar::Loaded()
{
    TControl::Loaded();
    LayoutBands();
}

TToolBar* TControlBar::BandAtGrip(const QPoint& p) const
{
    for (int i = 0; i < ControlCount(); ++i) {
        auto* bar = dynamic_cast<TToolBar*>(Controls(i));
        // Only tool bars can be dragged; other controls have a grip drawn but are not found here.
        if (!bar || !bar->Visible() || bar->Floating())
            continue;
        const QRect grip(bar->Left() - kGripWidth, bar->Top(), kGripWidth, bar->Height());
        if (grip.contains(p))
            return bar;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------
// Status bar

void TStatusPanel::DefineProperties(TPublisher<TStatusPanel>& p)
{
    using C = TStatusPanel;
    p.Text("Text", &C::Text, &C::SetText);
    p.Int("Width", &C::Width, &C::SetWidth).Default(50);
}

void TStatusPanel::SetWidth(int w)
{
    width_ = w;
    Changed();
}

void TStatusPanel::SetText(const AnsiString& t)
{
    text_ = t;
    Changed();
}

void TStatusPanel::Changed()
{
    // A panel has no widget, so it reports changes through its collection, whose hook the status
    // bar fills in. A panel outside a collection, or one whose collection has no hook, changes
    // silently.
    if (Collection() && Collection()->OnChanged)
        Collection()->OnChanged();
}

void TStatusBar::DefineProperties(TPublisher<TStatusBar>& p)
{
    using C = TStatusBar;
    p.Bool("AutoHint", &C::AutoHint, &C::SetAutoHint);
    p.Collection("Panels", [](const C& c) { return const_cast<TCollection*>(c.Panels()); });
    p.Bool("SimplePanel", &C::SimplePanel, &C::SetSimplePanel);
    p.Text("SimpleText", &C::SimpleText, &C::SetSimpleText);
    p.Bool("SizeGrip", &C::SizeGrip, &C::SetSizeGrip).Default(true);
}

TStatusBar::TStatusBar(TComponent* owner) : TControl(owner), panels_(TCollection::FactoryOf<TStatusPanel>())
{
    auto* w = new PaintedWidget;
    w->setAutoFillBackground(true);
    w->paint = [this, w](QPainter& p) {
        p.setFont(w->font());
        const QColor text = w->palette().color(QPalette::WindowText);
        auto cell = [&](const QRect& r, const AnsiString& t) {
            const QRect inner = DrawBevel(p, r, bvLowered, 1);
            p.setPen(text);
            // Text too long for its cell is cut at the end with an ellipsis; the 4 pixels are the
            // 2 left free on each side.
            const QString s = p.fontMetrics().elidedText(AnsiToQString(t), Qt::ElideRight, inner.width() - 4);
            p.drawText(inner.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, s);
        };
        if (simplePanel_) {
            cell(QRect(0, 2, w->width() - 1, w->height() - 2), simpleText_);
        } else {
            int x = 0;
            for (int i = 0; i < PanelCount(); ++i) {
                // Each panel moves x on by its full width but is drawn 2 narrower, which leaves
                // the gap: two panels of 50 are drawn at 0 and 50, each 48 wide.
                const int pw = Panel(i)->Width();
                cell(QRect(x, 2, pw - 2, w->height() - 2), Panel(i)->Text());
                x += pw;
            }
        }
        if (sizeGrip_) {
            const int r = w->width() - 1, b = w->height() - 1;
            // Three diagonal ridges in the lower right corner, at k = 3, 7 and 11, each one light
            // line and two dark ones.
            for (int k = 3; k <= 11; k += 4) {
                p.setPen(ToQColor(clBtnHighlight));
                p.drawLine(r - k, b, r, b - k);
                p.setPen(ToQColor(clBtnShadow));
                p.drawLine(r - k + 1, b, r, b - k + 1);
                p.drawLine(r - k + 2, b, r, b - k + 2);
            }
        }
    };
    SetWidget(w);
    SetBounds(0, 0, 200, 19);
    SetAlign(alBottom);
    // The panels are painted text without widgets of their own, so the first one's text is also
    // given to assistive tools as the bar's description.
    panels_.OnChanged = [this] {
        Invalidate();
        if (PanelCount() > 0)
            Widget()->setAccessibleDescription(AnsiToQString(Panel(0)->Text()));
    };
}

void TStatusBar::SetSimplePanel(bool on)
{
    simplePanel_ = on;
    Invalidate();
}

void TStatusBar::SetSimpleText(const AnsiString& t)
{
    simpleText_ = t;
    Invalidate();
}

void TStatusBar::SetSizeGrip(bool on)
{
    sizeGrip_ = on;
    Invalidate();
}

void TStatusBar::ShowHintText(const AnsiString& text)
{
    // Simple mode, or a bar without panels, has no panel 0 to write to. TApplication::StatusText
    // chooses in the same way and must be kept in step.
    if (simplePanel_ || PanelCount() == 0)
        SetSimpleText(text);
    else
        Panel(0)->SetText(text);
}

// ---------------------------------------------------------------------------------
// Progress bar

void TProgressBar::DefineProperties(TPublisher<TProgressBar>& p)
{
    using C = TProgressBar;
    p.Int("Max", &C::Max, &C::SetMax).Default(100);
    p.Int("Min", &C::Min, &C::SetMin);
    p.Int("Position", &C::Position, &C::SetPosition);
    p.Int("Step", &C::Step, &C::SetStep).Default(10);
}

TProgressBar::TProgressBar(TComponent* owner) : TControl(owner), bar_(new QProgressBar)
{
    bar_->setTextVisible(false);
    SetWidget(bar_);
    SetBounds(0, 0, 150, 16);
    // Hands the initial field values to the Qt bar, whose own defaults may differ.
    Apply();
}

void TProgressBar::SetMin(int v) { min_ = v; Apply(); }
// Lowering the maximum pulls the position along for good: at position 80, Max 50 gives 50, and
// raising Max to 100 again leaves it at 50.
void TProgressBar::SetMax(int v) { max_ = v; Apply(); }

void TProgressBar::SetPosition(int v)
{
    // std::clamp needs an upper bound not below the lower one. Min can exceed Max for a while when
    // the two are set one after the other; the range is then just Min.
    position_ = std::clamp(v, min_, std::max(min_, max_));
    Apply();
}

void TProgressBar::Apply()
{
    position_ = std::clamp(position_, min_, std::max(min_, max_));
    // The range goes first, because QProgressBar ignores a value outside its current range.
    bar_->setRange(min_, std::max(min_, max_));
    bar_->setValue(position_);
}
