/*
 * Implements a form as an outer frame widget holding an optional menu bar and a client widget; an
 * MDI child is wrapped in a QMdiSubWindow as well. Stored bounds describe the outer frame, so
 * ApplyBounds subtracts the margins on the way to Qt, while FrameResized and FrameMoved add them
 * back when Qt reports a change of a top-level window. syncing_ keeps these two directions from
 * feeding each other. Close boxes of both window kinds end in Close, which asks the query, picks
 * an action and carries it out. Showing a form places it once, then applies bounds and window
 * state.
 */
#include "ui/forms/form.h"

#include "ui/actions/menus.h"
#include "ui/app/application.h"
#include "ui/controls/stdctrls.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <functional>

const TEnumNames kFormStyleNames = {"fsNormal", "fsMDIChild", "fsMDIForm", "fsStayOnTop"};
const TEnumNames kBorderIconNames = {"biSystemMenu", "biMinimize", "biMaximize", "biHelp"};
const TEnumNames kPositionNames = {"poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
                                   "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter"};
const TEnumNames kWindowStateNames = {"wsNormal", "wsMinimized", "wsMaximized"};

namespace {

// The classic desktop's frame metrics for top-level windows.
constexpr int kCaptionHeight = 19;
constexpr int kSizingBorder = 4;
constexpr int kFixedBorder = 3;
constexpr int kToolCaptionHeight = 16;

// The form's own widget: its close box asks the form, and its geometry reports back.
class FormWindow : public QWidget {
public:
    explicit FormWindow(TForm* form) : form_(form) {}

protected:
    // The event is refused so that Qt never hides the window by itself; Close decides the outcome.
    // Inside a sub-window the frame is no window of its own, and the event filter below takes the
    // request instead.
    void closeEvent(QCloseEvent* e) override
    {
        e->ignore();
        if (isWindow())
            Application().Guard([this] { form_->Close(); });
    }
    // Reported for embedded frames too, because the menu bar and client area must follow the new
    // size; FrameResized leaves the stored bounds alone in that case.
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        form_->FrameResized();
    }
    // Inside a sub-window this position is relative to the sub-window, so it says nothing about
    // the form's place and is not passed on.
    void moveEvent(QMoveEvent* e) override
    {
        QWidget::moveEvent(e);
        if (isWindow())
            form_->FrameMoved();
    }
    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        if (e->type() == QEvent::WindowStateChange && isWindow())
            form_->WindowStateChangedByQt();
    }

private:
    TForm* form_;
};

} // namespace

// An MDI child's sub-window: its close box asks the form, its geometry reports back.
class TFormSubWindowFilter : public QObject {
public:
    explicit TFormSubWindowFilter(TForm* form) : form_(form) {}
    // Close returns true, which keeps the sub-window from handling it. The other events return
    // false, so the form only observes them and Qt's own handling goes on.
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Close:
            e->ignore();
            Application().Guard([this] { form_->Close(); });
            return true;
        case QEvent::Move:
            form_->FrameMoved();
            break;
        // FrameMoved reads the whole sub-window rectangle, so it serves for size changes as well;
        // the layout inside follows from the frame's own resize event.
        case QEvent::Resize:
            form_->FrameMoved();
            break;
        case QEvent::WindowStateChange:
            form_->WindowStateChangedByQt();
            break;
        default:
            break;
        }
        return false;
    }

private:
    TForm* form_;
};

void TForm::DefineProperties(TPublisher<TForm>& p)
{
    using C = TForm;
    p.Component("ActiveControl", &C::ActiveControl, &C::SetActiveControl);
    p.Set("BorderIcons", kBorderIconNames, &C::BorderIcons, &C::SetBorderIcons)
        .Default({biSystemMenu, biMinimize, biMaximize});
    p.Enum("BorderStyle", kFormBorderStyleNames, &C::BorderStyle, &C::SetBorderStyle).Default(bsSizeable);
    // The client sizes hold no state of their own: they are computed from the outer size, the
    // margins and, for the height, the menu bar.
    p.Int("ClientHeight", &C::ClientHeight, &C::SetClientHeight).NeverStored();
    p.Int("ClientWidth", &C::ClientWidth, &C::SetClientWidth).NeverStored();
    p.Enum("FormStyle", kFormStyleNames, &C::FormStyle, &C::SetFormStyle);
    p.Bool("KeyPreview", &C::KeyPreview, &C::SetKeyPreview);
    p.Component("Menu", &C::Menu, &C::SetMenu);
    p.Enum("Position", kPositionNames, &C::Position, &C::SetPosition);
    p.Enum("WindowState", kWindowStateNames, &C::WindowState, &C::SetWindowState);
    p.Event("OnClose", &C::OnClose, &C::SetOnClose);
    p.Event("OnCloseQuery", &C::OnCloseQuery, &C::SetOnCloseQuery);
    p.Event("OnCreate", &C::OnCreate, &C::SetOnCreate);
    p.Event("OnDestroy", &C::OnDestroy, &C::SetOnDestroy);
    p.Event("OnShow", &C::OnShow, &C::SetOnShow);
}

