/*
 * Implements the state and behaviour shared by controls: a tree of parents and children, each
 * usually backed by a Qt widget. Setters store a value in the control first and then push it to
 * the widget if there is one, so a control can be configured before SetWidget is called. Size,
 * visibility and alignment changes travel up to the parent, which lays out its aligned children
 * again, while font and colour changes travel down to the children that still follow their parent.
 * Widget events come back through an event filter that turns them into Click, DblClick, the popup
 * menu or a new alignment pass.
 */
#include "ui/controls/control.h"

#include "ui/actions/menus.h"
#include "ui/app/application.h"
#include "ui/controls/cursors.h"
#include "ui/forms/form.h"

#include <QColor>
#include <QContextMenuEvent>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

const TEnumNames kFormBorderStyleNames = {"bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow",
                                          "bsSizeToolWin"};
const TEnumNames kBorderStyleNames = {"bsNone", "bsSingle"};
const TEnumNames kAlignNames = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient"};

namespace {
// Key of the dynamic property in which SetWidget stores the control's address as a number;
// FromWidget reads it back.
constexpr const char* kControlProperty = "mercalisControl";
}

// Mouse clicks, double clicks, context menus and client-area resizes of one control.
class TControlHook : public QObject {
public:
    explicit TControlHook(TControl* c) : control_(c) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        // Filters see a disabled widget's mouse events too: a disabled control (or one
        // on a disabled parent) answers neither clicks nor its popup menu.
        const bool usable = control_->widget_ && control_->widget_->isEnabled();
        switch (e->type()) {
        case QEvent::Resize:
            // The client widget may differ from the control's own widget, and aligned children
            // live in the client area, so only its resize matters here.
            if (watched == control_->ClientWidget())
                control_->AlignControls();
            break;
        case QEvent::MouseButtonPress:
            if (usable && watched == control_->widget_ && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
                pressed_ = true;
            break;
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            // A click needs a left press and a release on the same widget. The press is forgotten
            // even if the pointer has left the widget, so dragging off before releasing cancels
            // the click.
            if (watched == control_->widget_ && m->button() == Qt::LeftButton && pressed_) {
                pressed_ = false;
                if (control_->MouseClicks() && control_->widget_->rect().contains(m->position().toPoint())) {
                    // The handler may destroy the control, and this filter with it, so after the
                    // call only the local guard is read. Returning true when the widget is gone
                    // keeps Qt from delivering the release to a deleted object.
                    QPointer<QWidget> guard = control_->widget_;
                    Application().Guard([this] { control_->Click(); });
                    return guard.isNull();
                }
            }
            break;
        }
        case QEvent::MouseButtonDblClick:
            if (usable && watched == control_->widget_ && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                // Qt sends press, release, double click, release. Dropping the press here keeps
                // the last release from counting as a second click.
                pressed_ = false;
                Application().Guard([this] { control_->DblClick(); });
                return false;
            }
            break;
        case QEvent::ContextMenu:
            if (usable && watched == control_->widget_ && control_->popupMenu_ && control_->popupMenu_->AutoPopup()) {
                const QPoint at = static_cast<QContextMenuEvent*>(e)->globalPos();
                TPopupMenu* menu = control_->popupMenu_;
                menu->SetPopupComponent(control_);
                Application().Guard([menu, at] { menu->Popup(at.x(), at.y()); });
                // Consumed, so the request does not go on to the parent widget and open its menu
                // as well.
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    TControl* control_;
    // True between a left press on the usable widget and the release or double click that ends it.
    bool pressed_ = false;
};

void TControl::DefineProperties(TPublisher<TControl>& p)
{
    using C = TControl;
    p.Int("Left", &C::Left, &C::SetLeft);
    p.Int("Top", &C::Top, &C::SetTop);
    p.Int("Width", &C::Width, &C::SetWidth);
    p.Int("Height", &C::Height, &C::SetHeight);
    p.Enum("Align", kAlignNames, &C::Align, &C::SetAlign);
    p.Text("Caption", &C::Caption, &C::SetCaption);
    p.Colour("Color", &C::Color, &C::SetColor).Default(clBtnFace);
    p.IdentInt("Cursor", kCursorIdents, &C::Cursor, &C::SetCursor);
    p.Bool("Enabled", &C::Enabled, &C::SetEnabled).Default(true);
    // Font has no setter: the font object is edited in place, and the control learns of it through
    // the font's OnChange.
    p.Object("Font", [](const C& c) { return const_cast<TFont*>(c.Font()); });
    p.Text("Hint", &C::Hint, &C::SetHint);
    p.Bool("ParentColor", &C::ParentColor, &C::SetParentColor);
    p.Bool("ParentFont", &C::ParentFont, &C::SetParentFont).Default(true);
    p.Bool("ParentShowHint", &C::ParentShowHint, &C::SetParentShowHint).Default(true);
    p.Component("PopupMenu", &C::PopupMenu, &C::SetPopupMenu);
    p.Bool("ShowHint", &C::ShowHint, &C::SetShowHint);
    p.Int("TabOrder", &C::TabOrder, &C::SetTabOrder).Default(-1);
    p.Bool("TabStop", &C::TabStop, &C::SetTabStop);
    p.Bool("Visible", &C::Visible, &C::SetVisible).Default(true);
    p.Event("OnClick", &C::OnClick, &C::SetOnClick);
    p.Event("OnDblClick", &C::OnDblClick, &C::SetOnDblClick);
}

TControl::TControl(TComponent* owner) : TComponent(owner)
{
    // Every change the font announces ends up in OnFontChange, whoever made it.
    font_.OnChange = TNotifyEvent::Bind(static_cast<const TObject*>(this), TNotifyEvent::Fn([this](TObject*) { OnFontChange(); }));
}

TControl::~TControl()
{
    // Children outlive their parent only when made in code; they drop it.
    for (TControl* c : controls_)
        c->parent_ = nullptr;
    controls_.clear();
    if (parent_)
        parent_->RemoveControl(this);
    if (widget_) {
        // An invalid variant removes the property, so a FromWidget lookup made while the widget is
        // being deleted climbs past it instead of returning this half-destroyed control.
        widget_->setProperty(kControlProperty, QVariant());
        delete widget_.data();
    }
    delete hook_;
}

// Ties a widget, which must not be null, to this control. One hook serves both the widget and its
// client widget. Focus is off until SetTabStop turns it on, and the widget's own size is adopted
// only if no size was set before.
void TControl::SetWidget(QWidget* widget)
{
    widget_ = widget;
    widget->setProperty(kControlProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(this)));
    if (!hook_)
        hook_ = new TControlHook(this);
    widget->installEventFilter(hook_);
    if (ClientWidget() && ClientWidget() != widget)
        ClientWidget()->installEventFilter(hook_);
    widget->setMouseTracking(true);
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setFont(font_.ToQFont());
    if (width_ == 0 && height_ == 0) {
        width_ = widget->width();
        height_ = widget->height();
    }
}

// Climbs from the given widget to the nearest one that belongs to a control, so an inner widget of
// a compound control finds its owner. Gives null when no ancestor carries the property.
TControl* TControl::FromWidget(const QWidget* w)
{
    for (; w; w = w->parentWidget()) {
        const QVariant v = w->property(kControlProperty);
        if (v.isValid())
            return reinterpret_cast<TControl*>(v.value<quintptr>());
    }
    return nullptr;
}

// Moves the control between parents: the old one drops it, the new one lists it, then the widget
// follows. Font, colour and alignment come last because they read from the new parent.
void TControl::SetParent(TControl* parent)
{
    if (parent == parent_)
        return;
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = parent;
    if (parent_)
        parent_->AddControl(this);
    if (widget_) {
        const bool wasVisible = visible_;
        widget_->setParent(parent_ ? parent_->ClientWidget() : nullptr);
        // Qt's setParent hides the widget and moves it to the origin, so bounds and visibility are
        // applied again. Without a parent it stays hidden, as it would otherwise appear as a
        // window of its own.
        ApplyBounds();
        widget_->setVisible(wasVisible && parent_);
    }
    if (parent_) {
        if (parentFont_)
            ParentFontChanged();
        if (parentColor_)
            ParentColorChanged();
        if (align_ != alNone)
            parent_->AlignControls();
    }
}

void TControl::AddControl(TControl* c)
{
    controls_.push_back(c);
    ChildrenChanged();
}

void TControl::RemoveControl(TControl* c)
{
    controls_.erase(std::remove(controls_.begin(), controls_.end(), c), controls_.end());
    // A control being destroyed must not start a layout of its children.
    if (!Destroying())
        ChildrenChanged();
}

// Climbs to the root of the parent chain, which may be this control itself; null if that root is
// not a form.
TForm* TControl::ParentForm() const
{
    const TControl* c = this;
    while (c->parent_)
        c = c->parent_;
    return dynamic_cast<TForm*>(const_cast<TControl*>(c));
}

// Negative sizes become 0. The parent hears of the change unless its own layout is making it.
void TControl::SetBounds(int left, int top, int width, int height)
{
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    left_ = left;
    top_ = top;
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    ApplyBounds();
    if (parent_ && !layingOut_) {
        if (align_ != alNone)
            parent_->AlignControls();
        parent_->ChildBoundsChanged(this);
    }
}

// Used by a parent placing its children: the flag keeps SetBounds from reporting back, which would
// start another layout for each child placed.
void TControl::SetBoundsFromLayout(int left, int top, int width, int height)
{
    layingOut_ = true;
    SetBounds(left, top, width, height);
    layingOut_ = false;
}

// Only records the numbers; neither the widget nor the parent is touched.
void TControl::StoreBounds(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
}

void TControl::ApplyBounds()
{
    if (widget_)
        widget_->setGeometry(left_, top_, width_, height_);
}

void TControl::SetAlign(TAlign align)
{
    if (align == align_)
        return;
    align_ = align;
    if (parent_)
        parent_->AlignControls();
}

QRect TControl::AlignRect() const
{
    return QRect(0, 0, ClientWidth(), ClientHeight());
}

// Hands out the align rectangle from the edges inwards: all top controls first, then bottom, left,
// right, and client last; within one kind, list order decides. In a 400x300 area with a top
// control 30 high, a bottom one 20 high and a left one 100 wide, the left one gets 100x250 at (0,
// 30) and a client one 300x250 at (100, 30). Hidden controls take no space.
void TControl::AlignControls()
{
    // Placing children can resize widgets and lead back here; the pass already running finishes
    // the job.
    if (aligning_)
        return;
    aligning_ = true;
    QRect r = AlignRect();
    auto place = [&](TAlign which) {
        for (TControl* c : controls_) {
            if (c->align_ != which || !c->visible_)
                continue;
            switch (which) {
            case alTop:
                c->SetBoundsFromLayout(r.left(), r.top(), r.width(), c->height_);
                r.setTop(r.top() + c->height_);
                break;
            case alBottom:
                // QRect's bottom is the last row inside it, hence the + 1: in a 300 high area
                // bottom() is 299, and a control 20 high starts at 280. alRight does the same with
                // right().
                c->SetBoundsFromLayout(r.left(), r.bottom() + 1 - c->height_, r.width(), c->height_);
                r.setBottom(r.bottom() - c->height_);
                break;
            case alLeft:
                c->SetBoundsFromLayout(r.left(), r.top(), c->width_, r.height());
                r.setLeft(r.left() + c->width_);
                break;
            case alRight:
                c->SetBoundsFromLayout(r.right() + 1 - c->width_, r.top(), c->width_, r.height());
                r.setRight(r.right() - c->width_);
                break;
            case alClient:
                // The rectangle is not reduced here, so several client controls would cover the
                // same area.
                c->SetBoundsFromLayout(r.left(), r.top(), std::max(0, r.width()), std::max(0, r.height()));
                break;
            case alNone:
                break;
            }
        }
    };
    for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient})
        place(a);
    AlignRemainder(r);
    aligning_ = false;
}

