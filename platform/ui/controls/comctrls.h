#pragma once
// Tool bars and their buttons, the control bar that holds tool bars as bands, the status
// bar with its panels, and the progress bar.
#include "base/persistent.h"
#include "ui/actions/actions.h"
#include "ui/controls/control.h"

class QProgressBar;
class QToolButton;
class TControlBar;
class TImageList;
class TToolBar;

enum TToolButtonStyle : std::uint8_t { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
extern const TEnumNames kToolButtonStyleNames;
enum TDragKind : std::uint8_t { dkDrag, dkDock };
extern const TEnumNames kDragKindNames;
enum TEdgeBorder : std::uint8_t { ebLeft, ebTop, ebRight, ebBottom };
using TEdgeBorders = TSet<TEdgeBorder>;
extern const TEnumNames kEdgeBorderNames;

// A tool bar button. Linked to an action, it takes the action's caption, hint, picture,
// enabled and visible state; a separator is a gap of its own width.
class TToolButton : public TControl, public TActionClient {
public:
    explicit TToolButton(TComponent* owner);
    ~TToolButton() override;
    AnsiString ClassName() const override { return "TToolButton"; }
    const TPropertyList& Published() const override { return PublishedTable<TToolButton>(TControl::Published()); }
    static void DefineProperties(TPublisher<TToolButton>& p);

    TToolButtonStyle Style() const { return style_; }
    void SetStyle(TToolButtonStyle s);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int i);
    TAction* Action() const { return action_; }
    void SetAction(TAction* action);
    bool IsSeparator() const { return style_ == tbsSeparator || style_ == tbsDivider; }

    // The tool bar it sits on (its parent).
    TToolBar* ToolBar() const;
    // OnClick when assigned, else the action's Execute; only while the button can be used.
    void Click() override;
    // Picture and caption as the tool bar shows them.
    void UpdateLook();

    void ActionChanged(TAction* action) override;
    void ActionGone(TAction* action) override;
    void SetParent(TControl* parent) override;
    void SetVisible(bool on) override;

protected:
    // What is set on the button itself stays when its action changes.
    void CaptionChanged() override;
    void HintChanged() override;
    void EnabledChanged() override;
    bool MouseClicks() const override { return false; }

private:
    void MakeWidget();
    TToolButtonStyle style_ = tbsButton;
    int imageIndex_ = -1;
    TAction* action_ = nullptr;
    bool fromAction_ = false;
    bool ownCaption_ = false, ownHint_ = false, ownImage_ = false, ownEnabled_ = false, ownVisible_ = false;
};

// A row of tool buttons and other controls laid out left to right. With DragKind dkDock
// inside a control bar it can be dragged out into a floating tool window titled with its
// caption, and dragged (or closed) back.
class TToolBar : public TControl {
public:
    explicit TToolBar(TComponent* owner);
    ~TToolBar() override;
    AnsiString ClassName() const override { return "TToolBar"; }
    const TPropertyList& Published() const override { return PublishedTable<TToolBar>(TControl::Published()); }
    static void DefineProperties(TPublisher<TToolBar>& p);

    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int w);
    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int h);
    bool Flat() const { return flat_; }
    void SetFlat(bool on);
    bool ShowCaptions() const { return showCaptions_; }
    void SetShowCaptions(bool on);
    TImageList* Images() const { return images_; }
    void SetImages(TImageList* images);
    TEdgeBorders EdgeBorders() const { return edgeBorders_; }
    void SetEdgeBorders(TEdgeBorders e);
    TDragKind DragKind() const { return dragKind_; }
    void SetDragKind(TDragKind k) { dragKind_ = k; }

    int ButtonCount() const;
    TToolButton* Buttons(int i) const;

    // Floating: out of its control bar into a tool window at screen position `at`.
    bool Floating() const { return floatWindow_ != nullptr; }
    QWidget* FloatingWindow() const { return floatWindow_; }
    void ManualFloat(const QPoint& at);
    // Back into the control bar it came from.
    void ManualDock();
    // The width the controls take in one row.
    int RowWidth() const;

    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;
    void LayoutButtons();
    // A double click on a floating bar docks it back.
    void DblClick() override;

protected:
    void ChildrenChanged() override { LayoutButtons(); }
    void ChildBoundsChanged(TControl*) override;
    void CaptionChanged() override;

