/*
 * Decides what a key press runs. The order is the popup menus of the focused control and its
 * parents, then the form's main menu and action lists, then those of the main form; after that
 * RouteKey tries the form's dialog keys and the access keys. The `run` flag turns the same walk
 * into a question without effects, which WouldRouteKey asks.
 */
#include "ui/actions/router.h"

#include "ui/actions/actions.h"
#include "ui/actions/menus.h"
#include "ui/app/application.h"
#include "ui/controls/stdctrls.h"
#include "ui/forms/form.h"

#include <QKeyEvent>
#include <QWidget>

#include <cctype>

namespace {

bool TryMenu(TMenu* menu, TShortCut key, bool run)
{
    if (!menu)
        return false;
    // A disabled item counts as found in the dry run too, because IsShortCut would take the key.
    return run ? menu->IsShortCut(key) : menu->FindShortCut(key) != nullptr;
}

bool TryActionLists(TForm* form, TShortCut key, bool run)
{
    for (int i = 0; i < form->ComponentCount(); ++i) {
        auto* list = dynamic_cast<TActionList*>(form->Components(i));
        if (!list)
            continue;
        TAction* a = list->FindShortCut(key);
        if (!a)
            continue;
        if (!run) {
            // The same condition as in TAction::Execute, so the dry run and the real run agree. An
            // action that fails it leaves the key to the next list.
            if (a->Enabled() && a->OnExecute().Assigned())
                return true;
            continue;
        }
        if (a->HandleShortCut())
            return true;
    }
    return false;
}

bool TryForm(TForm* form, TShortCut key, bool run)
{
    return TryMenu(form->Menu(), key, run) || TryActionLists(form, key, run);
}

// Also hands back the control through `control`; both are null when the widget belongs to no
// control.
TForm* FormOf(QWidget* w, TControl*& control)
{
    control = TControl::FromWidget(w);
    return control ? control->ParentForm() : nullptr;
}

// Alt with a label's access key focuses its control; with a button's, clicks it.
bool AccessKey(TForm* form, const QKeyEvent* e)
{
    // Ctrl with Alt is left out, since AltGr can arrive as that pair and then types a character.
    if (!(e->modifiers() & Qt::AltModifier) || (e->modifiers() & Qt::ControlModifier))
        return false;
    const int k = e->key();
    if (k < Qt::Key_A || k > Qt::Key_Z)
        return false;
    // Qt numbers the letter keys in sequence, so Alt+C is Key_A + 2 and gives 'C'.
    const char letter = char('A' + (k - Qt::Key_A));
    std::function<bool(TControl*)> walk = [&](TControl* parent) {
        for (int i = 0; i < parent->ControlCount(); ++i) {
            TControl* c = parent->Controls(i);
            // Skipping a hidden or disabled control skips everything inside it as well.
            if (!c->Widget() || !c->Widget()->isVisible() || !c->Widget()->isEnabled())
                continue;
            if (auto* l = dynamic_cast<TLabel*>(c); l && l->AccessKey() == letter && l->FocusControl()) {
                l->FocusControl()->SetFocus();
                return true;
            }
            if (auto* b = dynamic_cast<TButton*>(c)) {
                const AnsiString cap = c->Caption();
                const auto at = cap.find('&');
                // "&Save" answers to S. A bar at the very end of the caption, with no letter after
                // it, is ruled out by the size test.
                if (at != AnsiString::npos && at + 1 < cap.size() &&
                    std::toupper(static_cast<unsigned char>(cap[at + 1])) == letter) {
                    b->Click();
                    return true;
                }
            }
            if (walk(c))
                return true;
        }
        return false;
    };
    return walk(form);
}

} // namespace

bool RouteShortCut(TControl* focused, TForm* form, TShortCut key, bool run)
{
    if (!key)
        return false;
    for (TControl* c = focused; c; c = c->Parent())
        if (TryMenu(c->PopupMenu(), key, run))
            return true;
    if (form && TryForm(form, key, run))
        return true;
    TForm* main = Application().MainForm();
    // The main form is tried only when it is not the form already searched.
    return main && main != form && TryForm(main, key, run);
}

bool WouldRouteKey(QWidget* receiver, QKeyEvent* e)
{
    TControl* focused = nullptr;
    TForm* form = FormOf(receiver, focused);
    if (!form)
        return false;
    return RouteShortCut(focused, form, ShortCutOf(*e), false);
}

bool RouteKey(QWidget* receiver, QKeyEvent* e)
{
    TControl* focused = nullptr;
    TForm* form = FormOf(receiver, focused);
    if (!form)
        return false;
    // The form may be freed by what the key runs.
    const std::weak_ptr<const void> alive = form->Liveness();
    if (RouteShortCut(focused, form, ShortCutOf(*e), true))
        return true;
    // A freed form means the key did run something, so it counts as handled, and the form must not
    // be touched below.
    if (alive.expired())
        return true;
    return form->DialogKey(e) || AccessKey(form, e);
}
