#pragma once
// Forms: windows that own their controls. A normal form is a top-level window; the MDI
// frame (fsMDIForm) holds a QMdiArea where its child forms (fsMDIChild) live in
// QMdiSubWindows. Left, Top, Width and Height are the outer frame (an MDI child's within
// the frame's client area); ClientWidth and ClientHeight the area inside, below the menu.
//
// Closing follows the class library: the close query, the default close action (an MDI
// child: minimise when it has a minimise button, else none; another form: hide), OnClose
// with that action, then hide, minimise or free (after the current event). Closing the
// main form terminates the application.
#include "base/set.h"
#include "ui/controls/control.h"
#include "ui/forms/creation.h"

#include <QMargins>

class QMdiArea;
class QMdiSubWindow;
class QMenuBar;
class QKeyEvent;
class TButton;
class TMainMenu;

enum TFormStyle : std::uint8_t { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TBorderIcon : std::uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TPosition : std::uint8_t {
    poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poDesktopCenter,
    poMainFormCenter, poOwnerFormCenter
};
enum TWindowState : std::uint8_t { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };
using TCloseEvent = TEvent<TObject*, TCloseAction&>;
using TCloseQueryEvent = TEvent<TObject*, bool&>;

class EInvalidOperation;

class TForm : public TControl, public IFormCreation {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;
    AnsiString ClassName() const override { return "TForm"; }
    const TPropertyList& Published() const override { return PublishedTable<TForm>(TControl::Published()); }
    static void DefineProperties(TPublisher<TForm>& p);

    AnsiString FormResource() const override { return {}; }
    void DoCreate() override;
    void AfterCreation() override;

    QWidget* ClientWidget() const override;
    // The MDI frame's client area (null unless fsMDIForm), and a child's sub-window.
    QMdiArea* MdiArea() const { return mdiArea_; }
    QMdiSubWindow* SubWindow() const { return sub_; }
    QMenuBar* MenuBar() const { return menuBar_; }

    TFormStyle FormStyle() const { return formStyle_; }
    // fsMDIChild needs the main form to be an MDI frame (EInvalidOperation otherwise).
    void SetFormStyle(TFormStyle style);
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    TBorderIcons BorderIcons() const { return borderIcons_; }
    void SetBorderIcons(TBorderIcons icons);
    TPosition Position() const { return position_; }
    void SetPosition(TPosition p) { position_ = p; }
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* menu);
    TControl* ActiveControl() const { return activeControl_; }
    void SetActiveControl(TControl* c);
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool on) { keyPreview_ = on; }

    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int v) override;
    void SetClientHeight(int v) override;
    void SetBounds(int left, int top, int width, int height) override;
    // The frame around the client area: our fixed metrics for a top-level window (the
    // classic desktop's 4-pixel sizing border, 3-pixel fixed border and 19-pixel caption),
    // the sub-window's own for an MDI child; the menu bar is not part of it.
    QMargins NonClientMargins() const;

    void SetVisible(bool on) override;
    bool Showing() const override;
    // Makes the form visible and brings it in front of the others.
    void Show();
    void Hide() { SetVisible(false); }
    void BringToFront();
    void Close();
    // Frees the form once the current event has been handled.
    void Release();
    bool CloseQuery();

    // The MDI frame's children, in creation order.
    int MDIChildCount() const;
    TForm* MDIChildren(int i) const;
    TForm* ActiveMDIChild() const;

    // Enter, Esc and Tab inside the form (after the shortcut router): the focused button
    // or the default button, the cancel button, the next control in tab order.
    bool DialogKey(QKeyEvent* event);
    // The controls Tab visits, in order.
    std::vector<TControl*> TabList() const;
    // The enabled, visible default (or cancel) button; null when there is none.
    TButton* DefaultButton() const;
    TButton* CancelButton() const;

    const TNotifyEvent& OnCreate() const { return onCreate_; }
    void SetOnCreate(TNotifyEvent e) { onCreate_ = std::move(e); }
    const TCloseEvent& OnClose() const { return onClose_; }
    void SetOnClose(TCloseEvent e) { onClose_ = std::move(e); }
    const TCloseQueryEvent& OnCloseQuery() const { return onCloseQuery_; }
    void SetOnCloseQuery(TCloseQueryEvent e) { onCloseQuery_ = std::move(e); }
    const TNotifyEvent& OnShow() const { return onShow_; }
    void SetOnShow(TNotifyEvent e) { onShow_ = std::move(e); }
    const TNotifyEvent& OnDestroy() const { return onDestroy_; }
    void SetOnDestroy(TNotifyEvent e) { onDestroy_ = std::move(e); }

    void Loaded() override;
    void Notification(TComponent* component, TOperation operation) override;

    // Called by the form's windows.
    void FrameResized();
    void FrameMoved();
    void WindowStateChangedByQt();

protected:
    QRect AlignRect() const override;
    void AlignRemainder(const QRect& rest) override;
    void ApplyBounds() override;
    void CaptionChanged() override;
    void ApplyColor() override;

private:
    void LayoutFrame();
    void ApplyFlags();
    void PlaceOnFirstShow();
    int MenuHeight() const;

    QWidget* frame_ = nullptr;   // the form's own widget (Widget())
    QWidget* client_ = nullptr;  // below the menu bar; the controls live here
    QMenuBar* menuBar_ = nullptr;
    QMdiArea* mdiArea_ = nullptr;
    QMdiSubWindow* sub_ = nullptr;
    class TFormSubWindowFilter* subFilter_ = nullptr;

    TFormStyle formStyle_ = fsNormal;
    TFormBorderStyle borderStyle_ = bsSizeable;
    TBorderIcons borderIcons_ = {biSystemMenu, biMinimize, biMaximize};
    TPosition position_ = poDesigned;
    TWindowState windowState_ = wsNormal;
    TMainMenu* menu_ = nullptr;
    TControl* activeControl_ = nullptr;
    bool keyPreview_ = false;
    int pendingClientWidth_ = -1, pendingClientHeight_ = -1;
    bool placed_ = false;      // Left/Top chosen by code: no default placement
    bool shownOnce_ = false;
    bool syncing_ = false;     // geometry coming from Qt
    bool closing_ = false;
    int cascade_ = 0;          // an MDI frame: the next default place of a child
    TNotifyEvent onCreate_, onShow_, onDestroy_;
    TCloseEvent onClose_;
    TCloseQueryEvent onCloseQuery_;
};

extern const TEnumNames kFormStyleNames;
extern const TEnumNames kBorderIconNames;
extern const TEnumNames kPositionNames;
extern const TEnumNames kWindowStateNames;
