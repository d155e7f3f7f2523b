#pragma once
// Relato's preview window: a modeless top-level form showing a report's stored pages as a
// page viewer does, with zoom, page navigation, Print and Save as actions of its action
// list (their keys are routed like every window's, wherever the focus is in it), a page
// number box, and the wheel. Installed as Relato's preview service.
#include "base/ansistring.h"
#include "ui/forms/form.h"

class QScrollArea;
class QWheelEvent;
class TAction;
class TActionList;
class TEdit;
class TImageList;
class TLabel;
class TMetafile;
class TRlCustomReport;
class TRlPageView;
class TRlPrinter;
class TToolBar;

enum class TPreviewZoomMode { WholePage, PageWidth, Percent };

class TRlPreviewWindow : public TForm {
public:
    // A window made by the preview service frees itself when closed; one made in code
    // (owner given or not) only hides.
    explicit TRlPreviewWindow(TRlCustomReport* report, TComponent* owner = nullptr);
    ~TRlPreviewWindow() override;
    AnsiString ClassName() const override { return "TRlPreviewWindow"; }

    // The preview window a widget belongs to, or null.
    static TRlPreviewWindow* Of(const QWidget* widget);
    // The preview windows showing now, oldest first.
    static std::vector<TRlPreviewWindow*> ShownWindows();

    TRlCustomReport* Report() const { return report_; }
    int PageNo() const { return page_; }
    int PageCount() const;
    // Shows the top of that page (the nearest one out of range).
    void GoToPage(int page);
    void FirstPage() { GoToPage(1); }
    void PriorPage() { GoToPage(page_ - 1); }
    void NextPage() { GoToPage(page_ + 1); }
    void LastPage() { GoToPage(PageCount()); }
    // Scrolls the page `delta` pixels down (up when negative), on to the next page past its
    // foot and to the foot of the previous one above its top.
    void ScrollBy(int delta);
    // The wheel over the page area: scrolls as above, with Ctrl zooms.
    void Wheel(QWheelEvent* event);

    TPreviewZoomMode ZoomMode() const { return zoomMode_; }
    int ZoomPercent() const { return zoomPercent_; }
    // The zoom the page is shown at, whatever the mode.
    int EffectivePercent() const;
    void SetZoomMode(TPreviewZoomMode mode);
    void SetZoomPercent(int percent);
    void ZoomIn();
    void ZoomOut();

    // The save dialog ("Save report"); type 1 writes the page file, type k runs the
    // export pass through library entry k - 1. Errors go to the application's handler.
    void Save();
    // Saves as the dialog would with that type and name; raises what the pass raises.
    void SaveAs(int filterIndex, const FilePath& fileName);
    void Print();

    // The text of the page counter ("Page 2 of 3"): "Page", the page number box, "of 3".
    QString PageCounterText() const;
    // The page area (tests measure the fitted page in it).
    QScrollArea* PageArea() const { return scroll_; }
    TRlPageView* PageView() const { return pageView_; }
    // The page number box: a number and Enter go to that page.
    TEdit* PageNumberBox() const { return pageBox_; }
    TActionList* Actions() const { return actions_; }
    TToolBar* ToolBar() const { return toolBar_; }
    void SetFreeOnClose(bool on) { freeOnClose_ = on; }

private:
    void Build();
    TAction* AddAction(const char* name, const char* caption, const char* hint, const char* key,
                       void (TRlPreviewWindow::*run)());
    void FormClose(TObject*, TCloseAction& action);
    void Render();
    // The page shown now, asked for at each paint; null without pages.
    const TMetafile* ShownPage() const;
    void UpdateActions();
    void PageNumberEntered();
    // Sets the zoom keeping the page point under `anchor` (in the page area) in place.
    void Zoom(TPreviewZoomMode mode, int percent, const QPoint& anchor);
    void ScrollPageDown();
    void ScrollPageUp();
    void ScrollLineDown();
    void ScrollLineUp();
    void HomeKey();
    void EndKey();
    void WholePage() { SetZoomMode(TPreviewZoomMode::WholePage); }
    void PageWidth() { SetZoomMode(TPreviewZoomMode::PageWidth); }
    void ActualSize() { SetZoomPercent(100); }
    void CloseWindow() { Close(); }

    TRlCustomReport* report_;
    int page_ = 1;
    TPreviewZoomMode zoomMode_ = TPreviewZoomMode::WholePage;
    int zoomPercent_ = 100;
    bool freeOnClose_ = false;
    // An export pass lets the window system's events through, a close request among
    // them: the window closes once the pass is over.
    bool exporting_ = false;
    bool closeWhenDone_ = false;
    TActionList* actions_ = nullptr;
    TToolBar* toolBar_ = nullptr;
    TImageList* images_ = nullptr;
    TLabel* pageLabel_ = nullptr;
    TEdit* pageBox_ = nullptr;
    TLabel* ofLabel_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    TRlPageView* pageView_ = nullptr;
    int boxPage_ = 0;  // the page the page number box was last set to
    int wheelTurn_ = 0;  // wheel travel held back at a page's end, in eighths of a degree
    int wheelZoom_ = 0;
    class TPageAreaWatcher* watcher_ = nullptr;
};

// Writes Relato's own page file: the stored pages of a printer.
void SaveRelatoPageFile(const TRlPrinter& printer, const FilePath& fileName);

// Installs the preview window, the progress window and the quiet passes' event handling
// as Relato's services.
void InstallRelatoWindows();
