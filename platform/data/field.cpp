/*
 * A field stores no value of its own: it reads and writes the owner data set's value at its index.
 * Entered text goes through Normalize, which gives it one stored form or raises. Pictures are two
 * values, the image bytes and a format name, and are set or cleared together through SetPicture.
 * Setters check the editing state and convert or decode before calling the owner, so a failure
 * there leaves the old value in place.
 */
#include "data/field.h"

#include "data/dataset.h"
#include "data/field_rules.h"

#include "base/errors.h"
#include "base/streams.h"
#include "graphics/bitmap.h"
#include "graphics/graphic.h"
#include "graphics/jpeg.h"
#include "graphics/picture.h"
#include "graphics/picture_limits.h"

#include <QFile>
#include <QFileInfo>

#include <charconv>

using namespace fieldrules;

namespace fieldrules {

// Only these four ASCII characters count as blanks, so the bytes of multi-byte UTF-8 characters
// are never cut. A text of blanks alone comes back empty.
std::string TrimBlanks(const std::string& s)
{
    const auto blank = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t b = 0, e = s.size();
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

std::optional<std::int64_t> ParseInteger(const std::string& text)
{
    std::string t = TrimBlanks(text);
    // from_chars accepts a leading minus but not a plus.
    if (!t.empty() && t[0] == '+')
        t.erase(0, 1);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // The whole text must be used up: "12a" stops at the "a" and is refused, as is a number beyond
    // 64 bits.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return v;
}

std::optional<std::string> Normalize(const TFieldDef& def, const std::string& entered)
{
    // Numbers and flags are trimmed whatever the definition says. A string field without Trimmed
    // keeps its blanks, so an entry of two spaces is a value there but null in a trimmed field.
    const bool trim = def.Trimmed || def.Type != TFieldType::ftString;
    const std::string text = trim ? TrimBlanks(entered) : entered;
    if (text.empty())
        return std::nullopt;
    switch (def.Type) {
    case TFieldType::ftString:
        return text;
    case TFieldType::ftInteger:
        // Writing the number out again gives one spelling per value: " +007 " is stored as "7".
        if (auto v = ParseInteger(text))
            return std::to_string(*v);
        throw EConvertError(Msg(Quoted(text) + " não é um número inteiro válido para o campo " +
                                EndingWith(def.Label)));
    case TFieldType::ftDecimal:
        // The separator becomes a point but the written decimals stay: "1234,50" is stored as
        // "1234.50".
        if (auto d = TDecimal::Parse(text))
            return d->ToString();
        throw EConvertError(Msg(Quoted(text) + " não é um número válido para o campo " +
                                EndingWith(def.Label)));
    case TFieldType::ftBoolText:
        // Any letter case is accepted but one spelling is stored, which AsBoolean depends on
        // because it compares exactly.
        if (AnsiSameText(text, "True"))
            return std::string("True");
        if (AnsiSameText(text, "False"))
            return std::string("False");
        throw EConvertError(Msg(Quoted(text) + " não é um valor válido para o campo " +
                                def.Label + " (True ou False)."));
    case TFieldType::ftPicture:
        break;
    }
    throw EConvertError(Msg("O campo " + std::string(def.Label) + " guarda uma imagem, não um texto."));
}

} // namespace fieldrules

namespace {

constexpr const char* kFormatBmp = "BMP";
constexpr const char* kFormatJpeg = "JPEG";

// "BMP" or "JPEG" for a graphic of that class; empty otherwise.
std::string FormatOf(const TGraphic& g)
{
    // The casts also accept classes derived from these two.
    if (dynamic_cast<const TBitmap*>(&g))
        return kFormatBmp;
    if (dynamic_cast<const TJPEGImage*>(&g))
        return kFormatJpeg;
    return {};
}

TMemoryStream StreamOf(const std::string& bytes)
{
    TMemoryStream s;
    s.WriteString(bytes);
    // Writing leaves the position at the end; a reader has to start from the first byte.
    s.SetPosition(0);
    return s;
}

}  // namespace

TField::TField(TDataSet& owner, int index) : owner_(owner), index_(index) {}

const TFieldDef& TField::Def() const { return owner_.def_.Fields[std::size_t(index_)]; }

bool TField::IsNull() const
{
    // For a picture field the value at its index is the format name, so a missing format means no
    // picture and the image bytes need not be fetched.
    if (Def().Type == TFieldType::ftPicture)
        return PictureFormat().empty();
    return !owner_.Value(index_).has_value();
}

std::string TField::AsString() const
{
    const auto& v = owner_.Value(index_);
    return v ? *v : std::string();
}

std::int64_t TField::AsInteger() const
{
    const std::string s = AsString();
    if (s.empty())
        return 0;
    if (auto v = ParseInteger(s))
        return *v;
    // A decimal text is rounded with halves to even, so "2.5" reads as 2 and "3.5" as 4.
    if (auto d = TDecimal::Parse(s))
        return d->Rounded(0).Units();
    throw EConvertError(Msg(Quoted(s) + " não é um número inteiro válido para o campo " + EndingWith(Def().Label)));
}

TDecimal TField::AsDecimal() const
{
    const std::string s = AsString();
    if (s.empty())
        return {};
    if (auto d = TDecimal::Parse(s))
        return *d;
    throw EConvertError(Msg(Quoted(s) + " não é um número válido para o campo " + EndingWith(Def().Label)));
}

bool TField::AsBoolean() const { return AsString() == "True"; }

std::string TField::DisplayText() const
{
    // Null is left out because AsDecimal would turn it into 0 and print "0,00" instead of nothing.
    if (format_ && !IsNull() &&
        (Def().Type == TFieldType::ftDecimal || Def().Type == TFieldType::ftInteger))
        return AsDecimal().Format(format_->Decimals, format_->DecimalSeparator,
                                  format_->ThousandsSeparator);
    return AsString();
}

void TField::SetAsString(const std::string& utf8)
{
    owner_.RequireEditing();
    // Normalize runs before SetValue is entered, so a refused text never reaches the record.
    owner_.SetValue(index_, Normalize(Def(), utf8));
}

void TField::SetAsInteger(std::int64_t v) { SetAsString(std::to_string(v)); }

// Numbers take the same path as typed text. Setting 12.50 on an integer field therefore raises
// EConvertError rather than rounding.
void TField::SetAsDecimal(const TDecimal& v) { SetAsString(v.ToString()); }

void TField::SetAsBoolean(bool v) { SetAsString(v ? "True" : "False"); }

void TField::Clear()
{
    owner_.RequireEditing();
    if (Def().Type == TFieldType::ftPicture)
        owner_.SetPicture(index_, std::nullopt, std::nullopt);
    else
        owner_.SetValue(index_, std::nullopt);
}

void TField::RequirePicture() const
{
    if (Def().Type != TFieldType::ftPicture)
        throw EDatabaseError(Msg("O campo " + std::string(Def().Label) + " não guarda uma imagem."));
}

std::string TField::PictureBytes() const
{
    RequirePicture();
    return owner_.PictureBytes(index_);
}

// Other kinds of field give an empty text here, whereas PictureBytes raises for them.
std::string TField::PictureFormat() const
{
    return Def().Type == TFieldType::ftPicture ? AsString() : std::string();
}

void TField::LoadPictureFromFile(const std::string& fileNameUtf8)
{
    RequirePicture();
    owner_.RequireEditing();
    const QString name = QString::fromUtf8(fileNameUtf8);
    // The extension alone picks the class, in any letter case, and an unknown one is refused
    // before the file is opened.
    const QString ext = QFileInfo(name).suffix().toLower();
    std::unique_ptr<TGraphic> graphic;
    std::string format;
    if (ext == "bmp") {
        graphic = std::make_unique<TBitmap>();
        format = kFormatBmp;
    } else if (ext == "jpg" || ext == "jpeg") {
        graphic = std::make_unique<TJPEGImage>();
        format = kFormatJpeg;
    } else {
        throw EInvalidGraphic("Unknown picture file extension (." + QStringToAnsi(ext) + ")");
    }
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(fileNameUtf8);
    // Refused before the whole file is read.
    if (format == kFormatBmp && file.size() > picture_limits::kMaxBitmapFileBytes)
        throw EInvalidGraphic(picture_limits::BitmapFileTooLargeMessage(0, 0, file.size()));
    const QByteArray data = file.readAll();
    // readAll can return only part of the file when reading fails, so the error is looked at
    // afterwards.
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(fileNameUtf8);
    std::string bytes(data.constData(), std::size_t(data.size()));
    // The graphic class checks the data; a damaged file raises before anything changes.
    TMemoryStream stream = StreamOf(bytes);
    graphic->LoadFromStream(stream);
    // The file's own bytes are stored; the decoded graphic served only as a check, so a JPEG is
    // not compressed again.
    owner_.SetPicture(index_, std::move(bytes), format);
}

void TField::LoadPictureFromBytes(const std::string& bytes)
{
    RequirePicture();
    owner_.RequireEditing();
    TPicture picture;
    TMemoryStream stream = StreamOf(bytes);
    picture.LoadFromStream(stream);
    // Here the content picks the graphic class. A picture that loads but is neither BMP nor JPEG
    // has no format name and is refused.
    const std::string format = picture.Graphic() ? FormatOf(*picture.Graphic()) : std::string();
    if (format.empty())
        throw EInvalidGraphic("Unknown picture format");
    owner_.SetPicture(index_, bytes, format);
}

void TField::AssignPicture(const TPicture& picture)
{
    RequirePicture();
    owner_.RequireEditing();
    const TGraphic* g = picture.Graphic();
    // Assigning an empty picture makes the field null, the same as Clear.
    if (!g || g->Empty()) {
        owner_.SetPicture(index_, std::nullopt, std::nullopt);
        return;
    }
    std::string format = FormatOf(*g);
    TMemoryStream out;
    if (format.empty()) {
        // Another kind of picture (a metafile) is kept as its pixels.
        TBitmap bitmap;
        bitmap.SetImage(g->ToImage());
        bitmap.SaveToStream(out);
        format = kFormatBmp;
    } else {
        g->SaveToStream(out);
    }
    owner_.SetPicture(index_, std::string(out.View()), format);
}

void TField::LoadIntoPicture(TPicture& picture) const
{
    // PictureBytes raises for a field that is not a picture, before the target is touched.
    const std::string bytes = PictureBytes();
    if (bytes.empty()) {
        picture.Assign(nullptr);
        return;
    }
    TMemoryStream stream = StreamOf(bytes);
    picture.LoadFromStream(stream);
}
