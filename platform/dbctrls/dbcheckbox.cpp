/*
 * Keeps a check box and one field in step in both directions. A change reported by the link or a
 * new setting runs ShowField, which derives the tick from the field, while a user's click runs
 * Toggled, which writes the field or puts the tick back. The two panel methods instead make and
 * fill copies for a control grid, using this box's settings but none of its link.
 */
#include "dbctrls/dbcheckbox.h"

#include "data/dataset.h"
#include "dbctrls/dbctrlgrid.h"
#include "ui/app/application.h"

#include <QCheckBox>

void TDBCheckBox::DefineProperties(TPublisher<TDBCheckBox>& p)
{
    using C = TDBCheckBox;
    p.Text("DataField", &C::DataField, &C::SetDataField);
    p.Text("ValueChecked", &C::ValueChecked, &C::SetValueChecked);
    p.Text("ValueUnchecked", &C::ValueUnchecked, &C::SetValueUnchecked);
    p.Bool("TabStop", &C::TabStop, &C::SetTabStop).Default(true);
}

TDBCheckBox::TDBCheckBox(TComponent* owner) : TControl(owner), box_(new QCheckBox)
{
    SetWidget(box_);
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
    QObject::connect(box_, &QCheckBox::clicked, box_, [this] { Application().Guard([this] { Toggled(); }); });
}

// Detaches while values_ and dataField_ still exist: they are destroyed before link_, and its
// callback runs ShowField, which reads both.
TDBCheckBox::~TDBCheckBox() { link_.SetDataSource(nullptr); }

void TDBCheckBox::SetDataSource(TDataSource* source)
{
    link_.SetDataSource(source);
    ShowField();
}

void TDBCheckBox::SetDataField(const AnsiString& name)
{
    dataField_ = name;
    ShowField();
}

// Null also for a field name the data set lacks, so FieldByName is asked only for names known to
// exist.
TField* TDBCheckBox::Field() const
{
    TDataSet* ds = link_.DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty() || !ds->HasField(dataField_))
        return nullptr;
    return &ds->FieldByName(AnsiToUtf8(dataField_));
}

bool TDBCheckBox::Checked() const
{
    const TField* f = Field();
    return f && values_.IsChecked(f->AsString());
}

void TDBCheckBox::ShowField()
{
    showing_ = true;
    box_->setChecked(Checked());
    showing_ = false;
}

void TDBCheckBox::Toggled()
{
    if (showing_)
        return;
    TField* f = Field();
    // Without a record, or where the source allows no editing, the box shows the field.
    if (!f || !link_.Edit()) {
        ShowField();
        return;
    }
    try {
        f->SetAsString(values_.ValueFor(box_->isChecked()));
    } catch (...) {
        // Qt has already flipped the tick, so a refused value must be undone here before the error
        // goes on.
        ShowField();
        throw;
    }
}

void TDBCheckBox::CaptionChanged()
{
    const QString text = AnsiToQString(StripAccelerator(Caption()));
    box_->setText(text);
    box_->setAccessibleName(text);
}

QWidget* TDBCheckBox::CreatePanelWidget(QWidget* panel, TDBCtrlGrid* grid, int index)
{
    auto* box = new QCheckBox(panel);
    box->setText(AnsiToQString(StripAccelerator(Caption())));
    box->setFont(Font()->ToQFont());
    // Without focus of its own, the copy leaves the arrow keys and Space to the grid.
    box->setFocusPolicy(Qt::NoFocus);
    box->setGeometry(Left(), Top(), Width(), Height());
    QObject::connect(box, &QCheckBox::clicked, box, [grid, index, this] {
        Application().Guard([&] { grid->TogglePanel(index, *this); });
    });
    return box;
}

void TDBCheckBox::ShowPanelValue(QWidget* widget, const std::string& text, const QString& reference)
{
    auto* box = static_cast<QCheckBox*>(widget);
    box->setChecked(values_.IsChecked(text));
    const QString caption = AnsiToQString(StripAccelerator(Caption()));
    box->setAccessibleName(caption.isEmpty() ? reference : caption);
}
