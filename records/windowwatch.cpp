/*
 * Runs a callback when a form becomes active. The subwindow's signal and an event filter on the
 * main window and the form's own widget both lead to Fire.
 */
#include "records/windowwatch.h"

#include "ui/app/application.h"
#include "ui/forms/form.h"

#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

// An MDI child becomes active when another child hands over (aboutToActivate) and when
// the program's window is activated again with this child in front.
class TActivationWatch : public QObject {
public:
    TActivationWatch(TForm* form, std::function<void()> activated)
        : QObject(form->Widget()), form_(form), activated_(std::move(activated))
    {
        if (QMdiSubWindow* sub = form->SubWindow())
            QObject::connect(sub, &QMdiSubWindow::aboutToActivate, this, [this] { Fire(); });
        if (TForm* main = Application().MainForm())
            main->Widget()->installEventFilter(this);
        form->Widget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::WindowActivate)
            return false;
        QMdiSubWindow* sub = form_->SubWindow();
        // A form with no subwindow counts as in front. A child must be its area's active
        // subwindow, because the main window's activation reaches the watch of a child behind it
        // too.
        const bool inFront = !sub || (sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub);
        if (inFront)
            Fire();
        // False lets the watched widget still handle the event.
        return false;
    }

private:
    void Fire() { Application().Guard(activated_); }
    TForm* form_;
    std::function<void()> activated_;
};

TActivationWatch* WatchActivation(TForm* form, std::function<void()> activated)
{
    return new TActivationWatch(form, std::move(activated));
}
