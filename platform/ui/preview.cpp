/*
 * Shows a report's stored pages in a window, saves and prints them, and supplies the preview,
 * progress and quiet-pass services. Keys, buttons, the wheel and the page box all end in GoToPage,
 * ScrollBy or Zoom, which change the page or zoom state and call Render; Render sizes the page
 * view and refreshes the actions. Scroll positions are set after Render, because it may resize the
 * page. Preview tokens link a report to its window, so that ShowPreview can wait until that window
 * has closed.
 */
#include "ui/preview.h"

#include "ui/actions/actions.h"
#include "ui/app/application.h"
#include "ui/controls/comctrls.h"
#include "ui/controls/imagelist.h"
#include "ui/controls/stdctrls.h"
#include "ui/page_scroll.h"
#include "ui/page_view.h"
#include "ui/services/dialogs.h"

#include "base/errors.h"
#include "base/le_writer.h"
#include "base/streams.h"
#include "graphics/metafile.h"
#include "report/printer.h"
#include "report/report.h"
#include "report/rl_export_filter.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <map>
#include <utility>

namespace {

constexpr const char* kPreviewProperty = "mercalisPreview";
// One wheel notch, in eighths of a degree.
constexpr int kWheelNotch = 120;

// The windows showing each report, so the wait knows whether the report's current
// preview still shows. The report keeps a TObject; each window has one as its token.
struct PreviewToken : TObject {
    // Not owned. The window's destructor deletes its tokens, so this pointer is good for as long
    // as the token is in Tokens().
    TRlPreviewWindow* window = nullptr;
    std::weak_ptr<const void> alive;
};
// Keyed by the token's address as a TObject, the form in which the report hands it back. The map
// owns its tokens.
std::map<const TObject*, PreviewToken*>& Tokens()
{
    static std::map<const TObject*, PreviewToken*> tokens;
    return tokens;
}

// The lookup compares addresses only, so a token already deleted along with its window is simply
// not found. The order of the tests matters: the window is touched only after the token is found
// and its liveness has not expired.
bool TokenShowing(const TObject* token)
{
    auto it = Tokens().find(token);
    return it != Tokens().end() && !it->second->alive.expired() && it->second->window->Showing();
}

// Windows are added as they are constructed and removed as they are destroyed, which gives
// ShownWindows its oldest-first order.
std::vector<TRlPreviewWindow*>& AllWindows()
{
    static std::vector<TRlPreviewWindow*> windows;
    return windows;
}

// The page area: a scroll area filling the window under the tool bar. It takes the focus,
// so the window's keys reach the router from it like from any control.
class TPageArea : public TControl {
public:
    explicit TPageArea(TComponent* owner) : TControl(owner), scroll(new QScrollArea)
    {
        SetWidget(scroll);
        SetTabStop(true);
    }
    bool CanFocus() const override { return true; }
    QScrollArea* scroll;
};

// The tool bar's pictures, in the order of the image indices below.
const char* const kPictures[] = {
    ":/ui/images/preview_whole_page.png", ":/ui/images/preview_page_width.png",
    ":/ui/images/preview_zoom_in.png",    ":/ui/images/preview_zoom_out.png",
    ":/ui/images/preview_first.png",      ":/ui/images/preview_prior.png",
    ":/ui/images/preview_next.png",       ":/ui/images/preview_last.png",
    ":/ui/images/preview_print.png",      ":/ui/images/preview_save.png",
    ":/ui/images/preview_close.png",
};
enum : int { imWholePage, imPageWidth, imZoomIn, imZoomOut, imFirst, imPrior, imNext, imLast, imPrint, imSave, imClose };

} // namespace

// The fitted zooms follow the page area's own size, which is known only after layout; the
// wheel over the page scrolls and turns pages instead of the scroll area's own scrolling.
class TPageAreaWatcher : public QObject {
public:
    explicit TPageAreaWatcher(TRlPreviewWindow* w) : window_(w) {}
    std::function<void()> resized;
    // A resize is only noted and passed on, since the scroll area needs it for its own layout. A
    // wheel event is swallowed by returning true; otherwise the scroll area would scroll a second
    // time on top of Wheel().
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize && resized)
            resized();
        if (e->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(e);
            Application().Guard([&] { window_->Wheel(wheel); });
            return true;
        }
        return false;
    }

