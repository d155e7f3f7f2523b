#pragma once
// TRecordNavigator: what the record windows' navigation tool bars do with their data set:
// first, previous, next, last, new, delete, edit, save, cancel and reload, each enabled
// only when it can act, and the question before closing with changes not yet saved. It
// owns the window's data set and the data source its controls are bound to. No widgets:
// the windows show its states on their buttons and actions.
#include "base/ansistring.h"
#include "data/dataset.h"
#include "data/datasource.h"

#include <functional>
#include <memory>

enum class TNavButton { First, Prior, Next, Last, New, Delete, Edit, Save, Cancel, Reload };

class TRecordNavigator {
public:
    // `autoEdit`: typing in a bound control starts editing (the company window); off, the
    // edit button does (the product and representatives windows).
    TRecordNavigator(std::unique_ptr<TDataSet> dataSet, bool autoEdit);

    TDataSet& DataSet() { return *dataSet_; }
    TDataSource& Source() { return source_; }
    // The data source outlives the controls bound to it, but its events must not reach
    // a window being taken apart: its destructor calls this first.
    void DetachWindow()
    {
        source_.OnStateChange = {};
        source_.OnDataChange = {};
    }

    bool Editing() const;
    // Editing with changes: typed into a control or written into the record.
    bool HasChanges() const;
    bool Enabled(TNavButton button) const;
    // Does what the button says when it is enabled; nothing otherwise. Delete asks
    // DeleteQuestion (Yes/No) first. A refused save raises and keeps the record in edit
    // with what was typed.
    void Run(TNavButton button);
    // The text asked before deleting the current record ("Apagar o produto X?").
    std::function<AnsiString()> DeleteQuestion;

    // Reads the records again when another window or program saved since they were read
    // (when the window is activated, and before acting on a record).
    void RefreshIfChanged();

    // May the window close? Without changes, yes. With changes it asks "Gravar as
    // alterações?" (Sim, Não, Cancelar): Sim saves (a refusal raises, the window stays),
    // Não drops the changes, Cancelar keeps the window open.
    bool CanClose();

private:
    std::unique_ptr<TDataSet> dataSet_;
    TDataSource source_;
};