TForm::TForm(TComponent* owner) : TControl(owner)
{
    // The widgets come before the setters below, since ApplyFlags and the geometry and colour code
    // work on frame_ and client_.
    frame_ = new FormWindow(this);
    client_ = new QWidget(frame_);
    client_->setAutoFillBackground(true);
    SetWidget(frame_);
    // The form keeps frame_ for its whole life, so Qt must not delete it on a close.
    frame_->setAttribute(Qt::WA_DeleteOnClose, false);
    StoreVisible(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 320, 240);
    ApplyFlags();
}

TForm::~TForm()
{
    // The free handler first, while the controls are still there.
    try {
        // An exception leaving a destructor would end the program, so whatever the handler throws
        // stops here.
        onDestroy_(this);
    } catch (...) {
    }
    // Controls go before the window that holds their widgets.
    DestroyComponents();
    delete subFilter_;
    subFilter_ = nullptr;
    if (sub_) {
        sub_->removeEventFilter(subFilter_);
        QMdiSubWindow* sub = sub_;
        sub_ = nullptr;
        // Detaching the frame first keeps it from being deleted as a child of the sub-window.
        sub->setWidget(nullptr);
        delete sub;
    }
}

QWidget* TForm::ClientWidget() const
{
    return client_;
}

void TForm::SetFormStyle(TFormStyle style)
{
    if (style == formStyle_)
        return;
    // Both refusals come before the first assignment, so a rejected style leaves the form
    // unchanged. The main form must already be an fsMDIForm when a child takes its style.
    if (style == fsMDIChild) {
        TForm* main = Application().MainForm();
        if (!main || main->FormStyle() != fsMDIForm || main == this)
            throw EInvalidOperation("Cannot create form. No MDI forms are currently active");
        formStyle_ = style;
        sub_ = new QMdiSubWindow;
        subFilter_ = new TFormSubWindowFilter(this);
        sub_->setAttribute(Qt::WA_DeleteOnClose, false);
        sub_->setWidget(frame_);
        main->MdiArea()->addSubWindow(sub_);
        sub_->hide();
        // Installed last, so the sub-window's events from the adding and hiding above do not reach
        // the form.
        sub_->installEventFilter(subFilter_);
        sub_->setProperty("mercalisControl", frame_->property("mercalisControl"));
        // A child that has no other placement joins the cascade in PlaceOnFirstShow.
        if (position_ == poDesigned)
            position_ = poDefault;
    } else {
        if (formStyle_ == fsMDIChild)
            throw EInvalidOperation("An MDI child cannot change its style");
        formStyle_ = style;
        // The area is created once and stays when the style changes later, so a return to
        // fsMDIForm reuses it.
        if (style == fsMDIForm && !mdiArea_) {
            mdiArea_ = new QMdiArea(client_);
            mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            mdiArea_->show();
        }
    }
    ApplyFlags();
    ApplyBounds();
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    borderStyle_ = style;
    ApplyFlags();
    ApplyBounds();
}

// The fixed margins depend on the border style alone, so new icons need new flags but no new
// geometry.
void TForm::SetBorderIcons(TBorderIcons icons)
{
    borderIcons_ = icons;
    ApplyFlags();
}