private:
    TRlPreviewWindow* window_;
};

// Build comes first because Render needs the page box and the scroll area, and returns without
// doing anything while either is null.
TRlPreviewWindow::TRlPreviewWindow(TRlCustomReport* report, TComponent* owner) : TForm(owner), report_(report)
{
    Build();
    AllWindows().push_back(this);
    Render();
}

// Order matters here. The window leaves the shared lists first, so neither Of() nor a waiting
// ShowPreview finds it half destroyed. The event filter comes off while the scroll area still
// exists, because the page area is one of the components destroyed next. The watcher goes last,
// when nothing can call it.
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

// The form's own widget counts as belonging to it, as does a widget at any depth inside. A null
// widget gives null.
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

// The name is more than a label: UpdateActions finds the action by it to enable or disable it, so
// renaming one here means renaming it there. The window owns the action, and `run` is called on
// this window.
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
    SetBounds(0, 0, 900, 860);
    SetOnClose(TCloseEvent::Bind(this, &TRlPreviewWindow::FormClose));

    images_ = new TImageList(this);
    images_->SetName("PreviewImages");
    for (const char* file : kPictures)
        images_->AddFile(file);
    actions_ = new TActionList(this);
    actions_->SetName("PreviewActions");
    actions_->SetImages(images_);
    toolBar_ = new TToolBar(this);
    toolBar_->SetName("PreviewToolBar");
    toolBar_->SetShowCaptions(true);
    toolBar_->SetFlat(true);
    toolBar_->SetEdgeBorders({});
    toolBar_->SetImages(images_);
    toolBar_->SetButtonHeight(26);
    toolBar_->SetHeight(26);
    toolBar_->SetParent(this);
    toolBar_->SetAlign(alTop);

    struct Entry {
        const char* name;
        const char* caption;
        const char* hint;
        const char* key;
        void (TRlPreviewWindow::*run)();
        // An index into kPictures, or -1 for an action without a picture.
        int image;
    };
    const Entry zoom[] = {
        {"ActWholePage", "Whole page", "Whole page|Show the whole page", "", &TRlPreviewWindow::WholePage, imWholePage},
        {"ActPageWidth", "Page width", "Page width|Fit the page width", "", &TRlPreviewWindow::PageWidth, imPageWidth},
        {"ActActualSize", "100%", "Actual size|Show the page at its actual size", "", &TRlPreviewWindow::ActualSize, -1},
        {"ActZoomIn", "Zoom in", "Zoom in (Ctrl++)|Enlarge the page", "Ctrl++", &TRlPreviewWindow::ZoomIn, imZoomIn},
        {"ActZoomOut", "Zoom out", "Zoom out (Ctrl+-)|Reduce the page", "Ctrl+-", &TRlPreviewWindow::ZoomOut, imZoomOut},
    };
    const Entry before[] = {
        {"ActFirst", "First", "First page (Home)|Go to the first page", "", &TRlPreviewWindow::FirstPage, imFirst},
        {"ActPrior", "Prior", "Previous page|Go to the previous page", "", &TRlPreviewWindow::PriorPage, imPrior},
    };
    const Entry after[] = {
        {"ActNext", "Next", "Next page|Go to the next page", "", &TRlPreviewWindow::NextPage, imNext},
        {"ActLast", "Last", "Last page (End)|Go to the last page", "", &TRlPreviewWindow::LastPage, imLast},
    };
    const Entry file[] = {
        {"ActPrint", "Print...", "Print|Print the report", "", &TRlPreviewWindow::Print, imPrint},
        {"ActSave", "Save...", "Save|Save the report to a file", "", &TRlPreviewWindow::Save, imSave},
    };
    const Entry close[] = {
        {"ActClose", "Close", "Close (Esc)|Close the preview", "Esc", &TRlPreviewWindow::CloseWindow, imClose},
    };
    // Keys without a button: the page viewer's scrolling, and the zoom without Ctrl. Home
    // and End act on the first and last page even where the buttons cannot.
    const Entry keys[] = {
        {"ActScrollPageDown", "Page down", "", "PgDn", &TRlPreviewWindow::ScrollPageDown, -1},
        {"ActScrollPageUp", "Page up", "", "PgUp", &TRlPreviewWindow::ScrollPageUp, -1},
        {"ActScrollLineDown", "Line down", "", "Down", &TRlPreviewWindow::ScrollLineDown, -1},
        {"ActScrollLineUp", "Line up", "", "Up", &TRlPreviewWindow::ScrollLineUp, -1},
        {"ActHomeKey", "Start of the report", "", "Home", &TRlPreviewWindow::HomeKey, -1},
        {"ActEndKey", "End of the report", "", "End", &TRlPreviewWindow::EndKey, -1},
        {"ActZoomInKey", "Zoom in", "", "+", &TRlPreviewWindow::ZoomIn, -1},
        {"ActZoomOutKey", "Zoom out", "", "-", &TRlPreviewWindow::ZoomOut, -1},
    };
    // One counter names buttons and separators alike, in the order they are made: the five zoom
    // buttons are PreviewButton1 to 5, the separator after them 6, and "First" is 7. Adding an
    // entry renumbers those that follow.
    int n = 0;
    auto button = [&](const Entry& e) {
        auto* b = new TToolButton(this);
        b->SetName("PreviewButton" + std::to_string(++n));
        b->SetParent(toolBar_);
        TAction* a = AddAction(e.name, e.caption, e.hint, e.key, e.run);
        a->SetImageIndex(e.image);
        b->SetAction(a);
    };
    auto separator = [&] {
        auto* b = new TToolButton(this);
        b->SetName("PreviewButton" + std::to_string(++n));
        b->SetStyle(tbsSeparator);
        b->SetWidth(8);
        b->SetParent(toolBar_);
    };
    auto label = [&](const char* name, const char* caption, int width) {
        auto* l = new TLabel(this);
        l->SetName(name);
        l->SetCaption(caption);
        l->SetAutoSize(false);
        l->SetAlignment(taCenter);
        l->SetLayout(tlCenter);
        l->SetBounds(0, 0, width, 26);
        l->SetParent(toolBar_);
        return l;
    };
    for (const Entry& e : zoom)
        button(e);
    separator();
    for (const Entry& e : before)
        button(e);
    pageLabel_ = label("PageLabel", "Page", 40);
    pageBox_ = new TEdit(this);
    pageBox_->SetName("PageNumber");
    pageBox_->SetBounds(0, 2, 48, 22);
    pageBox_->SetMaxLength(9);
    pageBox_->SetParent(toolBar_);
    pageBox_->LineEdit()->setAlignment(Qt::AlignCenter);
    // The label names the box for a screen reader.
    pageLabel_->SetFocusControl(pageBox_);
    // Enter makes QLineEdit emit returnPressed and then editingFinished. The typed number must
    // therefore be taken in this first handler, as the second one puts the shown page back into
    // the box. Losing the focus emits editingFinished alone, which drops the number.
    QObject::connect(pageBox_->LineEdit(), &QLineEdit::returnPressed, pageBox_->LineEdit(),
                     [this] { Application().Guard([this] { PageNumberEntered(); }); });
    // Left without Enter, the box shows the page again.
    QObject::connect(pageBox_->LineEdit(), &QLineEdit::editingFinished, pageBox_->LineEdit(), [this] {
        Application().Guard([this] {
            // Cleared so that UpdateActions takes the text as no longer being typed and overwrites
            // it.
            pageBox_->LineEdit()->setModified(false);
            UpdateActions();
        });
    });
    ofLabel_ = label("PageCountLabel", "of 0", 64);
    for (const Entry& e : after)
        button(e);
    separator();
    for (const Entry& e : file)
        button(e);
    separator();
    for (const Entry& e : close)
        button(e);
    for (const Entry& e : keys)
        AddAction(e.name, e.caption, e.hint, e.key, e.run);
    toolBar_->LayoutButtons();
    // Wide enough for the whole tool bar.
    SetClientWidth(std::max(ClientWidth(), toolBar_->RowWidth() + 8));

    auto* area = new TPageArea(this);
    area->SetName("PageArea");
    area->SetParent(this);
    area->SetAlign(alClient);
    scroll_ = area->scroll;
    scroll_->setAlignment(Qt::AlignCenter);
    scroll_->setBackgroundRole(QPalette::Dark);
    pageView_ = new TRlPageView;
    scroll_->setWidget(pageView_);
    // The page view keeps the size Render gives it instead of being stretched to the viewport; a
    // page larger than the viewport then gets scroll bars. The scroll area owns the page view from
    // setWidget on.
    scroll_->setWidgetResizable(false);
    watcher_ = new TPageAreaWatcher(this);
    // On the first show the window's resize comes before the page area has its size.
    watcher_->resized = [this] {
        // A fixed percentage does not depend on the room available, so only the fitted modes are
        // worked out again.
        if (zoomMode_ != TPreviewZoomMode::Percent)
            Render();
    };
    scroll_->viewport()->installEventFilter(watcher_);
    SetActiveControl(area);
    Widget()->setProperty(kPreviewProperty, true);
}

