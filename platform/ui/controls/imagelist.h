#pragma once
// An image list: pictures of one size (16 x 16 by default) for menus, actions and tool
// bars, loaded from PNG files (usually Qt resources compiled into the program) listed in
// the form description, keeping their transparency.
//
//   object ImageNaveg: TImageList
//     Files = (
//       ':/shell/images/naveg_00.png'
//       ':/shell/images/naveg_01.png')
//   end
#include "base/component.h"
#include "base/stringlist.h"

#include <QIcon>
#include <QPixmap>

#include <vector>

class EInvalidImage : public Exception { using Exception::Exception; };

class TImageList : public TComponent {
public:
    explicit TImageList(TComponent* owner);
    AnsiString ClassName() const override { return "TImageList"; }
    const TPropertyList& Published() const override { return PublishedTable<TImageList>(TComponent::Published()); }
    static void DefineProperties(TPublisher<TImageList>& p);

    int Width() const { return width_; }
    void SetWidth(int w) { width_ = w; }
    int Height() const { return height_; }
    void SetHeight(int h) { height_ = h; }
    TStringList* Files() { return &files_; }
    const TStringList* Files() const { return &files_; }

    int Count() const { return int(images_.size()); }
    // Null pixmap out of range (an image index of -1 shows no picture).
    QPixmap Pixmap(int index) const;
    QIcon Icon(int index) const;
    // Adds a picture of the list's size; EInvalidImage for any other size.
    int Add(const QPixmap& pixmap);
    // Loads a PNG (or any picture Qt reads); EInvalidImage naming the file when it cannot.
    int AddFile(const AnsiString& fileName);
    void Clear() { images_.clear(); }

    void Loaded() override;

private:
    int width_ = 16;
    int height_ = 16;
    TStringList files_;
    std::vector<QPixmap> images_;
};
