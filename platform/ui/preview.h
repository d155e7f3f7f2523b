#pragma once
// Relato's preview window: a modeless top-level window showing a report's stored pages,
// with zoom, page navigation, Print and Save. Installed as Relato's preview service.
#include "base/ansistring.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QScrollArea;
class TRlCustomReport;
class TRlPrinter;

enum class TPreviewZoomMode { WholePage, PageWidth, Percent };

class TRlPreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit TRlPreviewWindow(TRlCustomReport* report);
    ~TRlPreviewWindow() override;

    TRlCustomReport* Report() const { return report_; }
    int PageNo() const { return page_; }
    int PageCount() const;
    void GoToPage(int page);
    void FirstPage() { GoToPage(1); }
    void PriorPage() { GoToPage(page_ - 1); }
    void NextPage() { GoToPage(page_ + 1); }
    void LastPage() { GoToPage(PageCount()); }

    TPreviewZoomMode ZoomMode() const { return zoomMode_; }
    int ZoomPercent() const { return zoomPercent_; }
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

    // The text of the page counter ("Page 2 of 3").
    QString PageCounterText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The fitted zooms follow the page area's own size, which is known only after layout.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Render();
    int EffectivePercent() const;

    TRlCustomReport* report_;
    int page_ = 1;
    TPreviewZoomMode zoomMode_ = TPreviewZoomMode::WholePage;
    int zoomPercent_ = 100;
    QScrollArea* scroll_ = nullptr;
    QLabel* pageView_ = nullptr;
    QLabel* counter_ = nullptr;
};

// Writes Relato's own page file: the stored pages of a printer.
void SaveRelatoPageFile(const TRlPrinter& printer, const FilePath& fileName);

// Installs the preview window and the progress window as Relato's services.
void InstallRelatoWindows();