// While an export runs, the close is refused but remembered, because the pass still uses this
// window. SaveAs calls Close() again when the pass ends, and that second call arrives here with
// exporting_ already false.
void TRlPreviewWindow::FormClose(TObject*, TCloseAction& action)
{
    if (exporting_) {
        closeWhenDone_ = true;
        action = caNone;
        return;
    }
    action = freeOnClose_ ? caFree : caHide;
}

int TRlPreviewWindow::PageCount() const
{
    return report_->Printer() ? report_->Printer()->PageCount() : 0;
}

// The upper bound is applied before the lower one, so a report without pages gives 1 and not 0:
// page_ never falls below 1. The scroll to the top also happens when the page stays the same, so
// "First" on page 1 still leads to its top.
void TRlPreviewWindow::GoToPage(int page)
{
    const int n = std::max(1, std::min(page, PageCount()));
    if (n != page_) {
        page_ = n;
        Render();
    }
    scroll_->verticalScrollBar()->setValue(0);
}

// ScrollStep decides where the scroll leads and this method carries it out. The page is rendered
// before the bar is set, and kPageFoot is turned into the bar's maximum only then, so that it is
// the maximum of the page now shown.
void TRlPreviewWindow::ScrollBy(int delta)
{
    QScrollBar* bar = scroll_->verticalScrollBar();
    const TScrollStep step = ScrollStep(page_, PageCount(), bar->value(), bar->maximum(), delta);
    if (step.page != page_) {
        page_ = step.page;
        Render();
    }
    bar->setValue(step.value == kPageFoot ? bar->maximum() : step.value);
}