void TForm::ApplyFlags()
{
    // CustomizeWindowHint switches off Qt's default decorations, so a window gets just the hints
    // added below.
    Qt::WindowFlags f = Qt::CustomizeWindowHint;
    if (borderStyle_ != bsNone)
        f |= Qt::WindowTitleHint;
    else
        f |= Qt::FramelessWindowHint;
    // Without a system menu a window has no close box either.
    const bool sysMenu = borderIcons_.Contains(biSystemMenu) && borderStyle_ != bsNone;
    // These styles never get minimise or maximise buttons: bsDialog with the default icons shows
    // only a close box.
    const bool dialog = borderStyle_ == bsDialog || borderStyle_ == bsToolWindow || borderStyle_ == bsSizeToolWin;
    if (sysMenu) {
        f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (borderIcons_.Contains(biMinimize) && !dialog)
            f |= Qt::WindowMinimizeButtonHint;
        if (borderIcons_.Contains(biMaximize) && !dialog)
            f |= Qt::WindowMaximizeButtonHint;
    }
    if (sub_) {
        // Changing window flags can hide a widget, so the visibility is saved before and restored
        // after. The same holds for the frame below.
        const bool wasVisible = sub_->isVisible();
        sub_->setWindowFlags(f | Qt::SubWindow);
        sub_->setVisible(wasVisible);
        // The window types and the stay-on-top hint below apply to top-level windows only.
        return;
    }
    if (borderStyle_ == bsToolWindow || borderStyle_ == bsSizeToolWin)
        f |= Qt::Tool;
    else if (borderStyle_ == bsDialog)
        f |= Qt::Dialog;
    else
        f |= Qt::Window;
    if (formStyle_ == fsStayOnTop)
        f |= Qt::WindowStaysOnTopHint;
    const bool wasVisible = frame_->isVisible();
    frame_->setWindowFlags(f);
    if (wasVisible)
        frame_->show();
}

// Each conversion between outer and client size goes through these margins, so setters, getters
// and Qt callbacks agree as long as they all use this method.
QMargins TForm::NonClientMargins() const
{
    if (sub_) {
        // A maximised child counts as having no frame, so its client width equals its full width.
        if (sub_->isMaximized())
            return {};
        // The style sets the sub-window's margins, so it must be polished before they are read.
        sub_->ensurePolished();
        return sub_->contentsMargins();
    }
    switch (borderStyle_) {
    case bsNone: return {};
    // For the initial 320 x 240 form this gives 4 left, 4 + 19 = 23 top, 4 right and 4 bottom,
    // hence a client area of 312 x 213 without a menu.
    case bsSizeable: return {kSizingBorder, kSizingBorder + kCaptionHeight, kSizingBorder, kSizingBorder};
    case bsSizeToolWin: return {kSizingBorder, kSizingBorder + kToolCaptionHeight, kSizingBorder, kSizingBorder};
    case bsToolWindow: return {kFixedBorder, kFixedBorder + kToolCaptionHeight, kFixedBorder, kFixedBorder};
    default: return {kFixedBorder, kFixedBorder + kCaptionHeight, kFixedBorder, kFixedBorder};
    }
}

// The size hint is used instead of the bar's current height, so the value is right before
// LayoutFrame has placed the bar.
int TForm::MenuHeight() const
{
    return menuBar_ ? menuBar_->sizeHint().height() : 0;
}

int TForm::ClientWidth() const
{
    const QMargins m = NonClientMargins();
    return std::max(0, Width() - m.left() - m.right());
}

int TForm::ClientHeight() const
{
    const QMargins m = NonClientMargins();
    return std::max(0, Height() - m.top() - m.bottom() - MenuHeight());
}

void TForm::SetClientWidth(int v)
{
    // The border style and form style that decide the frame may still be unread.
    if (Loading())
        pendingClientWidth_ = v;
    // During loading the width is applied now with the margins known so far, and Loaded applies
    // the pending value again with the final ones.
    const QMargins m = NonClientMargins();
    SetWidth(v + m.left() + m.right());
}

void TForm::SetClientHeight(int v)
{
    if (Loading())
        pendingClientHeight_ = v;
    const QMargins m = NonClientMargins();
    // Unlike the width, this also counts the menu bar: a client height of 200 in a sizeable window
    // with a 20-pixel menu gives 200 + 23 + 4 + 20 = 247.
    SetHeight(v + m.top() + m.bottom() + MenuHeight());
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    // Moving the form from code outside loading turns off the placement on first show. A change of
    // size alone does not, nor do bounds read while loading.
    if (!Loading() && !syncing_ && (left != Left() || top != Top()))
        placed_ = true;
    TControl::SetBounds(left, top, width, height);
}

