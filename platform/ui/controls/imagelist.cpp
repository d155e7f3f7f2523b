#include "ui/controls/imagelist.h"

#include <QImageReader>

void TImageList::DefineProperties(TPublisher<TImageList>& p)
{
    using C = TImageList;
    p.Int("Width", &C::Width, &C::SetWidth).Default(16);
    p.Int("Height", &C::Height, &C::SetHeight).Default(16);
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
    if (pixmap.width() != width_ || pixmap.height() != height_)
        throw EInvalidImage("Invalid image size");
    images_.push_back(pixmap);
    Changed();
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
    Changed();
    return Count() - 1;
}

void TImageList::Loaded()
{
    TComponent::Loaded();
    images_.clear();
    for (int i = 0; i < files_.Count(); ++i) {
        QImageReader reader(AnsiToQString(files_[i]));
        const QImage image = reader.read();
        if (image.isNull())
            throw EInvalidImage("Cannot load the picture " + files_[i] + ": " + QStringToAnsi(reader.errorString()));
        if (image.width() != width_ || image.height() != height_)
            throw EInvalidImage("The picture " + files_[i] + " is not " + std::to_string(width_) + " x " +
                                std::to_string(height_) + " pixels");
        images_.push_back(QPixmap::fromImage(image));
    }
    Changed();
}

void TImageList::OnChange(const TObject* who, std::function<void()> fn)
{
    listeners_.emplace_back(who->Liveness(), std::move(fn));
}

void TImageList::Changed()
{
    std::erase_if(listeners_, [](const auto& l) { return l.first.expired(); });
    const auto listeners = listeners_;
    for (const auto& l : listeners)
        if (!l.first.expired())
            l.second();
}