// The steps are read from the bar at each key press, so a page step follows the present height of
// the viewport.
void TRlPreviewWindow::ScrollPageDown() { ScrollBy(scroll_->verticalScrollBar()->pageStep()); }
void TRlPreviewWindow::ScrollPageUp() { ScrollBy(-scroll_->verticalScrollBar()->pageStep()); }
void TRlPreviewWindow::ScrollLineDown() { ScrollBy(scroll_->verticalScrollBar()->singleStep()); }
void TRlPreviewWindow::ScrollLineUp() { ScrollBy(-scroll_->verticalScrollBar()->singleStep()); }
void TRlPreviewWindow::HomeKey() { GoToPage(1); }

// GoToPage ends at the top of the page, so the move to the foot has to come after it.
void TRlPreviewWindow::EndKey()
{
    GoToPage(PageCount());
    scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
}

// With Ctrl the wheel zooms; without it, purely sideways travel moves the page sideways and the
// rest scrolls or turns pages. Travel is counted in eighths of a degree, 120 to a notch, and
// fractions of a notch are kept between events in wheelZoom_ and wheelTurn_.
void TRlPreviewWindow::Wheel(QWheelEvent* event)
{
    const int dy = event->angleDelta().y();
    if (event->modifiers() & Qt::ControlModifier) {
        // Whole notches only, so a fine-grained wheel does not race through the zooms.
        wheelZoom_ += dy;
        const QPoint anchor = event->position().toPoint();
        // A travel of 300 climbs two zoom steps and leaves 60 for the next event. Each round asks
        // for the effective percent again, so the second step starts from the result of the first.
        // The pointer's position is the anchor, which keeps the spot under it in place.
        for (; wheelZoom_ >= kWheelNotch; wheelZoom_ -= kWheelNotch)
            Zoom(TPreviewZoomMode::Percent, ZoomStepAbove(EffectivePercent()), anchor);
        for (; wheelZoom_ <= -kWheelNotch; wheelZoom_ += kWheelNotch)
            Zoom(TPreviewZoomMode::Percent, ZoomStepBelow(EffectivePercent()), anchor);
        event->accept();
        return;
    }
    if (dy == 0) {
        // Sideways: the page moves sideways, as the scroll area would.
        QScrollBar* h = scroll_->horizontalScrollBar();
        const int dx = event->angleDelta().x();
        // Multiplied out before the division, so that small travels are not rounded away early.
        // With 3 lines and a single step of 20, a travel of 120 moves the page by 60 pixels.
        h->setValue(h->value() - dx * QApplication::wheelScrollLines() * h->singleStep() / kWheelNotch);
        event->accept();
        return;
    }
    QScrollBar* bar = scroll_->verticalScrollBar();
    // Turning the wheel up gives a positive dy, while ScrollBy counts down as positive, hence the
    // minus. With 3 lines and a single step of 20, a dy of -120 scrolls 60 pixels down.
    const int pixels = -dy * QApplication::wheelScrollLines() * bar->singleStep() / kWheelNotch;
    // The end is judged in the direction of travel. A page that fits the viewport has a maximum of
    // 0 and so is at its end both ways: there each page turn takes a whole notch.
    const bool atEnd = pixels > 0 ? bar->value() >= bar->maximum() : bar->value() <= 0;
    if (!atEnd) {
        // Travel gathered at an end does not count once the page has moved again.
        wheelTurn_ = 0;
        ScrollBy(pixels);
    } else {
        // At the page's end a whole notch turns the page, so the end is felt first.
        wheelTurn_ += dy;
        if (std::abs(wheelTurn_) >= kWheelNotch) {
            wheelTurn_ = 0;
            ScrollBy(pixels);
        }
    }
    event->accept();
}