void TControl::SetCaption(const AnsiString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    CaptionChanged();
}

void TControl::SetHint(const AnsiString& hint)
{
    if (hint == hint_)
        return;
    hint_ = hint;
    HintChanged();
}

// Setting the value explicitly stops the control from following its parent.
void TControl::SetShowHint(bool on)
{
    showHint_ = on;
    parentShowHint_ = false;
}

void TControl::SetParentShowHint(bool on)
{
    parentShowHint_ = on;
}

// Climbs while each control follows its parent; the first that does not, or the root, decides.
bool TControl::EffectiveShowHint() const
{
    if (parentShowHint_ && parent_)
        return parent_->EffectiveShowHint();
    return showHint_;
}

void TControl::SetEnabled(bool on)
{
    if (on == enabled_)
        return;
    enabled_ = on;
    EnabledChanged();
}

void TControl::EnabledChanged()
{
    if (widget_)
        widget_->setEnabled(enabled_);
}

// The wish is stored even without a parent, but the widget is not shown then, since it would open
// as a separate window; SetParent shows it later. The parent realigns because hidden controls give
// up their space.
void TControl::SetVisible(bool on)
{
    visible_ = on;
    if (widget_ && (parent_ || !on))
        widget_->setVisible(on);
    if (parent_ && align_ != alNone)
        parent_->AlignControls();
    if (parent_)
        parent_->ChildBoundsChanged(this);
}

