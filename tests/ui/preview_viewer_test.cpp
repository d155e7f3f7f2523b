// The preview window used as a page viewer: the keys wherever the focus is, the wheel at a
// page's ends, the typed page number, the tool bar's pictures and enabled states, and the
// sheet's one-pixel foot box at every zoom.
#include "ui/app/application.h"
#include "ui/controls/comctrls.h"
#include "ui/controls/stdctrls.h"
#include "ui/page_view.h"
#include "ui/preview.h"

#include "graphics/metafile.h"
#include "report/band.h"
#include "report/printables.h"
#include "report/printer.h"
#include "report/report.h"
#include "report/rl_dataset.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// One A4 page per record, each with the product sheet's foot box: a one-pixel rectangle.
struct Sheets {
    // Prepare runs here, so the pages exist before any window is opened on the report. The forced
    // new page makes the page count equal to the record count: twelve records give "Page 1 of 12".
    explicit Sheets(int records)
    {
        report = std::make_unique<TRlReport>();
        report->SetShowProgress(false);
        data = std::make_unique<TRlMemoryDataSet>(std::vector<AnsiString>{"Nome"});
        for (int i = 1; i <= records; ++i)
            data->AppendRecord({"Produto " + std::to_string(i)});
        // The band, the text and the box are each constructed with the report as their owner,
        // which is why the raw pointers are not kept or deleted here.
        auto* band = new TRlBand(report.get());
        band->SetParent(report.get());
        band->SetBandType(rbDetail);
        band->SetHeightMM(60);
        band->SetForceNewPage(true);
        auto* text = new TRlDBText(report.get());
        text->SetParent(band);
        text->SetDataSet(data.get());
        text->SetDataField("Nome");
        text->SetBoundsMM(10, 5, 80, 6);
        auto* box = new TRlShape(report.get());
        box->SetParent(band);
        // The box ends at 30 + 20.64 = 50.64 mm, inside the 60 mm band, so its lower side is not
        // cut off. Its left side lies only 0.26 mm from the band's edge.
        box->SetBoundsMM(0.26L, 30, 184.41L, 20.64L);
        report->SetDataSet(data.get());
        report->Prepare();
    }
    std::unique_ptr<TRlReport> report;
    std::unique_ptr<TRlMemoryDataSet> data;
};

// A test calls Open first, as the helpers below dereference the window without a check. Keys and
// wheel events are then sent straight to the widgets, and the results are read from the window and
// its scroll bar.
class PreviewViewer : public ::testing::Test {
protected:
    // The application object comes before the first widget, which Qt requires. Events are
    // processed after Show so that the layout and the scroll ranges are settled, and again after
    // setFocus so that the focus change has been handled before a test sends keys.
    void Open(int pages)
    {
        Application();
        sheets = std::make_unique<Sheets>(pages);
        window = std::make_unique<TRlPreviewWindow>(sheets->report.get());
        window->Show();
        QApplication::processEvents();
        window->PageArea()->setFocus();
        QApplication::processEvents();
    }
    // The window may be null if a test ends before Open has made it. It goes before the sheets,
    // since it was built on their report, and the events still queued are processed while the
    // report exists.
    void TearDown() override
    {
        if (window)
            window->Hide();
        window.reset();
        QApplication::processEvents();
    }
    QScrollBar* Bar() const { return window->PageArea()->verticalScrollBar(); }
    // Gives null when the component found is not a TAction. The tests dereference the result at
    // once, so a name passed here must be that of an action.
    TAction* Action(const char* name) const { return dynamic_cast<TAction*>(window->FindComponent(name)); }
    // A delta of 120 is one notch in Qt, and a negative one rolls down. sendEvent returns only
    // after the event has been handled, so the scroll bar and the page number can be checked on
    // the next line.
    void Wheel(int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QWidget* vp = window->PageArea()->viewport();
        const QPointF at = vp->rect().center();
        QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, mods, Qt::NoScrollPhase,
                      false);
        QApplication::sendEvent(vp, &e);
    }
    // Declared before the window, so that even without TearDown the window would be destroyed
    // first and the report last.
    std::unique_ptr<Sheets> sheets;
    std::unique_ptr<TRlPreviewWindow> window;
};