void TForm::ApplyBounds()
{
    if (syncing_ || !frame_)
        return;
    // setGeometry and resize can deliver move and resize events at once; without the flag those
    // would write half-updated values back into the stored bounds.
    syncing_ = true;
    const QMargins m = NonClientMargins();
    const int cw = std::max(0, Width() - m.left() - m.right());
    const int ch = std::max(0, Height() - m.top() - m.bottom());
    if (sub_) {
        // A maximised or minimised child keeps the geometry Qt gave it; the stored bounds wait for
        // the return to normal.
        if (!sub_->isMaximized() && !sub_->isMinimized())
            sub_->setGeometry(Left(), Top(), Width(), Height());
        if (!sub_->isMaximized())
            frame_->resize(cw, ch);
    } else {
        // Qt's geometry for a top-level window excludes the frame, so a sizeable form at 100, 50
        // puts its widget at 104, 73.
        frame_->setGeometry(Left() + m.left(), Top() + m.top(), cw, ch);
    }
    syncing_ = false;
    // Called directly because Qt sends no resize event for an unchanged size and delays it for a
    // hidden widget.
    LayoutFrame();
}

void TForm::LayoutFrame()
{
    const int mh = MenuHeight();
    if (menuBar_)
        menuBar_->setGeometry(0, 0, frame_->width(), mh);
    // Controls live in client_, so their coordinates start below the menu bar and need no shift
    // when a menu comes or goes.
    client_->setGeometry(0, mh, frame_->width(), std::max(0, frame_->height() - mh));
    AlignControls();
}

void TForm::FrameResized()
{
    // The reverse of ApplyBounds: a sizeable frame at 104, 73 with size 312 x 213 is stored as
    // 100, 50, 320 x 240. Sub-windows report through FrameMoved instead, and the layout below runs
    // in either case.
    if (!syncing_ && !sub_ && frame_->isVisible()) {
        const QMargins m = NonClientMargins();
        const QRect g = frame_->geometry();
        StoreBounds(g.x() - m.left(), g.y() - m.top(), g.width() + m.left() + m.right(),
                    g.height() + m.top() + m.bottom());
    }
    LayoutFrame();
}

void TForm::FrameMoved()
{
    if (syncing_)
        return;
    if (sub_) {
        // Skipping these states preserves the normal rectangle, which ApplyBounds needs when the
        // child is restored.
        if (sub_->isMaximized() || sub_->isMinimized() || !sub_->isVisible())
            return;
        const QRect g = sub_->geometry();
        StoreBounds(g.x(), g.y(), g.width(), g.height());
    } else if (frame_->isVisible()) {
        const QMargins m = NonClientMargins();
        const QRect g = frame_->geometry();
        StoreBounds(g.x() - m.left(), g.y() - m.top(), g.width() + m.left() + m.right(),
                    g.height() + m.top() + m.bottom());
    }
}

void TForm::WindowStateChangedByQt()
{
    const Qt::WindowStates s = sub_ ? sub_->windowState() : frame_->windowState();
    // Qt can hold both flags at once, so a window minimised from the maximised state counts as
    // minimised. Only the field changes here, which avoids a loop with SetWindowState.
    windowState_ = (s & Qt::WindowMinimized) ? wsMinimized : (s & Qt::WindowMaximized) ? wsMaximized : wsNormal;
}

QRect TForm::AlignRect() const
{
    return client_->rect();
}

// The MDI area takes the space that the aligned controls leave over, so toolbars and status bars
// stay outside it.
void TForm::AlignRemainder(const QRect& rest)
{
    if (mdiArea_)
        mdiArea_->setGeometry(rest);
}

void TForm::CaptionChanged()
{
    frame_->setWindowTitle(AnsiToQString(Caption()));
    frame_->setAccessibleName(AnsiToQString(Caption()));
    if (sub_)
        sub_->setWindowTitle(AnsiToQString(Caption()));
}

void TForm::ApplyColor()
{
    TControl::ApplyColor();
    QPalette pal = client_->palette();
    // The constructor turned on background filling for client_, and this palette role is the
    // colour it fills with.
    pal.setColor(QPalette::Window, ToQColor(Color()));
    client_->setPalette(pal);
    frame_->setAutoFillBackground(true);
}