private:
    int buttonWidth_ = 23, buttonHeight_ = 22;
    bool flat_ = false, showCaptions_ = false;
    TImageList* images_ = nullptr;
    TEdgeBorders edgeBorders_ = {ebTop};
    TDragKind dragKind_ = dkDrag;
    QWidget* floatWindow_ = nullptr;
    TControlBar* home_ = nullptr;
    bool layingOut_ = false;
};

// Holds tool bars as bands in one row, each behind a grip to drag it by; AutoSize fits
// its height to the bands.
class TControlBar : public TControl {
public:
    explicit TControlBar(TComponent* owner);
    AnsiString ClassName() const override { return "TControlBar"; }
    const TPropertyList& Published() const override { return PublishedTable<TControlBar>(TControl::Published()); }
    static void DefineProperties(TPublisher<TControlBar>& p);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    bool RowSnap() const { return rowSnap_; }
    void SetRowSnap(bool on) { rowSnap_ = on; }

    static constexpr int kGripWidth = 11;
    static constexpr int kBandMargin = 2;
    void LayoutBands();
    void Loaded() override;
    // The band whose grip is at a point of the bar, or null.
    TToolBar* BandAtGrip(const QPoint& p) const;

protected:
    void ChildrenChanged() override { LayoutBands(); }
    void ChildBoundsChanged(TControl*) override { LayoutBands(); }

private:
    friend class TControlBarWidget;
    bool autoSize_ = false, rowSnap_ = true;
    bool layingOut_ = false;
};

class TStatusPanel : public TCollectionItem {
public:
    AnsiString ClassName() const override { return "TStatusPanel"; }
    const TPropertyList& Published() const override { return PublishedTable<TStatusPanel>(TCollectionItem::Published()); }
    static void DefineProperties(TPublisher<TStatusPanel>& p);

    int Width() const { return width_; }
    void SetWidth(int w);
    const AnsiString& Text() const { return text_; }
    void SetText(const AnsiString& t);

private:
    void Changed();
    int width_ = 50;
    AnsiString text_;
};

// The status bar: panels of given widths (what is right of the last stays empty), or
// one simple text. AutoHint shows the application's hint in panel 0 (in the simple text
// in simple mode) whenever it changes; the application does that for its main form's.
class TStatusBar : public TControl {
public:
    explicit TStatusBar(TComponent* owner);
    AnsiString ClassName() const override { return "TStatusBar"; }
    const TPropertyList& Published() const override { return PublishedTable<TStatusBar>(TControl::Published()); }
    static void DefineProperties(TPublisher<TStatusBar>& p);

    TCollection* Panels() { return &panels_; }
    const TCollection* Panels() const { return &panels_; }
    int PanelCount() const { return panels_.Count(); }
    TStatusPanel* Panel(int i) const { return static_cast<TStatusPanel*>(panels_.Items(i)); }
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool on);
    const AnsiString& SimpleText() const { return simpleText_; }
    void SetSimpleText(const AnsiString& t);
    bool AutoHint() const { return autoHint_; }
    void SetAutoHint(bool on) { autoHint_ = on; }
    bool SizeGrip() const { return sizeGrip_; }
    void SetSizeGrip(bool on);
    // Where the hint goes: panel 0, or the simple text.
    void ShowHintText(const AnsiString& text);

private:
    TCollection panels_;
    bool simplePanel_ = false, autoHint_ = false, sizeGrip_ = true;
    AnsiString simpleText_;
};

class TProgressBar : public TControl {
public:
    explicit TProgressBar(TComponent* owner);
    AnsiString ClassName() const override { return "TProgressBar"; }
    const TPropertyList& Published() const override { return PublishedTable<TProgressBar>(TControl::Published()); }
    static void DefineProperties(TPublisher<TProgressBar>& p);

    int Min() const { return min_; }
    void SetMin(int v);
    int Max() const { return max_; }
    void SetMax(int v);
    int Position() const { return position_; }
    void SetPosition(int v);
    int Step() const { return step_; }
    void SetStep(int v) { step_ = v; }
    void StepIt() { SetPosition(position_ + step_); }

private:
    void Apply();
    QProgressBar* bar_;
    int min_ = 0, max_ = 100, position_ = 0, step_ = 10;
};
