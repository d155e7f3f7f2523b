#pragma once
// Panels, group boxes, bevels and images.
#include "ui/controls/control.h"

#include <QPixmap>

class QGroupBox;

enum TPanelBevel : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
extern const TEnumNames kPanelBevelNames;

// A container with an outer and an inner bevel; alignment fills the area inside them.
class TPanel : public TControl {
public:
    explicit TPanel(TComponent* owner);
    AnsiString ClassName() const override { return "TPanel"; }
    const TPropertyList& Published() const override { return PublishedTable<TPanel>(TControl::Published()); }
    static void DefineProperties(TPublisher<TPanel>& p);

    TPanelBevel BevelInner() const { return bevelInner_; }
    void SetBevelInner(TPanelBevel b);
    TPanelBevel BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TPanelBevel b);
    int BevelWidth() const { return bevelWidth_; }
    void SetBevelWidth(int w);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int w);
    // The width the bevels and border take on each side.
    int FrameWidth() const;

protected:
    QRect AlignRect() const override;
    void CaptionChanged() override;
    void ApplyColor() override;

private:
    TPanelBevel bevelInner_ = bvNone;
    TPanelBevel bevelOuter_ = bvRaised;
    int bevelWidth_ = 1;
    int borderWidth_ = 0;
};

// A titled frame; its children sit at positions relative to its top-left corner.
class TGroupBox : public TControl {
public:
    explicit TGroupBox(TComponent* owner);
    AnsiString ClassName() const override { return "TGroupBox"; }

protected:
    void CaptionChanged() override;

private:
    QGroupBox* box_;
};

enum TBevelShape : std::uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle : std::uint8_t { bsLowered, bsRaised };
extern const TEnumNames kBevelShapeNames;
extern const TEnumNames kBevelStyleNames;

// An etched box or line.
class TBevel : public TControl {
public:
    explicit TBevel(TComponent* owner);
    AnsiString ClassName() const override { return "TBevel"; }
    const TPropertyList& Published() const override { return PublishedTable<TBevel>(TControl::Published()); }
    static void DefineProperties(TPublisher<TBevel>& p);

    TBevelShape Shape() const { return shape_; }
    void SetShape(TBevelShape s);
    TBevelStyle Style() const { return style_; }
    void SetStyle(TBevelStyle s);

private:
    TBevelShape shape_ = bsBox;
    TBevelStyle style_ = bsLowered;
};

// A picture, loaded from PictureFile (a PNG or any picture Qt reads, usually a resource)
// or given in code. AutoSize fits the control to the picture.
class TImage : public TControl {
public:
    explicit TImage(TComponent* owner);
    AnsiString ClassName() const override { return "TImage"; }
    const TPropertyList& Published() const override { return PublishedTable<TImage>(TControl::Published()); }
    static void DefineProperties(TPublisher<TImage>& p);

    const AnsiString& PictureFile() const { return pictureFile_; }
    // Raises EInvalidGraphic naming the file when it cannot be read.
    void SetPictureFile(const AnsiString& file);
    const QPixmap& Picture() const { return picture_; }
    void SetPicture(const QPixmap& picture);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    bool Center() const { return center_; }
    void SetCenter(bool on);
    bool Stretch() const { return stretch_; }
    void SetStretch(bool on);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);

private:
    void Fit();
    AnsiString pictureFile_;
    QPixmap picture_;
    bool autoSize_ = false, center_ = false, stretch_ = false, transparent_ = false;
};

// Draws a class-library bevel (raised: light top-left, shadow bottom-right) inside r and
// returns r shrunk by its width.
class QPainter;
QRect DrawBevel(QPainter& p, QRect r, TPanelBevel bevel, int width);