void TForm::SetMenu(TMainMenu* menu)
{
    // The notification follows the menu in use, so that Notification can drop menu_ when that menu
    // is freed.
    if (menu_)
        menu_->RemoveFreeNotification(this);
    menu_ = menu;
    if (menu_) {
        menu_->FreeNotification(this);
        if (!menuBar_)
            menuBar_ = new QMenuBar(frame_);
        // A native bar would leave the window, while MenuHeight and LayoutFrame count on a bar
        // inside the frame.
        menuBar_->setNativeMenuBar(false);
        menu_->FillMenuBar(menuBar_);
        menuBar_->show();
    } else if (menuBar_) {
        delete menuBar_;
        menuBar_ = nullptr;
    }
    // The outer size stays as it is, so a new menu takes its height from the client area.
    LayoutFrame();
}

void TForm::SetActiveControl(TControl* c)
{
    if (activeControl_)
        activeControl_->RemoveFreeNotification(this);
    activeControl_ = c;
    if (c) {
        c->FreeNotification(this);
        // A hidden form only remembers the control; SetVisible gives it the focus later.
        if (Showing())
            c->SetFocus();
    }
}

void TForm::Notification(TComponent* component, TOperation operation)
{
    TControl::Notification(component, operation);
    if (operation != TOperation::opRemove)
        return;
    if (component == menu_) {
        menu_ = nullptr;
        if (menuBar_)
            menuBar_->clear();
    }
    // Without this, the next show would set the focus on a freed control.
    if (component == activeControl_)
        activeControl_ = nullptr;
}

void TForm::Loaded()
{
    TControl::Loaded();
    // By now border style, form style and menu have been read, so the margins are final. -1 means
    // nothing is pending, which lets a client size of 0 count as a real value.
    if (pendingClientWidth_ >= 0)
        SetClientWidth(pendingClientWidth_);
    if (pendingClientHeight_ >= 0)
        SetClientHeight(pendingClientHeight_);
    pendingClientWidth_ = pendingClientHeight_ = -1;
    ApplyBounds();
}

void TForm::DoCreate()
{
    onCreate_(this);
}

// While loading, SetVisible only records the flag; this is where a form loaded as visible really
// appears.
void TForm::AfterCreation()
{
    if (Visible())
        Show();
}

TWindowState TForm::WindowState() const
{
    return windowState_;
}

void TForm::SetWindowState(TWindowState state)
{
    windowState_ = state;
    // A hidden form keeps the state in the field, and SetVisible picks the matching show call.
    if (!Visible())
        return;
    QWidget* w = sub_ ? static_cast<QWidget*>(sub_) : frame_;
    switch (state) {
    case wsNormal: w->showNormal(); break;
    case wsMinimized: w->showMinimized(); break;
    case wsMaximized: w->showMaximized(); break;
    }
    // Set again because the show call can run WindowStateChangedByQt, which may have stored an
    // intermediate state.
    windowState_ = state;
    if (state == wsNormal)
        ApplyBounds();
}

void TForm::PlaceOnFirstShow()
{
    if (shownOnce_)
        return;
    // Marked before the check of placed_, so later shows never move the form, whatever happened on
    // this one.
    shownOnce_ = true;
    if (placed_)
        return;
    TForm* main = Application().MainForm();
    int left = Left(), top = Top(), width = Width(), height = Height();
    QRect area;
    // A child is placed in viewport coordinates, which start at 0, 0; a top-level form uses screen
    // coordinates, whose available area may start elsewhere.
    if (sub_ && main && main->MdiArea())
        area = main->MdiArea()->viewport()->rect();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    switch (position_) {
    case poDefault:
    case poDefaultPosOnly:
    case poDefaultSizeOnly:
        if (sub_ && main) {
            // The system's cascade: each new child one caption further down and right.
            const int step = std::max(1, NonClientMargins().top());
            // Only a sizeable child gets a default size: in an 800 x 600 area it becomes 600 x
            // 450.
            if (position_ != poDefaultPosOnly && borderStyle_ == bsSizeable) {
                width = area.width() * 3 / 4;
                height = area.height() * 3 / 4;
            }
            if (position_ != poDefaultSizeOnly) {
                int& n = main->cascade_;
                // The counter lives in the main form, so its children share one cascade. With a
                // step of 23 and a 600 x 450 child in an 800 x 600 area, n = 6 still fits (138 +
                // 450 = 588), while n = 7 gives 611 and starts again at 0.
                if (n * step + height > area.height() || n * step + width > area.width())
                    n = 0;
                left = top = n * step;
                ++n;
            }
        }
        break;
    case poScreenCenter:
    case poDesktopCenter:
        if (!sub_) {
            left = area.x() + (area.width() - width) / 2;
            top = area.y() + (area.height() - height) / 2;
        }
        break;
    case poMainFormCenter:
    case poOwnerFormCenter:
        if (sub_) {
            left = (area.width() - width) / 2;
            top = (area.height() - height) / 2;
        } else if (main && main != this) {
            // A main form at 100 that is 800 wide puts a 320-wide form at 100 + 240 = 340. The
            // main form itself, or a form without one, is centred on the screen.
            left = main->Left() + (main->Width() - width) / 2;
            top = main->Top() + (main->Height() - height) / 2;
        } else {
            left = area.x() + (area.width() - width) / 2;
            top = area.y() + (area.height() - height) / 2;
        }
        break;
    case poDesigned:
        break;
    }
    // The base method is called directly, so this automatic placement does not set placed_.
    TControl::SetBounds(left, top, width, height);
}