// The percent passed on is the present one, and Zoom does not use it for the fitted modes.
// zoomPercent_ thus keeps the last fixed zoom while a fitted mode is on.
void TRlPreviewWindow::SetZoomMode(TPreviewZoomMode mode)
{
    Zoom(mode, zoomPercent_, scroll_->viewport()->rect().center());
}

void TRlPreviewWindow::SetZoomPercent(int percent)
{
    Zoom(TPreviewZoomMode::Percent, percent, scroll_->viewport()->rect().center());
}

// The fractions must be taken before Render, which resizes the page view. Say the page is 400 high
// and the anchor, 100 below the viewport's top, lies on page row 200: fy is 0.5. At a new height
// of 800 that point is at row 400, and a scroll value of 300 puts it back under the anchor. The
// bars limit values outside their range.
void TRlPreviewWindow::Zoom(TPreviewZoomMode mode, int percent, const QPoint& anchor)
{
    // The page point under the anchor, as a fraction of the page.
    const QSize before = pageView_->size();
    const QPoint onPage = pageView_->mapFrom(scroll_->viewport(), anchor);
    const double fx = before.width() > 0 ? double(onPage.x()) / before.width() : 0.5;
    const double fy = before.height() > 0 ? double(onPage.y()) / before.height() : 0.0;
    zoomMode_ = mode;
    if (mode == TPreviewZoomMode::Percent)
        zoomPercent_ = std::clamp(percent, kPreviewMinZoom, kPreviewMaxZoom);
    Render();
    const QSize after = pageView_->size();
    scroll_->horizontalScrollBar()->setValue(int(fx * after.width()) - anchor.x());
    scroll_->verticalScrollBar()->setValue(int(fy * after.height()) - anchor.y());
}

