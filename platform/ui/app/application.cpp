/*
 * Wraps QApplication with the main form, the list of known forms, error display, the cursor and
 * the hint line. The constructor installs an event filter that offers each key press to the
 * shortcut router and each tooltip request to the hint code, and it hooks the idle work to the
 * moment the event loop is about to wait. Forms are held as raw pointers paired with liveness
 * tokens, and a pointer is used only while its token has not expired. Hints travel from Idle
 * through SetHint to the change event and then to the main form's status bar.
 */
#include "ui/app/application.h"

#include "base/errors.h"
#include "base/messages.h"
#include "graphics/font.h"
#include "ui/actions/hints.h"
#include "ui/actions/router.h"
#include "ui/controls/comctrls.h"
#include "ui/controls/imagelist.h"
#include "ui/forms/form.h"
#include "ui/services/messageboxes.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {
// QApplication keeps referring to argc and argv for its whole life, so they have static storage.
int g_argc = 1;
char g_arg0[] = "mercalis";
char* g_argv[] = {g_arg0, nullptr};
} // namespace

// Keys and tooltips of every window of the application pass through here first.
class TEventRouter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress: {
            auto* w = qobject_cast<QWidget*>(watched);
            if (!w)
                return false;
            auto* k = static_cast<QKeyEvent*>(e);
            // A key press climbs from the focused widget to its parents: route it once.
            if (k == last_ && lastReceiver_ && lastType_ == e->type() && w->isAncestorOf(lastReceiver_))
                return false;
            // Noted even when nothing takes the key, since that is when it climbs to the parents.
            // The type is kept as well, because a later event may reuse the same address.
            last_ = k;
            // The QPointer turns null if a handler destroys the widget, so a stale receiver is not
            // compared.
            lastReceiver_ = w;
            lastType_ = e->type();
            bool taken = false;
            // This only asks. Accepting the override makes Qt deliver the key as an ordinary
            // KeyPress, and that event then runs the command.
            if (e->type() == QEvent::ShortcutOverride) {
                taken = WouldRouteKey(w, k);
                if (taken)
                    e->accept();
                return taken;
            }
            Application().Guard([&] { taken = RouteKey(w, k); });
            if (taken)
                e->accept();
            return taken;
        }
        case QEvent::ToolTip:
            return HandleToolTipEvent(watched, static_cast<QHelpEvent*>(e));
        default:
            return false;
        }
    }

private:
    const QKeyEvent* last_ = nullptr;
    QPointer<QWidget> lastReceiver_;
    QEvent::Type lastType_ = QEvent::None;
};

TApplication::TApplication() : root_(new TComponent(nullptr))
{
    // An application object that already exists is used and stays its creator's; ownApp_ remains
    // null and the destructor's delete does nothing.
    if (!QCoreApplication::instance())
        ownApp_ = new QApplication(g_argc, g_argv);
    InstallQtMessageService();
    InstallFontSubstitutions();
    router_ = new TEventRouter;
    qApp->installEventFilter(router_);
    // The router is the connection's context object, so deleting it also ends the Idle calls.
    if (auto* d = QAbstractEventDispatcher::instance())
        QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, router_, [this] { Idle(); });
    // The lambda captures this, which is why the destructor clears the finder.
    SetGlobalComponentFinder([this](std::string_view name) { return FindForm(name); });
}

TApplication::~TApplication()
{
    // Without Qt the widgets cannot be freed any more; the process is ending anyway.
    if (QCoreApplication::instance()) {
        // The forms go while the root and the event filter still exist; the QApplication goes
        // last, because widgets and filter depend on it.
        DestroyForms();
        delete root_;
        qApp->removeEventFilter(router_);
        delete router_;
    }
    SetGlobalComponentFinder(nullptr);
    delete ownApp_;
}

void TApplication::Initialize()
{
    // Menus, message boxes and dialogs in the windows' own font: MS Sans Serif 8 pt.
    QApplication::setFont(TFont().ToQFont());
}

void TApplication::SetTitle(const AnsiString& title)
{
    title_ = title;
    QCoreApplication::setApplicationName(AnsiToQString(title));
    QGuiApplication::setApplicationDisplayName(AnsiToQString(title));
}

TForm* TApplication::MainForm() const
{
    // A main form that was freed reads as null here without having to report its end.
    return mainAlive_.expired() ? nullptr : mainForm_;
}

void TApplication::SetMainForm(TForm* form)
{
    mainForm_ = form;
    mainAlive_ = form ? form->Liveness() : std::weak_ptr<const void>();
}

void TApplication::RegisterForm(TComponent* form)
{
    // Windows opened and closed all day must not leave their entries behind.
    std::erase_if(forms_, [](const auto& f) { return f.second.expired(); });
    forms_.emplace_back(form, form->Liveness());
    // MainForm is also null after the main form was freed, so the next TForm registered then takes
    // its place.
    if (auto* f = dynamic_cast<TForm*>(form); f && !MainForm())
        SetMainForm(f);
}