void TForm::SetVisible(bool on)
{
    if (Loading() || !frame_) {
        StoreVisible(on);
        return;
    }
    StoreVisible(on);
    if (on) {
        // Position and geometry are settled before the window is shown, so it does not appear in
        // one place and jump to another.
        PlaceOnFirstShow();
        ApplyBounds();
        QWidget* w = sub_ ? static_cast<QWidget*>(sub_) : frame_;
        switch (windowState_) {
        case wsNormal: w->show(); break;
        case wsMinimized: w->showMinimized(); break;
        case wsMaximized: w->showMaximized(); break;
        }
        LayoutFrame();
        // OnShow runs on each call with true, even if the form is already visible. The focus comes
        // after it, so a handler can still choose another ActiveControl.
        onShow_(this);
        if (activeControl_)
            activeControl_->SetFocus();
    } else {
        if (sub_)
            sub_->hide();
        else
            frame_->hide();
    }
}

bool TForm::Showing() const
{
    return sub_ ? sub_->isVisible() : frame_->isVisible();
}

void TForm::Show()
{
    SetVisible(true);
    BringToFront();
}

void TForm::BringToFront()
{
    if (sub_) {
        sub_->raise();
        if (QMdiArea* area = sub_->mdiArea())
            area->setActiveSubWindow(sub_);
    } else {
        frame_->raise();
        frame_->activateWindow();
    }
}

bool TForm::CloseQuery()
{
    // The children are asked first, and the first refusal ends the query before this form's own
    // handler runs.
    if (formStyle_ == fsMDIForm)
        for (int i = 0; i < MDIChildCount(); ++i)
            if (!MDIChildren(i)->CloseQuery())
                return false;
    bool canClose = true;
    onCloseQuery_(this, canClose);
    return canClose;
}

void TForm::Close()
{
    // A handler that calls Close again, or a second close request while a query is still waiting,
    // ends here.
    if (closing_)
        return;
    closing_ = true;
    // Clears closing_ on each way out. A handler may free the form, and then the reference points
    // into dead memory, so the liveness token is checked before writing.
    struct Reset {
        bool& flag;
        std::weak_ptr<const void> alive;
        ~Reset()
        {
            if (!alive.expired())
                flag = false;
        }
    } reset{closing_, Liveness()};
    if (!CloseQuery())
        return;
    TCloseAction action = caHide;
    if (formStyle_ == fsMDIChild)
        action = borderIcons_.Contains(biMinimize) ? caMinimize : caNone;
    // The handler receives the default action by reference and may replace it; caNone leaves the
    // form open.
    onClose_(this, action);
    if (action == caNone)
        return;
    // For the main form any action other than caNone ends the application, so caFree or caMinimize
    // is not carried out as such.
    if (this == Application().MainForm()) {
        Application().Terminate();
        Hide();
        return;
    }
    switch (action) {
    case caHide: Hide(); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    case caNone: break;
    }
}

void TForm::Release()
{
    Hide();
    std::weak_ptr<const void> alive = Liveness();
    // Queued so that the methods still running on this form can return first. If its owner frees
    // the form meanwhile, or Release is called twice, the expired token prevents a second delete.
    QMetaObject::invokeMethod(
        qApp,
        [this, alive] {
            if (!alive.expired())
                delete this;
        },
        Qt::QueuedConnection);
}

