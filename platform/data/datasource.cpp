/*
 * Links and sources point at each other without owning each other: whichever goes first clears the
 * other's pointer, so they may be destroyed in either order. Events run from Notify to the
 * attached links and then to the source's own handlers. Edit requests run the other way, from a
 * link through its source to the data set.
 */
#include "data/datasource.h"

#include "data/dataset.h"

#include <algorithm>

// --- TDataLink ---

TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* source)
{
    if (source_ == source)
        return;
    if (source_) {
        auto& links = source_->links_;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    source_ = source;
    if (source_)
        source_->links_.push_back(this);
    // During destruction this reaches the empty base version, because the derived part of the link
    // is already gone.
    ActiveChanged();
}

TDataSet* TDataLink::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

bool TDataLink::Active() const
{
    TDataSet* ds = DataSet();
    return ds && ds->Active();
}

bool TDataLink::Editing() const
{
    TDataSet* ds = DataSet();
    return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
}

bool TDataLink::Edit()
{
    if (source_ && !Editing())
        source_->Edit();
    return Editing();
}

// --- TDataSource ---

TDataSource::TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }

TDataSource::~TDataSource()
{
    // Detaching first lets the links hear of the closing while they can still reach the source;
    // the loop then clears their pointers without notifying again.
    SetDataSet(nullptr);
    for (TDataLink* link : links_)
        link->source_ = nullptr;
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet_ == dataSet)
        return;
    if (dataSet_)
        dataSet_->RemoveSource(this);
    dataSet_ = dataSet;
    if (dataSet_)
        dataSet_->AddSource(this);
    Notify(TEventKind::Active, nullptr);
}

TDataSetState TDataSource::State() const
{
    return dataSet_ ? dataSet_->State() : TDataSetState::dsInactive;
}

void TDataSource::Edit()
{
    // Only browse state leads to an edit: a closed set stays closed, and one already in edit or
    // insert mode is left as it is.
    if (autoEdit_ && dataSet_ && dataSet_->State() == TDataSetState::dsBrowse)
        dataSet_->Edit();
}

bool TDataSource::HasPendingEntries() const
{
    return std::any_of(links_.begin(), links_.end(), [](const TDataLink* l) { return l->HasPendingEntry(); });
}

void TDataSource::Notify(TEventKind kind, TField* field)
{
    // A handler may detach a link; only those still attached hear the rest.
    const std::vector<TDataLink*> copy = links_;
    for (TDataLink* link : copy) {
        // Only the pointer is compared, so a link destroyed by an earlier handler is skipped
        // without being touched. Links attached during the loop are not in the copy and miss this
        // event.
        if (std::find(links_.begin(), links_.end(), link) == links_.end())
            continue;
        switch (kind) {
        case TEventKind::Active: link->ActiveChanged(); break;
        case TEventKind::DataSet: link->DataSetChanged(); break;
        case TEventKind::Scrolled: link->DataSetScrolled(); break;
        case TEventKind::Record: link->RecordChanged(field); break;
        case TEventKind::Editing: link->EditingChanged(); break;
        case TEventKind::UpdateData: link->UpdateData(); break;
        }
    }
    switch (kind) {
    case TEventKind::Active:
    case TEventKind::Editing: OnStateChange(this); break;
    case TEventKind::DataSet:
    case TEventKind::Scrolled: OnDataChange(this, nullptr); break;
    case TEventKind::Record: OnDataChange(this, field); break;
    case TEventKind::UpdateData: OnUpdateData(this); break;
    }
}
