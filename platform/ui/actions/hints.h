#pragma once
// Hints: "short|long". The short part is the tooltip, shown only where the control's
// tooltips are on; the long part becomes the application's hint (and so the main status
// line) while the mouse is over the control or a menu item is highlighted.
#include "base/ansistring.h"

class QHelpEvent;
class QObject;
class QWidget;
class TControl;

// The part before the bar (the whole hint when it has none).
AnsiString GetShortHint(const AnsiString& hint);
// The part after the bar (the whole hint when it has none).
AnsiString GetLongHint(const AnsiString& hint);

// The control's hint, else its nearest parent's that has one.
AnsiString HintOf(const TControl* control);
// The long hint under a screen point: of the control there, disabled ones included;
// empty over no control of ours.
AnsiString LongHintAt(const QWidget* widgetAtPoint);

// The tooltip a control shows: the short part of its hint (or its nearest parent's) where
// its tooltips are on; empty elsewhere.
AnsiString ToolTipOf(const TControl* control);
// Our tooltip for a tooltip request on `watched`: the short hint where the control's
// tooltips are on, nothing elsewhere. Always handles the event (Qt's own tooltips stay off).
bool HandleToolTipEvent(QObject* watched, QHelpEvent* event);
