#include "preview.h"

#include "application.h"
#include "dialogs.h"

#include "base/errors.h"
#include "base/streams.h"
#include "graphics/metafile.h"
#include "report/exportfilter.h"
#include "report/printer.h"
#include "report/report.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 400;
constexpr int kZoomStep = 25;

// The windows showing each report, so the wait knows whether the report's current
// preview still shows. The report keeps a TObject; each window has one as its token.
struct PreviewToken : TObject {
    QPointer<TRlPreviewWindow> window;
};
std::map<const TObject*, PreviewToken*>& Tokens()
{
    static std::map<const TObject*, PreviewToken*> tokens;
    return tokens;
}

bool Showing(const TObject* token)
{
    auto it = Tokens().find(token);
    return it != Tokens().end() && it->second->window && it->second->window->isVisible();
}

} // namespace

TRlPreviewWindow::TRlPreviewWindow(TRlCustomReport* report) : QWidget(nullptr), report_(report)
{
    setWindowTitle(report_->ReportTitle().empty() ? QStringLiteral("Preview")
                                                  : "Preview - " + AnsiToQString(report_->ReportTitle()));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(this);
    auto add = [&](const QString& text, const QString& tip, auto fn) {
        QAction* a = bar->addAction(text);
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, [this, fn] { Application().Guard([&] { fn(this); }); });
        return a;
    };
    add("Whole page", "Show the whole page", [](TRlPreviewWindow* w) { w->SetZoomMode(TPreviewZoomMode::WholePage); });
    add("Page width", "Fit the page width", [](TRlPreviewWindow* w) { w->SetZoomMode(TPreviewZoomMode::PageWidth); });
    add("100%", "Actual size", [](TRlPreviewWindow* w) { w->SetZoomPercent(100); });
    add("Zoom in", "Zoom in (+)", [](TRlPreviewWindow* w) { w->ZoomIn(); });
    add("Zoom out", "Zoom out (-)", [](TRlPreviewWindow* w) { w->ZoomOut(); });
    bar->addSeparator();
    add("First", "First page (Home)", [](TRlPreviewWindow* w) { w->FirstPage(); });
    add("Prior", "Previous page (Page Up)", [](TRlPreviewWindow* w) { w->PriorPage(); });
    counter_ = new QLabel(bar);
    counter_->setMinimumWidth(90);
    counter_->setAlignment(Qt::AlignCenter);
    bar->addWidget(counter_);
    add("Next", "Next page (Page Down)", [](TRlPreviewWindow* w) { w->NextPage(); });
    add("Last", "Last page (End)", [](TRlPreviewWindow* w) { w->LastPage(); });
    bar->addSeparator();
    add("Print...", "Print the report", [](TRlPreviewWindow* w) { w->Print(); });
    add("Save...", "Save the report", [](TRlPreviewWindow* w) { w->Save(); });
    bar->addSeparator();
    add("Close", "Close the preview (Esc)", [](TRlPreviewWindow* w) { w->close(); });
    layout->addWidget(bar);

    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    pageView_ = new QLabel;
    pageView_->setAlignment(Qt::AlignCenter);
    scroll_->setWidget(pageView_);
    scroll_->setWidgetResizable(false);
    layout->addWidget(scroll_, 1);
    scroll_->viewport()->installEventFilter(this);
    resize(900, 860); // room for the whole tool bar
    Render();
}

TRlPreviewWindow::~TRlPreviewWindow() = default;

int TRlPreviewWindow::PageCount() const
{
    return report_->Printer() ? report_->Printer()->PageCount() : 0;
}

void TRlPreviewWindow::GoToPage(int page)
{
    const int n = std::max(1, std::min(page, PageCount()));
    if (n != page_) {
        page_ = n;
        Render();
    }
}

void TRlPreviewWindow::SetZoomMode(TPreviewZoomMode mode)
{
    zoomMode_ = mode;
    Render();
}

void TRlPreviewWindow::SetZoomPercent(int percent)
{
    zoomMode_ = TPreviewZoomMode::Percent;
    zoomPercent_ = std::clamp(percent, kMinZoom, kMaxZoom);
    Render();
}

void TRlPreviewWindow::ZoomIn()
{
    SetZoomPercent(EffectivePercent() + kZoomStep);
}

void TRlPreviewWindow::ZoomOut()
{
    SetZoomPercent(EffectivePercent() - kZoomStep);
}