// Steps from the zoom in effect, not from zoomPercent_, so leaving a fitted mode continues from
// the size on screen.
void TRlPreviewWindow::ZoomIn()
{
    SetZoomPercent(ZoomStepAbove(EffectivePercent()));
}

void TRlPreviewWindow::ZoomOut()
{
    SetZoomPercent(ZoomStepBelow(EffectivePercent()));
}

// Fitted modes divide the viewport, less 16 pixels each way, by the paper size. For paper of 800 x
// 1100 pixels in a viewport of 816 x 566 the room is 800 x 550: page width gives 100, while whole
// page takes the smaller of 100 and 50. A paper size of 0 counts as 1 to avoid dividing by zero,
// and a viewport smaller than the margin ends at the minimum zoom.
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
    return std::clamp(percent, kPreviewMinZoom, kPreviewMaxZoom);
}

// Without pages this reads "Page 0 of 0", although page_ itself stays at 1 or more.
QString TRlPreviewWindow::PageCounterText() const
{
    return QString("Page %1 of %2").arg(PageCount() ? page_ : 0).arg(PageCount());
}

// The range is tested again at each paint, because a report made anew may have fewer pages than
// page_ until the next Render. The page view paints plain white for null.
const TMetafile* TRlPreviewWindow::ShownPage() const
{
    const TRlPrinter* p = report_->Printer();
    return p && page_ >= 1 && page_ <= p->PageCount() ? p->PageMetafile(page_) : nullptr;
}

void TRlPreviewWindow::PageNumberEntered()
{
    GoToPage(TypedPage(AnsiToQString(pageBox_->Text()), PageCount(), page_));
    pageBox_->LineEdit()->setModified(false);
    // No page has the number 0, so UpdateActions sees a difference and rewrites the box. This
    // matters when the number typed leads to the page already shown: GoToPage then renders
    // nothing, and a number out of range would stay in the box.
    boxPage_ = 0;
    UpdateActions();
}

void TRlPreviewWindow::UpdateActions()
{
    const int count = PageCount();
    // A number being typed stays until Enter or leaving the box, unless the page changes.
    if (!pageBox_->LineEdit()->isModified() || boxPage_ != page_) {
        pageBox_->SetText(count ? IntToStr(page_) : AnsiString("0"));
        pageBox_->LineEdit()->setModified(false);
        // With the focus there, the next number typed replaces the page shown.
        if (pageBox_->LineEdit()->hasFocus())
            pageBox_->LineEdit()->selectAll();
        boxPage_ = page_;
    }
    ofLabel_->SetCaption("of " + IntToStr(count));
    scroll_->setAccessibleName(PageCounterText());
    // Looks the action up by name among the window's components; a name that is not found, or is
    // not an action, is passed over silently.
    auto enable = [this](const char* name, bool on) {
        if (auto* a = dynamic_cast<TAction*>(FindComponent(name)))
            a->SetEnabled(on);
    };
    enable("ActFirst", page_ > 1);
    enable("ActPrior", page_ > 1);
    enable("ActNext", page_ < count);
    enable("ActLast", page_ < count);
    // The limits are tested against the zoom in effect, so a fitted page already at 400 or 10
    // percent disables the matching action too.
    const int percent = EffectivePercent();
    for (const char* name : {"ActZoomIn", "ActZoomInKey"})
        enable(name, count > 0 && percent < kPreviewMaxZoom);
    for (const char* name : {"ActZoomOut", "ActZoomOutKey"})
        enable(name, count > 0 && percent > kPreviewMinZoom);
    for (const char* name : {"ActScrollPageDown", "ActScrollPageUp", "ActScrollLineDown", "ActScrollLineUp",
                             "ActHomeKey", "ActEndKey", "ActPrint"})
        enable(name, count > 0);
}

