/*
 * Brings the shared application object into a known state for a window test and resets it
 * afterwards. The constructor shows a main form and pumps events until its window is active; the
 * destructor delivers events both before and after it destroys the forms.
 */
#include "ui_testing.h"

#include <QApplication>
#include <QPixmap>

namespace {

void Fill(TImageList* list, int count, int hueStep)
{
    for (int i = 0; i < count; ++i) {
        QPixmap p(16, 16);
        // The last hues are 12 * 27 = 324 and 11 * 31 = 341, both below 360, so no two pictures of
        // a list share a colour.
        p.fill(QColor::fromHsv((i * hueStep) % 360, 200, 220));
        list->Add(p);
    }
}

} // namespace

TTestMainForm::TTestMainForm(TComponent* owner) : TForm(owner)
{
    SetName("Princ");
    SetCaption("Mercalis (teste)");
    SetFormStyle(fsMDIForm);
    SetShowHint(true);
    SetBounds(0, 0, 716, 544);
    StatusBar = new TStatusBar(this);
    StatusBar->SetName("StatusBar");
    StatusBar->SetAutoHint(true);
    static_cast<TStatusPanel*>(StatusBar->Panels()->Add())->SetWidth(440);
    StatusBar->SetParent(this);
    ImageMenuPrinc = new TImageList(this);
    ImageMenuPrinc->SetName("ImageMenuPrinc");
    Fill(ImageMenuPrinc, 13, 27);
    ImageNaveg = new TImageList(this);
    ImageNaveg->SetName("ImageNaveg");
    Fill(ImageNaveg, 12, 31);
}

TUiTestEnvironment::TUiTestEnvironment(bool withMainForm)
    : dialogGuard_(DialogServiceSlot(), &dialogs), webGuard_(WebServiceSlot(), &web),
      clipboardGuard_(ClipboardSlot(), &clipboard)
{
    Application().Initialize();
    Application().SetTitle("Mercalis");
    Application().ResetTerminated();
    Application().SetHint("");
    if (withMainForm) {
        main = new TTestMainForm(Application().Root());
        Application().SetMainForm(main);
        Application().RegisterForm(main);
        main->Show();
        // Focus goes only to widgets of the active window.
        main->Widget()->activateWindow();
        PumpUntil([this] { return main->Widget()->isActiveWindow(); });
    }
}

TUiTestEnvironment::~TUiTestEnvironment()
{
    Application().SetCursor(crDefault);
    DeliverPostedEvents();
    Application().DestroyForms();
    Application().SetMainForm(nullptr);
    Application().SetHint("");
    Application().ResetTerminated();
    DeliverPostedEvents();
}

void DeliverPostedEvents()
{
    // Handling one event can post another, so a single pass may leave some behind; the fixed count
    // keeps the loop finite.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

bool PumpUntil(const std::function<bool()>& done, int rounds)
{
    // The condition is tested before each pass, so one that already holds processes nothing.
    for (int i = 0; i < rounds && !done(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return done();
}