TComponent* TApplication::FindForm(std::string_view name) const
{
    // Searches from the newest entry back, so of two living forms with the same name the later one
    // is found. Case is ignored.
    for (auto it = forms_.rbegin(); it != forms_.rend(); ++it)
        if (!it->second.expired() && AnsiSameText(it->first->Name(), name))
            return it->first;
    return nullptr;
}

void TApplication::DestroyForms()
{
    root_->DestroyComponents();
    forms_.clear();
}

void TApplication::ShowException(const std::exception& e)
{
    const auto* ex = dynamic_cast<const Exception*>(&e);
    // The library's own errors carry their text ready for display; what() of other exceptions is
    // read as UTF-8 and converted.
    const AnsiString text = ex ? ex->Message() : Utf8ToAnsi(e.what());
    MessageDlg(text, TMsgDlgType::mtError, mbOK, title_);
}

void TApplication::Guard(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TApplication::SetCursor(int c)
{
    if (c == cursor_)
        return;
    // Qt stacks override cursors. Removing the old one before setting the next keeps at most one
    // of ours on the stack, so going back to crDefault needs a single restore.
    if (cursor_ != crDefault)
        QApplication::restoreOverrideCursor();
    cursor_ = c;
    if (c != crDefault)
        QApplication::setOverrideCursor(QCursor(CursorShape(c)));
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::ProcessSystemEvents()
{
    // A counter rather than a flag, because an event handled here may call this again. The local
    // struct lowers it even when an exception leaves the function.
    ++holdingInput_;
    struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{holdingInput_};
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TApplication::HandleMessage()
{
    // Posted events run first because one of them may call Terminate; the check below then avoids
    // waiting for an event that might not come.
    QCoreApplication::sendPostedEvents();
    if (terminated_)
        return;
    if (auto* d = QAbstractEventDispatcher::instance())
        d->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    else
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

void TApplication::Idle()
{
    // While a menu is open the menu's highlighted item owns the hint.
    if (QApplication::activePopupWidget())
        return;
    SetHint(LongHintAt(QApplication::widgetAt(QCursor::pos())));
}

int TApplication::Run()
{
    // Terminate may have been called before the loop started, and an exit requested that early
    // would not stop exec().
    if (terminated_)
        return 0;
    if (TForm* main = MainForm())
        main->Show();
    QApplication::exec();
    return 0;
}

void TApplication::Terminate()
{
    terminated_ = true;
    // Not quit(): Qt would first ask every window to close, and ours ignore Qt's close
    // events (they close through their own rules), so the loop would go on.
    QCoreApplication::exit(0);
    // Wakes a loop blocked in HandleMessage, so that its caller can check Terminated().
    if (auto* d = QAbstractEventDispatcher::instance())
        d->wakeUp();
}

void TApplication::SetHint(const AnsiString& hint)
{
    if (hint == hint_)
        return;
    // Stored before the event fires, so a handler that reads Hint() gets the new text.
    hint_ = hint;
    onHint_(nullptr);
    // Shows hint_ rather than the argument: if the OnHint handler set another hint, that newer one
    // stays on the bar.
    if (TStatusBar* bar = MainStatusBar())
        bar->ShowHintText(hint_);
}

TStatusBar* TApplication::MainStatusBar() const
{
    // Looked up on every call, so no pointer to the bar can outlive it.
    TForm* main = MainForm();
    if (!main)
        return nullptr;
    for (int i = 0; i < main->ComponentCount(); ++i)
        if (auto* bar = dynamic_cast<TStatusBar*>(main->Components(i)); bar && bar->AutoHint())
            return bar;
    return nullptr;
}

void TApplication::SetStatusText(const AnsiString& text)
{
    // Leaves hint_ alone, so this text stays until the hint next changes or the line is written
    // again.
    if (TStatusBar* bar = MainStatusBar())
        bar->ShowHintText(text);
}

AnsiString TApplication::StatusText() const
{
    TStatusBar* bar = MainStatusBar();
    if (!bar)
        return {};
    // Makes the same choice as TStatusBar::ShowHintText, so the text is read from where it was
    // written.
    return bar->SimplePanel() || bar->PanelCount() == 0 ? bar->SimpleText() : bar->Panel(0)->Text();
}

TImageList* TApplication::MainImageList(std::string_view name) const
{
    TForm* main = MainForm();
    // A component of that name but of another type also gives null.
    return main ? dynamic_cast<TImageList*>(main->FindComponent(name)) : nullptr;
}

TApplication& Application()
{
    // Nothing run by the constructor may call Application(): the static would still be under
    // construction.
    static TApplication app;
    return app;
}