// Brings the page view and the actions in line with page_, the zoom and the report's present
// pages. It may be called at any time: before Build has made the controls it does nothing, and
// without pages it shows an empty view but still updates the actions.
void TRlPreviewWindow::Render()
{
    if (!pageBox_ || !scroll_)
        return;
    TRlPrinter* p = report_->Printer();
    if (!p || PageCount() == 0) {
        pageView_->SetPage(nullptr, QSize(0, 0));
        UpdateActions();
        return;
    }
    // The report may have lost pages since the last call, so page_ is brought back into range
    // before anything uses it.
    page_ = std::max(1, std::min(page_, PageCount()));
    const int percent = EffectivePercent();
    // Paper of 800 x 1100 pixels at 50 percent gives 400 x 550. At least one pixel is kept each
    // way, as the division rounds down.
    const QSize size(std::max(1, p->PaperWidthPixels() * percent / 100), std::max(1, p->PaperHeightPixels() * percent / 100));
    // Set again even when the size has not changed: SetPage also asks for a repaint, and that is
    // what makes a page turn visible.
    pageView_->SetPage([this] { return ShownPage(); }, size);
    UpdateActions();
}

void TRlPreviewWindow::Save()
{
    TFileDialogRequest r;
    r.Title = "Save report";
    r.Filter = SaveDialogFilterText();
    r.DefaultExt = "RLP";
    r.FilterIndex = 1;
    // An empty name names no file: a page-image writer would number pages in the current
    // folder instead.
    if (!DialogService().SaveDialog(r) || r.FileName.empty())
        return;
    Application().Guard([&] { SaveAs(r.FilterIndex, r.FileName); });
}

// Type 1 is the page file and the library's entries follow from type 2, hence the subtraction of
// 2. With three filters, types 2 to 4 lead to entries 0 to 2, and type 5 raises an error.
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
    // Its destructor also runs when the export raises, so the window cannot remain stuck refusing
    // to close. exporting_ is cleared before Close(), as FormClose would otherwise put the close
    // off again, and the exchange makes sure a remembered close is carried out once.
    struct TExporting {
        TRlPreviewWindow& w;
        ~TExporting()
        {
            w.exporting_ = false;
            if (std::exchange(w.closeWhenDone_, false))
                w.Close();
        }
    } exporting{*this};
    exporting_ = true;
    ExportReport(*report_, cls, fileName);
}

void TRlPreviewWindow::Print()
{
    TRlPrinter* p = report_->Printer();
    if (!p || PageCount() == 0)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(AnsiToQString(report_->ReportTitle()));
    // Full page puts the painter's origin at the corner of the paper instead of the margins, which
    // matches the full page rectangle the pages are played into below.
    printer.setFullPage(true);
    // Paper sizes are held in tenths of a millimetre: 2100 becomes 210 mm.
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
    // The report's page range is cut to the pages there are: for 8 pages, a first page of 3 and a
    // last page of 20 offer 3 to 8.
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
    // Measured after the dialog, where the user may have picked another printer, paper or
    // resolution.
    const QRect full = printer.pageLayout().fullRectPixels(printer.resolution());
    // The dialog's answer is limited to existing pages once more, because PageMetafile is called
    // for each number in the range.
    const int from = std::max(1, req.FromPage), to = std::min(PageCount(), req.ToPage);
    for (int n = from; n <= to; ++n) {
        // Starting the painter has already opened the first sheet, so a new one is begun only
        // between pages.
        if (n > from)
            printer.newPage();
        // Played back at the printer's resolution, not as a screen bitmap.
        p->PageMetafile(n)->Paint(painter, Rect(0, 0, full.width(), full.height()));
    }
    painter.end();
}