int TRlPreviewWindow::EffectivePercent() const
{
    const TRlPrinter* p = report_->Printer();
    if (!p || zoomMode_ == TPreviewZoomMode::Percent)
        return zoomPercent_;
    const int w = std::max(1, p->PaperWidthPixels());
    const int h = std::max(1, p->PaperHeightPixels());
    const QSize room = scroll_->viewport()->size() - QSize(16, 16);
    int percent = room.width() * 100 / w;
    if (zoomMode_ == TPreviewZoomMode::WholePage)
        percent = std::min(percent, room.height() * 100 / h);
    return std::clamp(percent, kMinZoom, kMaxZoom);
}

QString TRlPreviewWindow::PageCounterText() const
{
    return QString("Page %1 of %2").arg(PageCount() ? page_ : 0).arg(PageCount());
}

void TRlPreviewWindow::Render()
{
    counter_->setText(PageCounterText());
    TRlPrinter* p = report_->Printer();
    if (!p || PageCount() == 0) {
        pageView_->clear();
        return;
    }
    page_ = std::max(1, std::min(page_, PageCount()));
    const int percent = EffectivePercent();
    const int w = std::max(1, p->PaperWidthPixels() * percent / 100);
    const int h = std::max(1, p->PaperHeightPixels() * percent / 100);
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        p->PageMetafile(page_)->Paint(painter, Rect(0, 0, w, h));
    }
    pageView_->setPixmap(QPixmap::fromImage(img));
    pageView_->resize(img.size());
}

void TRlPreviewWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (zoomMode_ != TPreviewZoomMode::Percent)
        Render();
}

bool TRlPreviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    // On the first show the window's resize comes before the page area has its size.
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize &&
        zoomMode_ != TPreviewZoomMode::Percent)
        Render();
    return QWidget::eventFilter(watched, event);
}

void TRlPreviewWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_PageUp: PriorPage(); break;
    case Qt::Key_PageDown: NextPage(); break;
    case Qt::Key_Home: FirstPage(); break;
    case Qt::Key_End: LastPage(); break;
    case Qt::Key_Plus: ZoomIn(); break;
    case Qt::Key_Minus: ZoomOut(); break;
    case Qt::Key_Escape: close(); break;
    default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

void TRlPreviewWindow::Save()
{
    TFileDialogRequest r;
    r.Title = "Save report";
    r.Filter = SaveDialogFilterText();
    r.DefaultExt = "RLP";
    r.FilterIndex = 1;
    if (!DialogService().SaveDialog(r))
        return;
    Application().Guard([&] { SaveAs(r.FilterIndex, r.FileName); });
}

void TRlPreviewWindow::SaveAs(int filterIndex, const FilePath& fileName)
{
    if (filterIndex <= 1) {
        SaveRelatoPageFile(*report_->Printer(), fileName);
        return;
    }
    const TRlExportFilterLibrary& lib = ExportFilterLibrary();
    if (filterIndex - 2 >= lib.Count())
        throw EInvalidOperation("No export filter for the chosen type");
    // The class reference is copied first: the pass may change the library.
    const TRlExportFilterClass cls = lib[filterIndex - 2].ExportFilterClass;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        ExportReport(*report_, cls, fileName);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

void TRlPreviewWindow::Print()
{
    TRlPrinter* p = report_->Printer();
    if (!p || PageCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(AnsiToQString(report_->ReportTitle()));
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QSizeF(p->PaperWidth() / 10.0, p->PaperHeight() / 10.0),
                                  QPageSize::Millimeter));
    // The report's printer settings are the dialog's starting values.
    const TRlPrinterSettings& settings = report_->PrinterSettings();
    printer.setCopyCount(settings.Copies());
    switch (settings.Duplex()) {
    case dpNone: printer.setDuplex(QPrinter::DuplexNone); break;
    case dpHorizontal: printer.setDuplex(QPrinter::DuplexShortSide); break;
    case dpVertical: printer.setDuplex(QPrinter::DuplexLongSide); break;
    }
    switch (settings.OutputBin()) {
    case obFirst: printer.setPaperSource(QPrinter::Upper); break;
    case obLower: printer.setPaperSource(QPrinter::Lower); break;
    case obMiddle: printer.setPaperSource(QPrinter::Middle); break;
    case obManual: printer.setPaperSource(QPrinter::Manual); break;
    case obEnvelope: printer.setPaperSource(QPrinter::Envelope); break;
    case obAuto: printer.setPaperSource(QPrinter::Auto); break;
    }
    TPrintRequest req;
    req.MinPage = 1;
    req.MaxPage = PageCount();
    // 0 and 0 mean every page.
    req.FromPage = settings.FirstPage() > 0 ? std::min(settings.FirstPage(), PageCount()) : 1;
    req.ToPage = settings.LastPage() > 0 ? std::min(settings.LastPage(), PageCount()) : PageCount();
    req.Copies = settings.Copies();
    if (!DialogService().PrintDialog(printer, req))
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        throw EInvalidOperation("The printer could not be started");
    const QRect full = printer.pageLayout().fullRectPixels(printer.resolution());
    const int from = std::max(1, req.FromPage), to = std::min(PageCount(), req.ToPage);
    for (int n = from; n <= to; ++n) {
        if (n > from)
            printer.newPage();
        // Played back at the printer's resolution, not as a screen bitmap.
        p->PageMetafile(n)->Paint(painter, Rect(0, 0, full.width(), full.height()));
    }
    painter.end();
}

