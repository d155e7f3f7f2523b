/*
 * Shows the picture held in a database field and moves pictures between that field, the clipboard
 * and files. A data change reported by link_ runs ShowField, which decodes the field, keeps the
 * visible part in shown_ and asks for a repaint; Paint then draws from shown_ without touching the
 * field. Keys arrive through the widget and KeyPressed. Changes go straight to the field once
 * EditField has obtained edit state, with no pending entry in between.
 */
#include "dbctrls/dbimage.h"

#include "base/errors.h"
#include "data/dataset.h"
#include "graphics/bitmap.h"
#include "graphics/graphic.h"
#include "graphics/picture.h"
#include "ui/app/application.h"
#include "ui/controls/extctrls.h"
#include "ui/services/desktop.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWidget>

namespace {

constexpr int kFrame = 2;  // the sunken frame's width

class PictureWidget : public QWidget {
public:
    explicit PictureWidget(TDBImage* owner) : owner_(owner)
    {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        owner_->Paint(p);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        bool taken = false;
        Application().Guard([&] { taken = owner_->KeyPressed(e->key(), e->modifiers()); });
        if (!taken)
            QWidget::keyPressEvent(e);
    }

private:
    TDBImage* owner_;
};

}  // namespace

void TDBImage::DefineProperties(TPublisher<TDBImage>& p)
{
    using C = TDBImage;
    p.Text("DataField", &C::DataField, &C::SetDataField);
}

TDBImage::TDBImage(TComponent* owner) : TControl(owner)
{
    SetWidget(new PictureWidget(this));
    SetBounds(0, 0, 105, 105);
    SetColor(clWindow);
    SetTabStop(true);
    link_.OnDataChange = [this] { ShowField(); };
    // Nothing drawn here depends on edit state; CanModify is asked at the moment of a cut or
    // paste.
    link_.OnEditingChange = [] {};
    // The picture goes into the field at once; nothing stays pending.
    link_.OnUpdateData = [] {};
}

// Members die in reverse order, shown_ before link_, so the source is let go here while ShowField
// still has its members.
TDBImage::~TDBImage() { link_.SetDataSource(nullptr); }

void TDBImage::SetDataSource(TDataSource* source) { link_.SetDataSource(source); }

QRect TDBImage::PictureArea() const
{
    return QRect(kFrame, kFrame, std::max(0, Width() - 2 * kFrame), std::max(0, Height() - 2 * kFrame));
}

void TDBImage::ShowField()
{
    // Cleared first, so a missing record, a null field or an unreadable picture ends with the name
    // being drawn.
    shown_ = QImage();
    TField* f = link_.HasRecord() ? link_.Field() : nullptr;
    if (f && !f->IsNull()) {
        TPicture picture;
        try {
            f->LoadIntoPicture(picture);
        } catch (const EInvalidGraphic&) {
            // A stored photo that cannot be read shows as none; its bytes stay in the
            // record, and the window stays usable (moving, editing, replacing the photo).
            picture.Assign(nullptr);
        }
        if (const TGraphic* g = picture.Graphic(); g && !g->Empty()) {
            const QRect area = PictureArea();
            const QImage whole = g->ToImage();
            // A deep copy, so the full decode need not stay: a 4000 by 3000 photo in the default
            // 105 by 105 control keeps 101 by 101 pixels.
            shown_ = whole.copy(0, 0, std::min(whole.width(), area.width()),
                                std::min(whole.height(), area.height()));
        }
    }
    Invalidate();
}

void TDBImage::Paint(QPainter& p)
{
    QRect r(0, 0, Width(), Height());
    // The two one-pixel bevels add up to kFrame; PictureArea must stay in step, as ShowField crops
    // to it.
    r = DrawBevel(p, r, bvLowered, 1);
    r = DrawBevel(p, r, bvLowered, 1);
    p.fillRect(r, ToQColor(Color()));
    p.setClipRect(r);
    if (!shown_.isNull()) {
        p.drawImage(r.topLeft(), shown_);
        return;
    }
    p.setFont(Widget()->font());
    p.setPen(ToQColor(clWindowText));
    p.drawText(r, Qt::AlignCenter, AnsiToQString("(" + Name() + ")"));
}

bool TDBImage::EditField()
{
    return link_.Field() && link_.Edit();
}

void TDBImage::CopyToClipboard()
{
    TField* f = link_.HasRecord() ? link_.Field() : nullptr;
    if (!f || f->IsNull())
        return;
    TPicture picture;
    f->LoadIntoPicture(picture);
    if (const TGraphic* g = picture.Graphic())
        Clipboard().SetImage(g->ToImage());
}

void TDBImage::CutToClipboard()
{
    if (!link_.CanModify())
        return;
    // The copy comes first: if decoding the field raises, Clear is not reached and the field keeps
    // its bytes.
    CopyToClipboard();
    Clear();
}

void TDBImage::PasteFromClipboard()
{
    if (!link_.CanModify())
        return;
    const QImage image = Clipboard().Image();
    if (image.isNull())
        return;
    // Asked after the clipboard check, so a clipboard without a picture does not start editing.
    if (!EditField())
        return;
    TBitmap bitmap;
    bitmap.SetImage(image.convertToFormat(QImage::Format_RGB888));
    TPicture picture;
    picture.SetGraphic(&bitmap);
    link_.Field()->AssignPicture(picture);
}

void TDBImage::LoadFromFile(const FilePath& fileName)
{
    if (!EditField())
        return;
    link_.Field()->LoadPictureFromFile(fileName);
}

void TDBImage::Clear()
{
    if (!EditField())
        return;
    link_.Field()->Clear();
}

bool TDBImage::KeyPressed(int key, Qt::KeyboardModifiers modifiers)
{
    // Compared for equality, so Ctrl+Shift+C is left to QWidget. A recognised key counts as taken
    // even when the operation finds nothing to do.
    const bool ctrl = modifiers == Qt::ControlModifier, shift = modifiers == Qt::ShiftModifier;
    if ((ctrl && key == Qt::Key_C) || (ctrl && key == Qt::Key_Insert)) {
        CopyToClipboard();
        return true;
    }
    if ((ctrl && key == Qt::Key_V) || (shift && key == Qt::Key_Insert)) {
        PasteFromClipboard();
        return true;
    }
    if ((ctrl && key == Qt::Key_X) || (shift && key == Qt::Key_Delete)) {
        CutToClipboard();
        return true;
    }
    return false;
}
