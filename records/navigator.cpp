/*
 * Decides which navigation commands can act on the data set and carries them out. Enabled works
 * from the data set's state and record position, and Run asks it again before acting, so a command
 * from an outdated button does nothing. CanClose turns pending changes into a save, a discard or a
 * refusal to close.
 */
#include "records/navigator.h"

#include "base/messages.h"

// source_ is built from dataSet_, which works because dataSet_ is declared first. Members are
// destroyed in reverse order, so the source also goes before the data set it points to.
TRecordNavigator::TRecordNavigator(std::unique_ptr<TDataSet> dataSet, bool autoEdit)
    : dataSet_(std::move(dataSet)), source_(dataSet_.get())
{
    source_.SetAutoEdit(autoEdit);
}

bool TRecordNavigator::Editing() const
{
    const TDataSetState s = dataSet_->State();
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

bool TRecordNavigator::HasChanges() const
{
    return Editing() && (dataSet_->Modified() || source_.HasPendingEntries());
}

bool TRecordNavigator::Enabled(TNavButton button) const
{
    const TDataSet& ds = *dataSet_;
    if (!ds.Active())
        return false;
    const bool inserting = ds.State() == TDataSetState::dsInsert;
    const bool empty = ds.IsEmpty();
    // While a new record is being entered, every stored one is somewhere else.
    const bool atFirst = !inserting && ds.RecNo() <= 1;
    // With 5 records and RecNo 5, 5 >= 5 disables Next and Last while First and Prior stay
    // enabled.
    const bool atLast = !inserting && ds.RecNo() >= ds.RecordCount();
    switch (button) {
    case TNavButton::First:
    case TNavButton::Prior: return !empty && !atFirst;
    case TNavButton::Next:
    case TNavButton::Last: return !empty && !atLast;
    case TNavButton::New: return !ds.TableDef().SingleRow;
    case TNavButton::Delete: return !empty && !inserting && !ds.TableDef().SingleRow;
    case TNavButton::Edit: return !empty && !Editing();
    case TNavButton::Save:
    case TNavButton::Cancel: return Editing();
    case TNavButton::Reload: return true;
    }
    return false;
}

void TRecordNavigator::RefreshIfChanged() { dataSet_->RefreshIfChanged(); }

void TRecordNavigator::Run(TNavButton button)
{
    if (!Enabled(button))
        return;
    TDataSet& ds = *dataSet_;
    switch (button) {
    case TNavButton::First: ds.First(); break;
    case TNavButton::Prior: ds.Prior(); break;
    case TNavButton::Next: ds.Next(); break;
    case TNavButton::Last: ds.Last(); break;
    case TNavButton::New: ds.Insert(); break;
    case TNavButton::Delete:
        // Another program may have changed or removed it since it was read.
        ds.RefreshIfChanged();
        // The refresh comes before the question, so the text names the record as it is now. If it
        // leaves no records, the command ends here.
        if (ds.IsEmpty())
            return;
        if (DeleteQuestion &&
            MessageDlg(DeleteQuestion(), TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
            return;
        ds.Delete();
        break;
    case TNavButton::Edit:
        ds.RefreshIfChanged();
        // The refresh may have emptied the set, and then there is nothing to edit.
        if (!ds.IsEmpty())
            ds.Edit();
        break;
    case TNavButton::Save: ds.Post(); break;
    case TNavButton::Cancel: ds.Cancel(); break;
    case TNavButton::Reload: ds.Refresh(); break;
    }
}

bool TRecordNavigator::CanClose()
{
    if (!HasChanges())
        return true;
    switch (MessageDlg(Utf8ToAnsi("Gravar as alterações?"), TMsgDlgType::mtConfirmation,
                       mbYes | mbNo | mbCancel)) {
    case mrYes:
        dataSet_->Post();
        return true;
    case mrNo:
        dataSet_->Cancel();
        return true;
    default:
        return false;
    }
}