int TForm::MDIChildCount() const
{
    return mdiArea_ ? int(mdiArea_->subWindowList().size()) : 0;
}

TForm* TForm::MDIChildren(int i) const
{
    if (!mdiArea_)
        return nullptr;
    // Creation order keeps an index tied to the same child while the user activates others. A bad
    // index gives null.
    const auto list = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    if (i < 0 || i >= list.size())
        return nullptr;
    return dynamic_cast<TForm*>(TControl::FromWidget(list[i]->widget()));
}

TForm* TForm::ActiveMDIChild() const
{
    if (!mdiArea_ || !mdiArea_->activeSubWindow())
        return nullptr;
    return dynamic_cast<TForm*>(TControl::FromWidget(mdiArea_->activeSubWindow()->widget()));
}

std::vector<TControl*> TForm::TabList() const
{
    std::vector<TControl*> out;
    std::function<void(const TControl*)> walk = [&](const TControl* parent) {
        std::vector<TControl*> kids;
        for (int i = 0; i < parent->ControlCount(); ++i)
            kids.push_back(parent->Controls(i));
        // The sort is stable, so controls with equal TabOrder keep their order in the parent.
        std::stable_sort(kids.begin(), kids.end(),
                         [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
        for (TControl* c : kids) {
            // A hidden control is skipped with everything inside it. Otherwise a container comes
            // before its children, and these come before its next sibling.
            if (!c->Visible())
                continue;
            if (c->CanFocus() && c->TabStop())
                out.push_back(c);
            walk(c);
        }
    };
    walk(this);
    return out;
}

namespace {

bool Usable(const TControl* c)
{
    return c && c->Widget() && c->Widget()->isEnabled() && c->Widget()->isVisible();
}

// Searches depth first and returns the first match, whether or not it is usable; the callers test
// that afterwards, so a disabled first match gives null.
TButton* FindButton(const TControl* parent, bool cancel)
{
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (auto* b = dynamic_cast<TButton*>(c); b && (cancel ? b->Cancel() : b->Default()))
            return b;
        if (TButton* found = FindButton(c, cancel))
            return found;
    }
    return nullptr;
}

} // namespace

TButton* TForm::DefaultButton() const
{
    TButton* b = FindButton(this, false);
    return Usable(b) ? b : nullptr;
}

TButton* TForm::CancelButton() const
{
    TButton* b = FindButton(this, true);
    return Usable(b) ? b : nullptr;
}

bool TForm::DialogKey(QKeyEvent* e)
{
    const int key = e->key();
    // Shift and the keypad flag are ignored, so Shift+Enter and the keypad's Enter work like
    // Enter, while Ctrl+Enter is left to others.
    const auto mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    TControl* focused = TControl::FromWidget(QApplication::focusWidget());
    // Focus in another form must not steer the keys of this one.
    if (focused && focused->ParentForm() != this)
        focused = nullptr;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
        // A focused button takes Enter itself; otherwise the default button does.
        TButton* b = dynamic_cast<TButton*>(focused);
        if (!b || !Usable(b))
            b = DefaultButton();
        if (!b)
            return false;
        b->Click();
        return true;
    }
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        TButton* b = CancelButton();
        if (!b)
            return false;
        b->Click();
        return true;
    }
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
        std::vector<TControl*> list = TabList();
        // TabList looks at the controls' own settings; this also drops those that Qt reports as
        // disabled or hidden through a parent.
        list.erase(std::remove_if(list.begin(), list.end(), [](TControl* c) { return !Usable(c); }), list.end());
        if (list.empty())
            return false;
        const bool back = key == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
        auto it = std::find(list.begin(), list.end(), focused);
        // With three controls and none focused, Tab goes from -1 to 0, the first, and Shift+Tab
        // from 0 to (0 - 1 + 3) % 3 = 2, the last. Adding the size keeps the remainder from going
        // negative.
        int i = it == list.end() ? (back ? 0 : -1) : int(it - list.begin());
        i = back ? (i - 1 + int(list.size())) % int(list.size()) : (i + 1) % int(list.size());
        // The reason tells the widget that the focus came by keyboard; a line edit, for one,
        // selects its text then.
        list[size_t(i)]->Widget()->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }
    return false;
}
