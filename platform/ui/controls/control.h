#pragma once
// The base of every visual control. A control is a component that owns one QWidget; its
// properties (bounds in pixels, caption, hint, font, colour, enabled, visible) are the
// truth and the widget follows them. Controls nest: a control read inside another in a
// form description becomes its child, its widget a child of the parent's client widget.
#include "base/component.h"
#include "graphics/colors.h"
#include "graphics/font.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <memory>
#include <vector>

class QWidget;
class TForm;
class TPopupMenu;

// Border styles of forms; edit boxes and panels use the first two.
enum TFormBorderStyle : std::uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
extern const TEnumNames kFormBorderStyleNames;
extern const TEnumNames kBorderStyleNames; // bsNone, bsSingle

enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };
extern const TEnumNames kAlignNames;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    AnsiString ClassName() const override { return "TControl"; }
    const TPropertyList& Published() const override { return PublishedTable<TControl>(TComponent::Published()); }
    static void DefineProperties(TPublisher<TControl>& p);

    QWidget* Widget() const { return widget_; }
    // Where the children's widgets live.
    virtual QWidget* ClientWidget() const { return widget_; }
    // The control a widget shows: the widget's own, else its nearest ancestor's.
    static TControl* FromWidget(const QWidget* widget);

    TControl* Parent() const { return parent_; }
    virtual void SetParent(TControl* parent);
    int ControlCount() const { return int(controls_.size()); }
    TControl* Controls(int i) const { return controls_.at(size_t(i)); }
    // The form this control is on (a form is its own); null when on none.
    TForm* ParentForm() const;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    virtual int ClientWidth() const { return width_; }
    virtual int ClientHeight() const { return height_; }
    virtual void SetClientWidth(int v) { SetWidth(v); }
    virtual void SetClientHeight(int v) { SetHeight(v); }
    // The bounds in the form's client coordinates (for placing popups and hit tests).
    QRect BoundsRect() const { return QRect(left_, top_, width_, height_); }

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    const AnsiString& Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);
    // "short|long"; the short part is the tooltip, the long part the status line's.
    const AnsiString& Hint() const { return hint_; }
    void SetHint(const AnsiString& hint);
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool on);
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool on);
    // Whether this control shows tooltips: its own ShowHint, or its parent's while
    // ParentShowHint is on.
    bool EffectiveShowHint() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool on);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible and on a visible parent.
    virtual bool Showing() const;

    TFont* Font() { return &font_; }
    const TFont* Font() const { return &font_; }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool on);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool on);

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool on);
    // Controls the keyboard can reach at all (edit boxes, buttons); labels cannot.
    virtual bool CanFocus() const { return false; }
    void SetFocus();
    bool Focused() const;

    int Cursor() const { return cursor_; }
    void SetCursor(int cursor);

    TPopupMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(TPopupMenu* menu);

    const TNotifyEvent& OnClick() const { return onClick_; }
    void SetOnClick(TNotifyEvent e) { onClick_ = std::move(e); }
    const TNotifyEvent& OnDblClick() const { return onDblClick_; }
    void SetOnDblClick(TNotifyEvent e) { onDblClick_ = std::move(e); }
    // Runs OnClick (a button: its action or OnClick).
    virtual void Click();
    virtual void DblClick();

    void Invalidate();
    void Repaint();
    void Refresh() { Repaint(); }

    void ReadChild(TComponent* child) override;
    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;

    // Lays out the aligned children inside the client area (also run when it resizes).
    void AlignControls();

protected:
    // Subclasses make their widget in their constructor and hand it over here.
    void SetWidget(QWidget* widget);
    // The client area that alignment fills, in client-widget coordinates.
    virtual QRect AlignRect() const;
    // What alignment leaves over (the MDI frame puts its client area there).
    virtual void AlignRemainder(const QRect&) {}
    // Geometry changed; the default moves the widget.
    virtual void ApplyBounds();
    virtual void CaptionChanged() {}
    virtual void HintChanged() {}
    virtual void EnabledChanged();
    virtual void ApplyFont();
    virtual void ApplyColor();
    // Whether a left click on the widget runs Click (buttons click through Qt instead).
    virtual bool MouseClicks() const { return true; }
    // A child was added or removed (tool bars and control bars lay them out).
    virtual void ChildrenChanged() {}
    // Children whose bounds the parent decides (tool bar buttons) report here.
    virtual void ChildBoundsChanged(TControl*) {}
    // Bounds set by layout, not by the user or a handler.
    void SetBoundsFromLayout(int left, int top, int width, int height);
    // Sets the stored visibility only (forms show and hide their windows themselves).
    void StoreVisible(bool on) { visible_ = on; }
    // A container placing one of its children.
    void SetChildBounds(TControl* child, int left, int top, int width, int height)
    {
        child->SetBoundsFromLayout(left, top, width, height);
    }
    // Sets the stored bounds without moving the widget (Qt already moved it).
    void StoreBounds(int left, int top, int width, int height);
    bool InLayout() const { return layingOut_; }
    // Font and colour changes that came from the parent do not clear ParentFont/Color.
    void ParentFontChanged();
    void ParentColorChanged();

private:
    friend class TControlHook;
    void AddControl(TControl* c);
    void RemoveControl(TControl* c);
    void OnFontChange();

    QPointer<QWidget> widget_;
    class TControlHook* hook_ = nullptr;
    TControl* parent_ = nullptr;
    std::vector<TControl*> controls_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = alNone;
    AnsiString caption_;
    AnsiString hint_;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    bool enabled_ = true;
    bool visible_ = true;
    TFont font_;
    bool parentFont_ = true;
    bool fontFromParent_ = false;
    TColor color_ = clBtnFace;
    bool parentColor_ = false;
    int tabOrder_ = -1;
    bool tabStop_ = false;
    int cursor_ = 0;
    TPopupMenu* popupMenu_ = nullptr;
    TNotifyEvent onClick_;
    TNotifyEvent onDblClick_;
    bool layingOut_ = false;
    bool aligning_ = false;
};

// The Qt colour of a class-library colour (system colours from the classic scheme).
class QColor;
QColor ToQColor(TColor color);
// The caption without its access-key ampersands ("&Cadastro" -> "Cadastro", "&&" -> "&").
AnsiString StripAccelerator(const AnsiString& caption);