// Top means a scroll value of 0, Foot the bar's maximum, and Inside anything strictly between the
// two.
struct Where {
    int page;
    enum { Top, Inside, Foot } at;
};

std::string Describe(const Where& w)
{
    return "page " + std::to_string(w.page) + (w.at == Where::Top ? " top" : w.at == Where::Foot ? " foot" : " inside");
}

}  // namespace

// Page Down and Page Up did nothing with the focus on the page area: the scroll area took
// the keys before the window saw them.
TEST_F(PreviewViewer, KeysScrollThePageAndGoOnAtItsEndsWhereverTheFocusIs)
{
    Open(3);
    window->SetZoomPercent(100);
    QApplication::processEvents();
    // With nothing to scroll, 0 would also be the maximum, and Top and Foot could not be told
    // apart in the steps below.
    ASSERT_GT(Bar()->maximum(), 0) << "at 100% the A4 page is taller than the window";
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        Where expected;
    };
    // The steps form one walk, each starting where the one before it ended. For example, Down
    // leaves the top of page 2, the first Up comes back to 0, and only the second Up, with nothing
    // left to scroll, goes to the foot of page 1. A step put in or taken out changes what the
    // later ones expect.
    const std::vector<Step> steps{
        {Qt::Key_PageDown, Qt::NoModifier, {1, Where::Foot}},  // the window shows most of the page
        {Qt::Key_PageDown, Qt::NoModifier, {2, Where::Top}},
        {Qt::Key_Down, Qt::NoModifier, {2, Where::Inside}},
        {Qt::Key_Up, Qt::NoModifier, {2, Where::Top}},
        {Qt::Key_Up, Qt::NoModifier, {1, Where::Foot}},
        {Qt::Key_PageUp, Qt::NoModifier, {1, Where::Top}},
        {Qt::Key_PageUp, Qt::NoModifier, {1, Where::Top}},  // nothing before the first page
        {Qt::Key_End, Qt::NoModifier, {3, Where::Foot}},
        {Qt::Key_PageDown, Qt::NoModifier, {3, Where::Foot}},  // nothing after the last
        {Qt::Key_Home, Qt::NoModifier, {1, Where::Top}},
    };
    // The page area, then the page number box: the keys act the same from either.
    for (QWidget* focus : {static_cast<QWidget*>(window->PageArea()), window->PageNumberBox()->Widget()}) {
        // The walk ends with Home, so the second round also begins at the top of page 1.
        window->GoToPage(1);
        focus->setFocus();
        QApplication::processEvents();
        // keyClick delivers to the widget it is given whether or not that has the focus, so the
        // focus has to be checked on its own.
        ASSERT_TRUE(focus->hasFocus());
        for (const Step& s : steps) {
            QTest::keyClick(focus, Qt::Key(s.key), s.mods);
            const int v = Bar()->value();
            const std::string where = Describe(s.expected) + " after key " + std::to_string(s.key) + " from " +
                                      focus->metaObject()->className();
            EXPECT_EQ(window->PageNo(), s.expected.page) << where;
            if (s.expected.at == Where::Top)
                EXPECT_EQ(v, 0) << where;
            else if (s.expected.at == Where::Foot)
                EXPECT_EQ(v, Bar()->maximum()) << where;
            else
                EXPECT_TRUE(v > 0 && v < Bar()->maximum()) << where << ": " << v;
        }
    }
    // Zoom with Ctrl and plus or minus, and with plus or minus alone.
    window->PageArea()->setFocus();
    // The three keys trace 100 to 125, back to 100, then down to 75, so the plain key is seen to
    // take the same kind of step as the one with Ctrl.
    QTest::keyClick(window->PageArea(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(window->ZoomPercent(), 125);
    QTest::keyClick(window->PageArea(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(window->ZoomPercent(), 100);
    QTest::keyClick(window->PageArea(), Qt::Key_Minus);
    EXPECT_EQ(window->ZoomPercent(), 75);
}

TEST_F(PreviewViewer, TheWheelScrollsTurnsThePageAtItsEndsAndZoomsWithCtrl)
{
    Open(3);
    window->SetZoomPercent(100);
    QApplication::processEvents();
    // All sheets have the same size, so this one maximum also serves for the pages turned to later
    // at the same zoom.
    const int max = Bar()->maximum();
    ASSERT_GT(max, 0);
    Wheel(-120);
    EXPECT_EQ(window->PageNo(), 1);
    EXPECT_GT(Bar()->value(), 0) << "a notch down scrolls within the page";
    // The loop stops on arrival at the foot, since one more notch there would turn the page. The
    // limit of 100 ends the test with a failure if the bar never gets there.
    for (int i = 0; i < 100 && Bar()->value() < max; ++i)
        Wheel(-120);
    EXPECT_EQ(window->PageNo(), 1) << "reaching the foot does not turn the page";
    EXPECT_EQ(Bar()->value(), max);
    // A fine wheel at the foot turns the page once a whole notch has gone by.
    for (int i = 0; i < 3; ++i)
        Wheel(-30);
    // Three turns of -30 add up to -90, still short of the 120 of a notch.
    EXPECT_EQ(window->PageNo(), 1);
    // The fourth brings the sum to -120, and the page turns.
    Wheel(-30);
    EXPECT_EQ(window->PageNo(), 2);
    EXPECT_EQ(Bar()->value(), 0) << "the next page from its top";
    Wheel(120);
    EXPECT_EQ(window->PageNo(), 1);
    EXPECT_EQ(Bar()->value(), max) << "the previous page from its foot";
    window->GoToPage(1);
    Wheel(120);
    EXPECT_EQ(window->PageNo(), 1) << "nothing above the first page";
    window->LastPage();
    // The bar is put at the foot first. From higher up the notch would merely scroll, and the
    // check would prove nothing about the last page.
    Bar()->setValue(max);
    Wheel(-120);
    EXPECT_EQ(window->PageNo(), 3) << "nothing below the last page";

    // At the whole page each notch is a page.
    window->SetZoomMode(TPreviewZoomMode::WholePage);
    // A whole page leaves nothing to scroll, so the view is at its top and its foot at once and
    // the first notch already turns the page.
    window->GoToPage(1);
    QApplication::processEvents();
    Wheel(-120);
    EXPECT_EQ(window->PageNo(), 2);

    // Ctrl and the wheel zoom, up the ladder and down, to its ends.
    window->SetZoomPercent(100);
    Wheel(120, Qt::ControlModifier);
    EXPECT_EQ(window->ZoomPercent(), 125);
    // Two notches in one event count as two steps: 125 to 100 to 75.
    Wheel(-240, Qt::ControlModifier);
    EXPECT_EQ(window->ZoomPercent(), 75);
    // Twenty notches are more than the ladder has steps between 75 and 400, so the surplus ones
    // have to leave the zoom at 400.
    for (int i = 0; i < 20; ++i)
        Wheel(120, Qt::ControlModifier);
    EXPECT_EQ(window->ZoomPercent(), 400);
    EXPECT_EQ(window->PageNo(), 2) << "zooming keeps the page";
}

// Zooming with Ctrl and the wheel keeps the page point under the pointer where it is.
TEST_F(PreviewViewer, CtrlWheelZoomsAboutThePointer)
{
    Open(1);
    // The page must overflow the window both ways here, or the scroll positions set below would be
    // cut back to a smaller range.
    window->SetZoomPercent(150);
    QApplication::processEvents();
    QWidget* vp = window->PageArea()->viewport();
    window->PageArea()->horizontalScrollBar()->setValue(200);
    Bar()->setValue(500);
    // The pointer is off the centre on both axes, so a zoom about the middle of the window would
    // move the point under it and fail the test.
    const QPoint pointer(vp->width() / 3, vp->height() / 4);
    auto pagePoint = [&] {
        // The position is taken as a fraction of the page's width and height, which makes it
        // comparable between 150% and 200%, where the pixel positions differ.
        const QPointF at = window->PageView()->mapFrom(vp, pointer);
        return QPointF(at.x() / window->PageView()->width(), at.y() / window->PageView()->height());
    };
    const QPointF before = pagePoint();
    // Built by hand because Wheel() points at the centre of the viewport.
    QWheelEvent e(pointer, vp->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &e);
    EXPECT_EQ(window->ZoomPercent(), 200);
    const QPointF after = pagePoint();
    // The tolerance leaves room for whole-pixel scroll positions: on a view 1500 pixels wide,
    // 0.002 is 3 pixels.
    EXPECT_NEAR(after.x(), before.x(), 0.002);
    EXPECT_NEAR(after.y(), before.y(), 0.002);
}

TEST_F(PreviewViewer, ATypedPageNumberAndEnterGoThereOrToTheNearestPage)
{
    Open(12);
    TEdit* box = window->PageNumberBox();
    EXPECT_EQ(box->Text(), "1");
    EXPECT_EQ(window->PageCounterText(), "Page 1 of 12");
    struct Case {
        const char* typed;
        int page;
    };
    // Numbers beyond the ends go to the nearest page: 13 to 12, 0 to 1. The cases depend on their
    // order, as "abc" and the empty entry leave the page alone and so expect the 5 reached just
    // before them.
    const std::vector<Case> cases{{"7", 7}, {"12", 12}, {"13", 12}, {"0", 1}, {"999999999", 12},
                                  {"5", 5}, {"abc", 5},  {"", 5}};
    for (const Case& c : cases) {
        box->LineEdit()->setFocus();
        box->LineEdit()->selectAll();
        // The box is emptied by a key, because the last case types nothing and must send Return
        // from an empty box.
        QTest::keyClick(box->LineEdit(), Qt::Key_Backspace);
        QTest::keyClicks(box->LineEdit(), c.typed);
        QTest::keyClick(box->LineEdit(), Qt::Key_Return);
        EXPECT_EQ(window->PageNo(), c.page) << '"' << c.typed << '"';
        EXPECT_EQ(box->Text(), IntToStr(c.page)) << "the box shows the page gone to, after \"" << c.typed << '"';
    }
    // A number typed and left without Enter goes nowhere; the box shows the page again.
    box->LineEdit()->selectAll();
    QTest::keyClicks(box->LineEdit(), "9");
    window->PageArea()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(window->PageNo(), 5);
    EXPECT_EQ(box->Text(), "5");
    // After a page change with the focus in the box, a number typed replaces the one shown.
    box->LineEdit()->setFocus();
    QTest::keyClick(box->LineEdit(), Qt::Key_PageDown);
    QTest::keyClick(box->LineEdit(), Qt::Key_PageDown);
    ASSERT_EQ(window->PageNo(), 7);
    // The box shows 7 at this point. If the 3 were added to it, the number would be 37 or 73 and
    // the page 12, not 3.
    QTest::keyClicks(box->LineEdit(), "3");
    QTest::keyClick(box->LineEdit(), Qt::Key_Return);
    EXPECT_EQ(window->PageNo(), 3);
    // Zooming while a number is typed leaves it there.
    box->LineEdit()->setFocus();
    box->LineEdit()->selectAll();
    QTest::keyClicks(box->LineEdit(), "8");
    // The zoom key is sent to the box itself. The window is still on page 3, so an update of the
    // box during the zoom would show as a 3 in place of the 8, and Return would then stay on page
    // 3.
    QTest::keyClick(box->LineEdit(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(box->Text(), "8");
    QTest::keyClick(box->LineEdit(), Qt::Key_Return);
    EXPECT_EQ(window->PageNo(), 8);
    EXPECT_EQ(box->Widget()->accessibleName(), "Page");
    EXPECT_EQ(window->PageArea()->accessibleName(), "Page 8 of 12");
}

TEST_F(PreviewViewer, ButtonsShowPicturesAndWordsAndAreDisabledWhereTheyCannotAct)
{
    Open(3);
    struct Look {
        const char* action;
        const char* caption;
        bool picture;
    };
    const std::vector<Look> looks{
        {"ActWholePage", "Whole page", true}, {"ActPageWidth", "Page width", true}, {"ActActualSize", "100%", false},
        {"ActZoomIn", "Zoom in", true},       {"ActZoomOut", "Zoom out", true},     {"ActFirst", "First", true},
        {"ActPrior", "Prior", true},          {"ActNext", "Next", true},            {"ActLast", "Last", true},
        {"ActPrint", "Print...", true},       {"ActSave", "Save...", true},         {"ActClose", "Close", true},
    };
    TToolBar* bar = window->ToolBar();
    auto buttonOf = [&](const char* action) -> QToolButton* {
        // Buttons are found by the action they carry, so their order on the bar does not matter to
        // the test.
        for (int i = 0; i < bar->ButtonCount(); ++i)
            if (bar->Buttons(i)->Action() == Action(action))
                return static_cast<QToolButton*>(bar->Buttons(i)->Widget());
        // Null stands for an action without a button. The first loop asserts against it for all
        // twelve actions, which lets the state checks further down dereference the result
        // directly.
        return nullptr;
    };
    for (const Look& l : looks) {
        QToolButton* b = buttonOf(l.action);
        ASSERT_NE(b, nullptr) << l.action;
        EXPECT_EQ(b->text(), l.caption);
        EXPECT_EQ(!b->icon().isNull(), l.picture) << l.action;
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextBesideIcon) << l.action;
        EXPECT_EQ(b->accessibleName(), l.caption);
    }
    // Each step, then which of First, Prior, Next, Last, Zoom in, Zoom out can act.
    struct State {
        const char* what;
        std::function<void()> step;
        std::vector<bool> enabled;
    };
    // State carries over from row to row: the last page stays shown through both zoom steps, and
    // the 10% zoom is still set in the final row, which is why Zoom out is disabled there. Rows
    // cannot be reordered freely.
    const std::vector<State> states{
        {"page 1", [&] { window->GoToPage(1); }, {false, false, true, true, true, true}},
        {"page 2", [&] { window->GoToPage(2); }, {true, true, true, true, true, true}},
        {"last page", [&] { window->LastPage(); }, {true, true, false, false, true, true}},
        {"largest zoom", [&] { window->SetZoomPercent(400); }, {true, true, false, false, false, true}},
        {"smallest zoom", [&] { window->SetZoomPercent(10); }, {true, true, false, false, true, false}},
        {"back to page 1", [&] { window->FirstPage(); }, {false, false, true, true, true, false}},
    };
    // The same order as the six flags of each row, which are matched by index.
    const char* names[] = {"ActFirst", "ActPrior", "ActNext", "ActLast", "ActZoomIn", "ActZoomOut"};
    for (const State& s : states) {
        // No events are processed between the step and the checks, so the action and its button
        // must both be up to date by the time the call returns.
        s.step();
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(Action(names[i])->Enabled(), s.enabled[i]) << s.what << ": " << names[i];
            EXPECT_EQ(buttonOf(names[i])->isEnabled(), s.enabled[i]) << s.what << ": button of " << names[i];
        }
    }
    // A disabled Zoom in key does nothing at the largest zoom.
    window->SetZoomPercent(400);
    QTest::keyClick(window->PageArea(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(window->ZoomPercent(), 400);
}

TEST_F(PreviewViewer, ASinglePageDisablesAllFourPageButtons)
{
    // The one page is the first and the last at once, so neither direction has anywhere to go.
    Open(1);
    for (const char* name : {"ActFirst", "ActPrior", "ActNext", "ActLast"})
        EXPECT_FALSE(Action(name)->Enabled()) << name;
}

// At "Whole page" the foot box of each sheet lost its top and left sides.
TEST_F(PreviewViewer, TheFootBoxKeepsItsFourSidesAtEveryZoomTheWindowShows)
{
    Open(2);
    // The page number counts from 1. The reference is used through the whole test, which never
    // prepares the report again.
    const TMetafile& page = *sheets->report->Printer()->PageMetafile(1);
    QRect box;
    for (const TMetaRecord& r : page.Records())
        if (const auto* rect = std::get_if<TMetaRectangle>(&r))
            box = QRect(rect->Rect.Left, rect->Rect.Top, rect->Rect.Width(), rect->Rect.Height());
    // An empty rectangle means that no rectangle was recorded on the page. The loops below would
    // then compare nothing and the gap counts would stay at 0.
    ASSERT_FALSE(box.isEmpty());
    struct Zoom {
        const char* what;
        std::function<void()> set;
    };
    const std::vector<Zoom> zooms{
        {"10%", [&] { window->SetZoomPercent(10); }},
        {"whole page", [&] { window->SetZoomMode(TPreviewZoomMode::WholePage); }},
        {"100%", [&] { window->SetZoomPercent(100); }},
        {"400%", [&] { window->SetZoomPercent(400); }},
    };
    for (const Zoom& z : zooms) {
        z.set();
        QApplication::processEvents();
        // The scale is read back from the window because "whole page" has no fixed percentage; it
        // follows from the window's size.
        const double s = window->EffectivePercent() / 100.0;
        TRlPageView* view = window->PageView();
        // Every coordinate below is a page unit times this scale, so a view of another width ends
        // the test at once.
        ASSERT_EQ(view->width(), int(page.Width() * s)) << z.what;
        // The box with 4 pixels to spare on each side, cut to the view. Only this part is drawn
        // into an image, which at 400% saves most of the page. The cut can move its left or top
        // edge, so dark() subtracts the part's actual corner.
        const QRect part = QRect(int(box.left() * s) - 4, int(box.top() * s) - 4, int(box.width() * s) + 8,
                                 int(box.height() * s) + 8) & view->rect();
        const QImage shown = view->grab(part).toImage();
        // Takes a point in page units. At 10%, x = 105.5 falls on view pixel 10, and that pixel
        // and its direct neighbours are looked at. A grey below 160 counts as dark, since a side
        // thinned by scaling down need not be full black.
        auto dark = [&](double x, double y) {
            const int px = int(std::floor(x * s)) - part.left(), py = int(std::floor(y * s)) - part.top();
            // Within a pixel of where the side lands.
            for (int d = -1; d <= 1; ++d)
                for (const QPoint q : {QPoint(px + d, py), QPoint(px, py + d)})
                    if (shown.rect().contains(q) && qGray(shown.pixel(q)) < 160)
                        return true;
            return false;
        };
        // Points without a dark pixel, counted for the top, bottom, left and right side in that
        // order.
        int gaps[4] = {0, 0, 0, 0};
        // Ten units are left out at each end to keep the scan away from the corners, where the
        // adjoining sides are dark too.
        for (int x = box.left() + 10; x < box.right() - 10; ++x) {
            // Half a unit more aims at the middle of the one-pixel side. At 400% a side at 14
            // covers view pixels 56 to 59, and 14.5 lands on 58. QRect's right() and bottom() are
            // the last pixel inside the rectangle, so the same half fits all four sides.
            gaps[0] += dark(x + 0.5, box.top() + 0.5) ? 0 : 1;
            gaps[1] += dark(x + 0.5, box.bottom() + 0.5) ? 0 : 1;
        }
        for (int y = box.top() + 10; y < box.bottom() - 10; ++y) {
            gaps[2] += dark(box.left() + 0.5, y + 0.5) ? 0 : 1;
            gaps[3] += dark(box.right() + 0.5, y + 0.5) ? 0 : 1;
        }
        EXPECT_EQ(gaps[0], 0) << "top at " << z.what;
        EXPECT_EQ(gaps[1], 0) << "bottom at " << z.what;
        EXPECT_EQ(gaps[2], 0) << "left at " << z.what;
        EXPECT_EQ(gaps[3], 0) << "right at " << z.what;
        // A box filled with black would pass all four gap counts, so its centre has to be light.
        EXPECT_FALSE(dark(box.center().x(), box.center().y())) << "inside at " << z.what;
    }
}
