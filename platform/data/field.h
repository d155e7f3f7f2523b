#pragma once
// A field of a data set's current record (or of the record being edited): its value
// read and set as text, number, flag or picture, checked against the field's kind.
#include "base/ansistring.h"
#include "data/decimal.h"
#include "data/tabledef.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

class TDataSet;
class TPicture;

// One field of the current record (or of the record being edited).
class TField {
public:
    TField(TDataSet& owner, int index);

    const TFieldDef& Def() const;
    std::string FieldName() const { return Def().Name; }
    QString DisplayLabel() const { return QString::fromUtf8(Def().Label); }
    TFieldType DataType() const { return Def().Type; }
    TDataSet& DataSet() const { return owner_; }

    bool IsNull() const;
    // The stored text: UTF-8 for texts, "0.10" for decimals, "12" for integers, "True"
    // or "False" for the print flag, the format ("BMP"/"JPEG") for a picture; "" when null.
    std::string AsString() const;
    QString AsQString() const { return QString::fromUtf8(AsString()); }
    // Windows-1252; a character outside it becomes '?'.
    AnsiString AsAnsiString() const { return Utf8ToAnsi(DisplayText()); }
    // Numbers: 0 when null. A text that is not a number raises EConvertError.
    std::int64_t AsInteger() const;
    TDecimal AsDecimal() const;
    long double AsFloat() const { return AsDecimal().ToLongDouble(); }
    bool AsBoolean() const;  // "True" is true

    // With a display format (decimals and separators) for decimals, the formatted value;
    // otherwise AsString. What reports print.
    std::string DisplayText() const;
    struct TDisplayFormat {
        int Decimals = 2;
        char DecimalSeparator = ',';
        char ThousandsSeparator = '.';
    };
    void SetDisplayFormat(std::optional<TDisplayFormat> format) { format_ = format; }

    // Setting needs the edit or insert state. The text is checked for the field's kind:
    // EConvertError for a bad number or flag, and the value stays as it was. An empty
    // text makes the field null.
    void SetAsString(const std::string& utf8);
    void SetAsQString(const QString& text) { SetAsString(text.toUtf8().toStdString()); }
    void SetAsInteger(std::int64_t v);
    void SetAsDecimal(const TDecimal& v);
    void SetAsBoolean(bool v);
    void Clear();

    // Picture fields.
    std::string PictureBytes() const;   // the image file's bytes, "" when none
    std::string PictureFormat() const;  // "BMP", "JPEG" or ""
    // Chooses the picture class by the file name's extension (.bmp, .jpg, .jpeg) and
    // checks the file with it: EInvalidGraphic for an unknown extension or damaged data,
    // EFOpenError for an unreadable file. Nothing changes on failure.
    void LoadPictureFromFile(const std::string& fileNameUtf8);
    // Image-file bytes, recognised by their content (BMP or JPEG).
    void LoadPictureFromBytes(const std::string& bytes);
    // The picture's graphic, written in its own format (a bitmap as BMP, JPEG as JPEG).
    void AssignPicture(const TPicture& picture);
    // The stored photo decoded into `picture` (cleared when none).
    void LoadIntoPicture(TPicture& picture) const;

private:
    void RequirePicture() const;
    TDataSet& owner_;
    int index_;
    std::optional<TDisplayFormat> format_;
};
