#pragma once
// The shortcut router. A key press in a window of ours is offered, first taker wins, to:
//   1. the popup menus of the focused control and of its parents, innermost first;
//   2. the focused control's form: its main menu, then the action lists it owns;
//   3. the main form: its main menu, then its action lists;
// then to the form's own keys (Enter, Esc, Tab, access keys). A menu takes a key that one
// of its items has (hidden ones too) and clicks the item when it and its parents are
// enabled; an action list's first action with the key takes it only when enabled and
// handled. Qt's shortcut machinery plays no part.
#include "ui/actions/shortcut.h"

class QKeyEvent;
class QWidget;
class TControl;
class TForm;

// Routes a key press that `receiver` got; true when something took it.
bool RouteKey(QWidget* receiver, QKeyEvent* event);
// Whether RouteKey would take the key as a shortcut (Qt asks before its own shortcuts).
bool WouldRouteKey(QWidget* receiver, QKeyEvent* event);
// Steps 1 to 3 for a shortcut; `run` false only asks.
bool RouteShortCut(TControl* focused, TForm* form, TShortCut key, bool run = true);
