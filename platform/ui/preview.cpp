#include "ui/preview.h"

#include "ui/actions/actions.h"
#include "ui/app/application.h"
#include "ui/controls/comctrls.h"
#include "ui/controls/stdctrls.h"
#include "ui/services/dialogs.h"

#include "base/errors.h"
#include "base/streams.h"
#include "graphics/metafile.h"
#include "report/exportfilter.h"
#include "report/printer.h"
#include "report/report.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace {

constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 400;
constexpr int kZoomStep = 25;
constexpr const char* kPreviewProperty = "mercalisPreview";

// The windows showing each report, so the wait knows whether the report's current
// preview still shows. The report keeps a TObject; each window has one as its token.
struct PreviewToken : TObject {
    TRlPreviewWindow* window = nullptr;
    std::weak_ptr<const void> alive;
};
std::map<const TObject*, PreviewToken*>& Tokens()
{
    static std::map<const TObject*, PreviewToken*> tokens;
    return tokens;
}

bool TokenShowing(const TObject* token)
{
    auto it = Tokens().find(token);
    return it != Tokens().end() && !it->second->alive.expired() && it->second->window->Showing();
}

std::vector<TRlPreviewWindow*>& AllWindows()
{
    static std::vector<TRlPreviewWindow*> windows;
    return windows;
}

// The page area: a scroll area filling the window under the tool bar.
class TPageArea : public TControl {
public:
    explicit TPageArea(TComponent* owner) : TControl(owner), scroll(new QScrollArea)
    {
        SetWidget(scroll);
        SetTabStop(false);
    }
    QScrollArea* scroll;
};

} // namespace

// The fitted zooms follow the page area's own size, which is known only after layout.
class TPageAreaWatcher : public QObject {
public:
    explicit TPageAreaWatcher(TRlPreviewWindow* w) : window_(w) {}
    std::function<void()> resized;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize && resized)
            resized();
        return false;
    }

private:
    TRlPreviewWindow* window_;
};

TRlPreviewWindow::TRlPreviewWindow(TRlCustomReport* report, TComponent* owner) : TForm(owner), report_(report)
{
    Build();
    AllWindows().push_back(this);
    Render();
}

TRlPreviewWindow::~TRlPreviewWindow()
{
    auto& all = AllWindows();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    for (auto it = Tokens().begin(); it != Tokens().end();) {
        if (it->second->window == this) {
            delete it->second;
            it = Tokens().erase(it);
        } else {
            ++it;
        }
    }
    if (scroll_)
        scroll_->viewport()->removeEventFilter(watcher_);
    DestroyComponents();
    delete watcher_;
}

TRlPreviewWindow* TRlPreviewWindow::Of(const QWidget* widget)
{
    for (TRlPreviewWindow* w : AllWindows())
        if (widget && (w->Widget() == widget || w->Widget()->isAncestorOf(widget)))
            return w;
    return nullptr;
}

std::vector<TRlPreviewWindow*> TRlPreviewWindow::ShownWindows()
{
    std::vector<TRlPreviewWindow*> out;
    for (TRlPreviewWindow* w : AllWindows())
        if (w->Showing())
            out.push_back(w);
    return out;
}

TAction* TRlPreviewWindow::AddAction(const char* name, const char* caption, const char* hint, const char* key,
                                     void (TRlPreviewWindow::*run)())
{
    auto* a = new TAction(this);
    a->SetName(name);
    a->SetCaption(caption);
    a->SetHint(hint);
    a->SetShortCut(TextToShortCut(key));
    a->SetOnExecute(TNotifyEvent::Bind(static_cast<const TObject*>(this), TNotifyEvent::Fn([this, run](TObject*) { (this->*run)(); })));
    a->SetActionList(actions_);
    return a;
}

