/*
 * Splits hints at the first bar and finds the one that applies to a control by climbing its
 * parents. Both the tooltip and the long hint go through HintOf, so a control without a hint shows
 * its parent's.
 */
#include "ui/actions/hints.h"

#include "ui/controls/control.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

AnsiString GetShortHint(const AnsiString& hint)
{
    // "Save|Saves the file" gives "Save" here and "Saves the file" in GetLongHint.
    const auto bar = hint.find('|');
    return bar == AnsiString::npos ? hint : hint.substr(0, bar);
}

AnsiString GetLongHint(const AnsiString& hint)
{
    const auto bar = hint.find('|');
    return bar == AnsiString::npos ? hint : hint.substr(bar + 1);
}

AnsiString HintOf(const TControl* c)
{
    for (; c; c = c->Parent())
        if (!c->Hint().empty())
            return c->Hint();
    return {};
}

AnsiString LongHintAt(const QWidget* w)
{
    return GetLongHint(HintOf(TControl::FromWidget(w)));
}

AnsiString ToolTipOf(const TControl* c)
{
    return c && c->EffectiveShowHint() ? GetShortHint(HintOf(c)) : AnsiString();
}

bool HandleToolTipEvent(QObject* watched, QHelpEvent* e)
{
    auto* w = qobject_cast<QWidget*>(watched);
    const AnsiString tip = ToolTipOf(TControl::FromWidget(w));
    // An empty tip hides a tooltip still showing from another control.
    if (tip.empty())
        QToolTip::hideText();
    else
        QToolTip::showText(e->globalPos(), AnsiToQString(tip), w);
    return true;
}
