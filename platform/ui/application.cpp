/*
 * Wraps QApplication with a title, error display, one application-wide cursor and the message
 * loop. Application() builds the single object on first use, and the constructor creates a
 * QApplication only when the process has none. Guard sends errors to ShowException, which titles
 * its message box with the current title.
 */
#include "application.h"

#include "base/errors.h"
#include "base/messages.h"
#include "messageboxes.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QFontDatabase>

#include <memory>

namespace {
// QApplication refers to argc and argv for as long as it lives, so they cannot be locals.
int g_argc = 1;
char g_arg0[] = "mercalis";
char* g_argv[] = {g_arg0, nullptr};
} // namespace

TApplication::TApplication()
{
    if (!QCoreApplication::instance())
        ownApp_ = new QApplication(g_argc, g_argv);
    InstallQtMessageService();
}

TApplication::~TApplication()
{
    // Null when the QApplication was created elsewhere; that one is left alone.
    delete ownApp_;
}

void TApplication::SetTitle(const AnsiString& title)
{
    title_ = title;
    QCoreApplication::setApplicationName(AnsiToQString(title));
    QGuiApplication::setApplicationDisplayName(AnsiToQString(title));
}

void TApplication::ShowException(const std::exception& e)
{
    const auto* ex = dynamic_cast<const Exception*>(&e);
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

void TApplication::SetCursor(TCursor c)
{
    if (c == cursor_)
        return;
    // Drops the previous override first, so that no more than one of ours is on Qt's cursor stack.
    if (cursor_ != crDefault)
        QApplication::restoreOverrideCursor();
    cursor_ = c;
    if (c == crHourGlass)
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else if (c == crArrow)
        QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::HandleMessage()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

int TApplication::Run()
{
    // Covers a Terminate that came before the loop: quit() has no effect on an exec() that starts
    // later.
    if (terminated_)
        return 0;
    return QApplication::exec();
}

void TApplication::Terminate()
{
    terminated_ = true;
    QCoreApplication::quit();
}

TApplication& Application()
{
    static TApplication app;
    return app;
}
