/*
 * Keeps a label's caption equal to one field's text, and supplies the plain labels a control grid
 * puts on its panels. The link calls ShowField on data changes, and the setters call it too, so
 * the caption follows a new source or field name at once.
 */
#include "dbctrls/dbtext.h"

#include "data/dataset.h"

#include <QLabel>

void TDBText::DefineProperties(TPublisher<TDBText>& p)
{
    using C = TDBText;
    p.Text("DataField", &C::DataField, &C::SetDataField);
    p.Bool("AutoSize", &C::AutoSize, &C::SetAutoSize);
}

TDBText::TDBText(TComponent* owner) : TLabel(owner)
{
    SetAutoSize(false);
    SetBounds(0, 0, 65, 17);
}

// Detached while dataField_ still exists: it is destroyed before link_, whose callback reads it.
TDBText::~TDBText() { link_.SetDataSource(nullptr); }

void TDBText::SetDataSource(TDataSource* source)
{
    link_.SetDataSource(source);
    ShowField();
}

void TDBText::SetDataField(const AnsiString& name)
{
    dataField_ = name;
    ShowField();
}

// The label's caption takes "&" as an access key; a field's text shows as it is.
static AnsiString Literal(const AnsiString& text)
{
    // Doubles each ampersand: "A&B" becomes "A&&B", which the label shows as "A&B".
    AnsiString out;
    for (char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

void TDBText::ShowField()
{
    TDataSet* ds = link_.DataSet();
    AnsiString text;
    if (ds && ds->Active() && !ds->IsEmpty() && ds->HasField(dataField_))
        text = ds->FieldByName(AnsiToUtf8(dataField_)).AsAnsiString();
    SetCaption(Literal(text));
}

QWidget* TDBText::CreatePanelWidget(QWidget* panel, TDBCtrlGrid*, int)
{
    auto* label = new QLabel(panel);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Font()->ToQFont());
    label->setAlignment(Alignment() == taRightJustify ? Qt::AlignRight | Qt::AlignTop
                        : Alignment() == taCenter     ? Qt::AlignHCenter | Qt::AlignTop
                                                      : Qt::AlignLeft | Qt::AlignTop);
    // The panel's background (the current panel's mark) shows through.
    label->setAutoFillBackground(false);
    // Clicks fall through to the panel underneath.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setGeometry(Left(), Top(), Width(), Height());
    return label;
}

void TDBText::ShowPanelValue(QWidget* widget, const std::string& text, const QString&)
{
    auto* label = static_cast<QLabel*>(widget);
    const QString shown = QString::fromUtf8(text);
    // No doubling as in Literal: a QLabel without a buddy shows ampersands as they are.
    label->setText(shown);
    label->setAccessibleName(shown);
}