bool TControl::Showing() const
{
    return widget_ && widget_->isVisible();
}

// A change made on the control itself ends its following of the parent's font; one copied from the
// parent does not. Either way, children that follow are updated, so a change runs down the tree.
void TControl::OnFontChange()
{
    if (!fontFromParent_)
        parentFont_ = false;
    ApplyFont();
    for (TControl* c : controls_)
        if (c->parentFont_)
            c->ParentFontChanged();
}

void TControl::ParentFontChanged()
{
    if (!parent_)
        return;
    // Marks the change as inherited while Assign fires OnChange; otherwise OnFontChange would
    // clear parentFont_ and the control would follow only once.
    fontFromParent_ = true;
    font_.Assign(parent_->Font());
    fontFromParent_ = false;
    // Assign may not announce an unchanged font; the widget must follow anyway.
    ApplyFont();
}

void TControl::SetParentFont(bool on)
{
    parentFont_ = on;
    if (on)
        ParentFontChanged();
}

void TControl::ApplyFont()
{
    if (!widget_)
        return;
    widget_->setFont(font_.ToQFont());
    // A QFont carries no colour, so the font's colour goes into the palette's text roles.
    QPalette pal = widget_->palette();
    const QColor text = ToQColor(font_.Color());
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::Text, text);
    widget_->setPalette(pal);
}