// Relato's page file: "RLP1", the title, the page size in 0.1 mm and pixels, then each
// page as an enhanced metafile with its length. Little-endian throughout.
void SaveRelatoPageFile(const TRlPrinter& printer, const FilePath& fileName)
{
    // Six 32-bit numbers, the four-byte mark and the title come before the first page. With a
    // title of 5 bytes, the first page's length therefore starts at byte 33.
    LeWriter out;
    out.Bytes("RLP1");
    out.U32(std::uint32_t(printer.Title().size()));
    out.Bytes(printer.Title());
    out.U32(std::uint32_t(printer.PaperWidth()));
    out.U32(std::uint32_t(printer.PaperHeight()));
    out.U32(std::uint32_t(printer.PaperWidthPixels()));
    out.U32(std::uint32_t(printer.PaperHeightPixels()));
    out.U32(std::uint32_t(printer.PageCount()));
    for (int n = 1; n <= printer.PageCount(); ++n) {
        // Each page goes to a stream of its own first, since its length has to be written ahead of
        // its bytes.
        TMemoryStream page;
        printer.PageMetafile(n)->SaveToEMF(page);
        out.U32(std::uint32_t(page.Size()));
        out.Bytes(page.Memory(), std::size_t(page.Size()));
    }
    // Written whole at the end, so a failure leaves no half file behind a good name.
    TMemoryStream file;
    file.WriteBuffer(out.Data().data(), out.Data().size());
    file.SaveToFile(fileName);
}

namespace {

class PreviewWindowService : public IRlPreviewService {
public:
    // Returns only when the preview has closed, but keeps handling messages meanwhile, so other
    // windows go on working. The token is in the map before the report learns of it, as the wait
    // would otherwise end at once. The loop asks the report for its current preview in each round,
    // so the report must outlive the wait.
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

// A small window with the page being generated and a Cancel button. It holds the other
// windows back while it shows: only Cancel answers the user, so no other handler (a
// second generation, a window closed) runs in the middle of the pages.
class ProgressWindow : public IRlProgressObserver {
public:
    void GenerationStarted(TRlCustomReport* report) override
    {
        // The window deletes itself on closing and the QPointer then turns null, so a later pass
        // builds a new one.
        if (!window_) {
            window_ = new QWidget(nullptr, Qt::Dialog);
            window_->setWindowTitle("Relato");
            window_->setAttribute(Qt::WA_DeleteOnClose);
            window_->setWindowModality(Qt::ApplicationModal);
            auto* layout = new QVBoxLayout(window_);
            label_ = new QLabel("Generating...", window_);
            layout->addWidget(label_);
            auto* cancel = new QPushButton("Cancel", window_);
            layout->addWidget(cancel);
            QObject::connect(cancel, &QPushButton::clicked, [this] {
                // report_ is read when the button is pressed, so a window used again for another
                // pass cancels that pass's report.
                if (report_)
                    report_->Cancel();
            });
            window_->resize(240, 90);
        }
        // Counts passes that start inside one another: two starts need two finishes before the
        // window closes.
        ++depth_;
        report_ = report;
        window_->show();
        // Gives the window a chance to appear before the first page is made.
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

// A pass without the progress window still lets the window system's events through
// between its pages, so a long one paints and answers; the user's input waits.
class QuietPass : public IRlProgressObserver {
public:
    void GenerationStarted(TRlCustomReport*) override { Application().ProcessSystemEvents(); }
    void PageStarted(TRlCustomReport*, int) override { Application().ProcessSystemEvents(); }
};

} // namespace

// The services are handed over as pointers, so the objects are static and last until the program
// ends. A second call registers the same objects again.
void InstallRelatoWindows()
{
    static PreviewWindowService preview;
    static ProgressWindow progress;
    static QuietPass quiet;
    SetPreviewService(&preview);
    SetProgressObserver(&progress);
    SetQuietPassObserver(&quiet);
}