namespace {

// Relato's page file: "RLP1", the title, the page size in 0.1 mm and pixels, then each
// page as an enhanced metafile with its length. Little-endian throughout.
void PutU32(TStream& s, std::uint32_t v)
{
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    s.WriteBuffer(b, 4);
}

} // namespace

void SaveRelatoPageFile(const TRlPrinter& printer, const FilePath& fileName)
{
    TMemoryStream out;
    out.WriteString("RLP1");
    PutU32(out, std::uint32_t(printer.Title().size()));
    out.WriteString(printer.Title());
    PutU32(out, std::uint32_t(printer.PaperWidth()));
    PutU32(out, std::uint32_t(printer.PaperHeight()));
    PutU32(out, std::uint32_t(printer.PaperWidthPixels()));
    PutU32(out, std::uint32_t(printer.PaperHeightPixels()));
    PutU32(out, std::uint32_t(printer.PageCount()));
    for (int n = 1; n <= printer.PageCount(); ++n) {
        TMemoryStream page;
        printer.PageMetafile(n)->SaveToEMF(page);
        PutU32(out, std::uint32_t(page.Size()));
        page.SaveToStream(out);
    }
    // Written whole at the end, so a failure leaves no half file behind a good name.
    out.SaveToFile(fileName);
}

namespace {

class PreviewWindowService : public IRlPreviewService {
public:
    void ShowPreview(TRlCustomReport* report) override
    {
        auto* token = new PreviewToken;
        auto* window = new TRlPreviewWindow(report);
        token->window = window;
        Tokens()[token] = token;
        QObject::connect(window, &QObject::destroyed, [token] {
            Tokens().erase(token);
            delete token;
        });
        report->SetCurrentPreview(token);
        window->show();
        window->raise();
        window->activateWindow();
        // Waits while the report's current preview shows: a later preview of the same
        // report becomes the current one, so this call returns once that one has closed.
        while (Showing(report->CurrentPreview()) && !Application().Terminated())
            Application().HandleMessage();
    }
};

// A small window with the page being generated and a Cancel button.
class ProgressWindow : public IRlProgressObserver {
public:
    void GenerationStarted(TRlCustomReport* report) override
    {
        if (!window_) {
            window_ = new QWidget(nullptr, Qt::Dialog);
            window_->setWindowTitle("Relato");
            window_->setAttribute(Qt::WA_DeleteOnClose);
            auto* layout = new QVBoxLayout(window_);
            label_ = new QLabel("Generating...", window_);
            layout->addWidget(label_);
            auto* cancel = new QPushButton("Cancel", window_);
            layout->addWidget(cancel);
            QObject::connect(cancel, &QPushButton::clicked, [this] {
                if (report_)
                    report_->Cancel();
            });
            window_->resize(240, 90);
        }
        ++depth_;
        report_ = report;
        window_->show();
        QCoreApplication::processEvents();
    }
    void PageStarted(TRlCustomReport*, int page) override
    {
        if (label_)
            label_->setText(QString("Generating page %1").arg(page));
        // Lets the Cancel button be pressed while the pages are made.
        QCoreApplication::processEvents();
    }
    void GenerationFinished(TRlCustomReport*) override
    {
        if (--depth_ <= 0 && window_) {
            depth_ = 0;
            report_ = nullptr;
            window_->close();
        }
    }

private:
    QPointer<QWidget> window_;
    QPointer<QLabel> label_;
    TRlCustomReport* report_ = nullptr;
    int depth_ = 0;
};

} // namespace

void InstallRelatoWindows()
{
    static PreviewWindowService preview;
    static ProgressWindow progress;
    SetPreviewService(&preview);
    SetProgressObserver(&progress);
}