void TRlPreviewWindow::Build()
{
    SetCaption(report_->ReportTitle().empty() ? AnsiString("Preview") : "Preview - " + report_->ReportTitle());
    SetPosition(poDesigned);
    SetShowHint(true);
    SetBorderStyle(bsSizeable);
    SetBounds(0, 0, 900, 860); // room for the whole tool bar
    SetOnClose(TCloseEvent::Bind(this, &TRlPreviewWindow::FormClose));

    actions_ = new TActionList(this);
    actions_->SetName("PreviewActions");
    toolBar_ = new TToolBar(this);
    toolBar_->SetName("PreviewToolBar");
    toolBar_->SetShowCaptions(true);
    toolBar_->SetFlat(true);
    toolBar_->SetEdgeBorders({});
    toolBar_->SetButtonHeight(24);
    toolBar_->SetHeight(24);
    toolBar_->SetParent(this);
    toolBar_->SetAlign(alTop);

    struct Entry {
        const char* name;
        const char* caption;
        const char* hint;
        const char* key;
        void (TRlPreviewWindow::*run)();
    };
    const Entry zoom[] = {
        {"ActWholePage", "Whole page", "Whole page|Show the whole page", "", &TRlPreviewWindow::WholePage},
        {"ActPageWidth", "Page width", "Page width|Fit the page width", "", &TRlPreviewWindow::PageWidth},
        {"ActActualSize", "100%", "Actual size|Show the page at its actual size", "", &TRlPreviewWindow::ActualSize},
        {"ActZoomIn", "Zoom in", "Zoom in (+)|Enlarge the page", "+", &TRlPreviewWindow::ZoomIn},
        {"ActZoomOut", "Zoom out", "Zoom out (-)|Reduce the page", "-", &TRlPreviewWindow::ZoomOut},
    };
    const Entry before[] = {
        {"ActFirst", "First", "First page (Home)|Go to the first page", "Home", &TRlPreviewWindow::FirstPage},
        {"ActPrior", "Prior", "Previous page (Page Up)|Go to the previous page", "PgUp", &TRlPreviewWindow::PriorPage},
    };
    const Entry after[] = {
        {"ActNext", "Next", "Next page (Page Down)|Go to the next page", "PgDn", &TRlPreviewWindow::NextPage},
        {"ActLast", "Last", "Last page (End)|Go to the last page", "End", &TRlPreviewWindow::LastPage},
    };
    const Entry file[] = {
        {"ActPrint", "Print...", "Print|Print the report", "", &TRlPreviewWindow::Print},
        {"ActSave", "Save...", "Save|Save the report to a file", "", &TRlPreviewWindow::Save},
    };
    const Entry close[] = {
        {"ActClose", "Close", "Close (Esc)|Close the preview", "Esc", &TRlPreviewWindow::CloseWindow},
    };
    int n = 0;
    auto button = [&](const Entry& e) {
        auto* b = new TToolButton(this);
        b->SetName("PreviewButton" + std::to_string(++n));
        b->SetParent(toolBar_);
        b->SetAction(AddAction(e.name, e.caption, e.hint, e.key, e.run));
    };
    auto separator = [&] {
        auto* b = new TToolButton(this);
        b->SetName("PreviewButton" + std::to_string(++n));
        b->SetStyle(tbsSeparator);
        b->SetWidth(8);
        b->SetParent(toolBar_);
    };
    for (const Entry& e : zoom)
        button(e);
    separator();
    for (const Entry& e : before)
        button(e);
    counter_ = new TLabel(this);
    counter_->SetName("PageCounter");
    counter_->SetAutoSize(false);
    counter_->SetAlignment(taCenter);
    counter_->SetBounds(0, 0, 90, 24);
    counter_->SetParent(toolBar_);
    for (const Entry& e : after)
        button(e);
    separator();
    for (const Entry& e : file)
        button(e);
    separator();
    for (const Entry& e : close)
        button(e);
    toolBar_->LayoutButtons();

    auto* area = new TPageArea(this);
    area->SetName("PageArea");
    area->SetParent(this);
    area->SetAlign(alClient);
    scroll_ = area->scroll;
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    pageView_ = new QLabel;
    pageView_->setAlignment(Qt::AlignCenter);
    scroll_->setWidget(pageView_);
    scroll_->setWidgetResizable(false);
    watcher_ = new TPageAreaWatcher(this);
    // On the first show the window's resize comes before the page area has its size.
    watcher_->resized = [this] {
        if (zoomMode_ != TPreviewZoomMode::Percent)
            Render();
    };
    scroll_->viewport()->installEventFilter(watcher_);
    Widget()->setProperty(kPreviewProperty, true);
}

void TRlPreviewWindow::FormClose(TObject*, TCloseAction& action)
{
    action = freeOnClose_ ? caFree : caHide;
}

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
    if (!counter_ || !scroll_)
        return;
    counter_->SetCaption(QStringToAnsi(PageCounterText()));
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
    TCursorGuard wait(crHourGlass);
    ExportReport(*report_, cls, fileName);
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
        auto* window = new TRlPreviewWindow(report, Application().Root());
        window->SetFreeOnClose(true);
        auto* token = new PreviewToken;
        token->window = window;
        token->alive = window->Liveness();
        Tokens()[token] = token;
        report->SetCurrentPreview(token);
        window->Show();
        // Waits while the report's current preview shows: a later preview of the same
        // report becomes the current one, so this call returns once that one has closed.
        while (TokenShowing(report->CurrentPreview()) && !Application().Terminated())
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
