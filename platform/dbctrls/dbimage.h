#pragma once
// TDBImage: the picture of one field of its data source's current record, drawn at its
// own size from the top-left corner inside the frame and cropped at the edges; while
// there is none it shows its name in parentheses, centred. With the focus it takes the
// clipboard keys: Ctrl+C or Ctrl+Insert copies the picture; Ctrl+V or Shift+Insert pastes
// a bitmap and Ctrl+X or Shift+Delete cuts, these two only while the record can be edited.
//
// Only the part that shows is kept decoded, so a camera's photo costs the control the
// size of its window; the whole picture is decoded again only to copy it.
#include "dbctrls/fieldlink.h"
#include "ui/controls/control.h"

#include <QImage>

class TDBImage : public TControl {
public:
    explicit TDBImage(TComponent* owner);
    ~TDBImage() override;
    AnsiString ClassName() const override { return "TDBImage"; }
    const TPropertyList& Published() const override { return PublishedTable<TDBImage>(TControl::Published()); }
    static void DefineProperties(TPublisher<TDBImage>& p);

    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source);
    AnsiString DataField() const { return Utf8ToAnsi(link_.FieldName()); }
    void SetDataField(const AnsiString& name) { link_.SetFieldName(AnsiToUtf8(name)); }
    TField* Field() const { return link_.Field(); }
    bool CanFocus() const override { return true; }

    // Whether a picture is shown, and the part of it that shows (for tests and painting).
    bool HasPicture() const { return !shown_.isNull(); }
    const QImage& ShownImage() const { return shown_; }
    // The inside of the frame, where the picture is drawn.
    QRect PictureArea() const;

    // The clipboard operations, also behind the keys. Paste and cut need a record that
    // can be edited (the data set is put in edit state when the source allows it); they
    // do nothing otherwise. Paste takes a picture from the clipboard, nothing else.
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();
    // Loads the file (a UTF-8 name), the picture class chosen by its extension; an unknown
    // one or damaged data raises and keeps the picture. Needs edit state like paste.
    void LoadFromFile(const FilePath& fileName);
    void Clear();

    // From the widget.
    void Paint(class QPainter& painter);
    bool KeyPressed(int key, Qt::KeyboardModifiers modifiers);

private:
    void ShowField();
    bool EditField();
    TFieldDataLink link_;
    QImage shown_;
};
