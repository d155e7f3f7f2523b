/*
 * Keeps equally sized pixmaps that callers address by index. Pictures arrive as ready pixmaps or
 * through Qt's image reader, and either way must have exactly the list's width and height. Loaded
 * rebuilds the list from the file names, so an index is then the position in Files.
 */
#include "ui/controls/imagelist.h"

#include <QImageReader>

void TImageList::DefineProperties(TPublisher<TImageList>& p)
{
    using C = TImageList;
    p.Int("Width", &C::Width, &C::SetWidth).Default(16);
    p.Int("Height", &C::Height, &C::SetHeight).Default(16);
    // Hands out the component's own list, not a copy; the cast only undoes the const of the
    // parameter.
    p.Strings("Files", [](const C& c) { return const_cast<TStringList*>(c.Files()); });
}

TImageList::TImageList(TComponent* owner) : TComponent(owner) {}

QPixmap TImageList::Pixmap(int index) const
{
    if (index < 0 || index >= Count())
        return {};
    return images_[size_t(index)];
}

QIcon TImageList::Icon(int index) const
{
    const QPixmap p = Pixmap(index);
    if (p.isNull())
        return {};
    QIcon icon(p);
    return icon;
}

int TImageList::Add(const QPixmap& pixmap)
{
    // Checked before the push, so a rejected picture leaves the existing indexes unchanged.
    if (pixmap.width() != width_ || pixmap.height() != height_)
        throw EInvalidImage("Invalid image size");
    images_.push_back(pixmap);
    return Count() - 1;
}

int TImageList::AddFile(const AnsiString& fileName)
{
    QImageReader reader(AnsiToQString(fileName));
    const QImage image = reader.read();
    if (image.isNull())
        throw EInvalidImage("Cannot load the picture " + fileName + ": " + QStringToAnsi(reader.errorString()));
    if (image.width() != width_ || image.height() != height_)
        throw EInvalidImage("The picture " + fileName + " is not " + std::to_string(width_) + " x " +
                            std::to_string(height_) + " pixels");
    images_.push_back(QPixmap::fromImage(image));
    return Count() - 1;
}

void TImageList::Loaded()
{
    TComponent::Loaded();
    // Without the clear, a second call would append the files again and shift their indexes.
    images_.clear();
    for (int i = 0; i < files_.Count(); ++i)
        AddFile(files_[i]);
}
