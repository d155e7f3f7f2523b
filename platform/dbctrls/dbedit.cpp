#include "dbctrls/dbedit.h"

#include "data/dataset.h"
#include "ui/app/application.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

// Focus leaving writes the entry; Esc takes it back.
class TDBEditFilter : public QObject {
public:
    explicit TDBEditFilter(TDBEdit* edit) : QObject(edit->LineEdit()), edit_(edit) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::FocusOut) {
            Application().Guard([this] { edit_->DataLink().UpdateRecord(); });
        } else if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Escape && k->modifiers() == Qt::NoModifier && edit_->DataLink().IsModified()) {
                edit_->DataLink().Reset();
                return true;
            }
        }
        return false;
    }

private:
    TDBEdit* edit_;
};

void TDBEdit::DefineProperties(TPublisher<TDBEdit>& p)
{
    using C = TDBEdit;
    p.Text("DataField", &C::DataField, &C::SetDataField);
}

TDBEdit::TDBEdit(TComponent* owner) : TEdit(owner)
{
    link_.OnDataChange = [this] { ShowField(); };
    link_.OnEditingChange = [this] { FollowEditing(); };
    link_.OnUpdateData = [this] {
        if (TField* f = link_.Field())
            f->SetAsQString(LineEdit()->text());
    };
    filter_ = new TDBEditFilter(this);
    LineEdit()->installEventFilter(filter_);
    QObject::connect(LineEdit(), &QLineEdit::textEdited, LineEdit(),
                     [this] { Application().Guard([this] { Edited(); }); });
    FollowEditing();
}

TDBEdit::~TDBEdit()
{
    // The focus leaves the box as its widget goes, after this part of it is gone: the
    // filter must not reach it then, and nothing of a window being freed is written.
    LineEdit()->removeEventFilter(filter_);
    delete filter_;
    filter_ = nullptr;
    link_.SetDataSource(nullptr);
}

void TDBEdit::SetDataSource(TDataSource* source)
{
    link_.SetDataSource(source);
    FollowEditing();
}

void TDBEdit::ShowField()
{
    showing_ = true;
    TField* f = link_.HasRecord() ? link_.Field() : nullptr;
    // Straight from UTF-8: a name outside Windows-1252 must not lose letters here.
    LineEdit()->setText(f ? f->AsQString() : QString());
    LineEdit()->setCursorPosition(0);
    showing_ = false;
}

void TDBEdit::FollowEditing()
{
    const bool editable = link_.CanModify();
    if (ReadOnly() == !editable)
        return;
    SetReadOnly(!editable);
}

void TDBEdit::Edited()
{
    if (showing_)
        return;
    if (!link_.Edit()) {
        ShowField();
        return;
    }
    link_.Modified();
}