// An explicit colour ends the following of the parent and is passed on to the children that follow
// this control.
void TControl::SetColor(TColor color)
{
    color_ = color;
    parentColor_ = false;
    ApplyColor();
    for (TControl* c : controls_)
        if (c->parentColor_)
            c->ParentColorChanged();
}

void TControl::SetParentColor(bool on)
{
    parentColor_ = on;
    if (on)
        ParentColorChanged();
}

void TControl::ParentColorChanged()
{
    if (!parent_)
        return;
    // Set directly rather than through SetColor, which would clear parentColor_.
    color_ = parent_->color_;
    ApplyColor();
    for (TControl* c : controls_)
        if (c->parentColor_)
            c->ParentColorChanged();
}

void TControl::ApplyColor()
{
    if (!widget_)
        return;
    QPalette pal = widget_->palette();
    pal.setColor(QPalette::Window, ToQColor(color_));
    pal.setColor(QPalette::Button, ToQColor(color_));
    widget_->setPalette(pal);
}

void TControl::SetTabStop(bool on)
{
    tabStop_ = on;
    // Tab and click both give focus when on; when off, a click still does. Controls that cannot
    // take focus keep the NoFocus set in SetWidget.
    if (widget_ && CanFocus())
        widget_->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

void TControl::SetFocus()
{
    if (widget_)
        widget_->setFocus(Qt::OtherFocusReason);
}

bool TControl::Focused() const
{
    return widget_ && widget_->hasFocus();
}

void TControl::SetCursor(int cursor)
{
    cursor_ = cursor;
    if (!widget_)
        return;
    // Unsetting lets the widget show its parent's cursor again.
    if (cursor == crDefault)
        widget_->unsetCursor();
    else
        widget_->setCursor(QCursor(CursorShape(cursor)));
}

// Registers for word of the menu's destruction, on which Notification clears the pointer; the old
// menu's registration is withdrawn first.
void TControl::SetPopupMenu(TPopupMenu* menu)
{
    if (popupMenu_)
        popupMenu_->RemoveFreeNotification(this);
    popupMenu_ = menu;
    if (menu)
        menu->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == popupMenu_)
        popupMenu_ = nullptr;
}

void TControl::Click()
{
    onClick_(this);
}

void TControl::DblClick()
{
    onDblClick_(this);
}

void TControl::Invalidate()
{
    if (widget_)
        widget_->update();
}

void TControl::Repaint()
{
    if (widget_)
        widget_->repaint();
}

// Only controls join the parent's list; other components have no place in it.
void TControl::ReadChild(TComponent* child)
{
    if (auto* c = dynamic_cast<TControl*>(child))
        c->SetParent(this);
}

// After loading, the inherited font and colour are taken from the parent before the children are
// aligned.
void TControl::Loaded()
{
    TComponent::Loaded();
    if (parentFont_)
        ParentFontChanged();
    if (parentColor_)
        ParentColorChanged();
    AlignControls();
}

// The lowest byte is red and the third is blue: 0xFF8000 gives red 0, green 128, blue 255.
QColor ToQColor(TColor color)
{
    const std::uint32_t rgb = ColorToRGB(color);
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

// Removes the accelerator marks: "&File" becomes "File", and a doubled mark stands for a real one,
// so "Save && E&xit" becomes "Save & Exit". A single mark at the end is dropped.
AnsiString StripAccelerator(const AnsiString& caption)
{
    AnsiString out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&')
                out += '&', ++i;
            continue;
        }
        out += caption[i];
    }
    return out;
}
