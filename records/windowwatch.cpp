#include "records/windowwatch.h"

#include "ui/app/application.h"
#include "ui/forms/form.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QWidget>

class TActivationWatch : public QObject {
public:
    TActivationWatch(QObject* parent, std::function<void()> activated)
        : QObject(parent), activated_(std::move(activated))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::WindowActivate)
            Application().Guard(activated_);
        return false;
    }

private:
    std::function<void()> activated_;
};

TActivationWatch* WatchActivation(TForm* form, std::function<void()> activated)
{
    auto* watch = new TActivationWatch(form->Widget(), std::move(activated));
    form->Widget()->installEventFilter(watch);
    if (QMdiSubWindow* sub = form->SubWindow())
        sub->installEventFilter(watch);
    return watch;
}
