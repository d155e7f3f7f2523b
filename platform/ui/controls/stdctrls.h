#pragma once
// Labels, edit boxes, buttons and bitmap buttons.
#include "report/alignment.h"
#include "ui/controls/control.h"

#include <QPixmap>

class QLabel;
class QLineEdit;
class QPushButton;

// Where a label's caption sits between its top and bottom.
enum TTextLayout : std::uint8_t { tlTop, tlCenter, tlBottom };
extern const TEnumNames kTextLayoutNames;

// A caption. Its FocusControl takes the caption as its accessible name, and Alt with the
// caption's access key focuses it.
class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);
    AnsiString ClassName() const override { return "TLabel"; }
    const TPropertyList& Published() const override { return PublishedTable<TLabel>(TControl::Published()); }
    static void DefineProperties(TPublisher<TLabel>& p);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout l);
    TControl* FocusControl() const { return focusControl_; }
    void SetFocusControl(TControl* c);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool on);

    // The access key of the caption ('R' for "&Referência"), 0 when none.
    char AccessKey() const;
    void Notification(TComponent* component, TOperation operation) override;
    void Loaded() override;

protected:
    void CaptionChanged() override;
    void ApplyFont() override;
    void ApplyColor() override;

private:
    void Fit();
    QLabel* label_;
    bool autoSize_ = true;
    TAlignment alignment_ = taLeftJustify;
    TTextLayout layout_ = tlTop;
    TControl* focusControl_ = nullptr;
    bool transparent_ = false;
    bool wordWrap_ = false;
};

// A one-line edit box. Its text is the truth; OnChange fires whenever it changes.
class TEdit : public TControl {
public:
    explicit TEdit(TComponent* owner);
    AnsiString ClassName() const override { return "TEdit"; }
    const TPropertyList& Published() const override { return PublishedTable<TEdit>(TControl::Published()); }
    static void DefineProperties(TPublisher<TEdit>& p);

    AnsiString Text() const;
    void SetText(const AnsiString& text);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int n);
    // bsSingle: the sunken frame; bsNone: none (a link-like text).
    TFormBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TFormBorderStyle style);
    const TNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TNotifyEvent e) { onChange_ = std::move(e); }

    bool CanFocus() const override { return true; }
    QLineEdit* LineEdit() const { return edit_; }

protected:
    void ApplyColor() override;
    void ApplyFont() override;
    virtual void Change();

private:
    QLineEdit* edit_;
    bool readOnly_ = false;
    int maxLength_ = 0;
    TFormBorderStyle borderStyle_ = bsSingle;
    TNotifyEvent onChange_;
};

// A push button. Default: Enter clicks it; Cancel: Esc does. A disabled or hidden button
// answers neither.
class TButton : public TControl {
public:
    explicit TButton(TComponent* owner);
    AnsiString ClassName() const override { return "TButton"; }
    const TPropertyList& Published() const override { return PublishedTable<TButton>(TControl::Published()); }
    static void DefineProperties(TPublisher<TButton>& p);

    bool Default() const { return default_; }
    void SetDefault(bool on) { default_ = on; }
    bool Cancel() const { return cancel_; }
    void SetCancel(bool on) { cancel_ = on; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int r) { modalResult_ = r; }

    bool CanFocus() const override { return true; }
    // Clicks only while the button can be used.
    void Click() override;
    QPushButton* PushButton() const { return button_; }

protected:
    void CaptionChanged() override;
    bool MouseClicks() const override { return false; }
    QPushButton* button_;

private:
    bool default_ = false;
    bool cancel_ = false;
    int modalResult_ = 0;
};

enum TButtonLayout : std::uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
extern const TEnumNames kButtonLayoutNames;

// A button with a picture: a strip of NumGlyphs glyphs (normal, disabled, ...) loaded
// from GlyphFile; Margin is the glyph's distance from the edge (-1: glyph and caption
// centred together), the caption then centred in the rest.
class TBitBtn : public TButton {
public:
    explicit TBitBtn(TComponent* owner);
    AnsiString ClassName() const override { return "TBitBtn"; }
    const TPropertyList& Published() const override { return PublishedTable<TBitBtn>(TButton::Published()); }
    static void DefineProperties(TPublisher<TBitBtn>& p);

    const AnsiString& GlyphFile() const { return glyphFile_; }
    void SetGlyphFile(const AnsiString& file);
    void SetGlyph(const QPixmap& strip);
    const QPixmap& Glyph() const { return glyph_; }
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int n);
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout l);
    int Margin() const { return margin_; }
    void SetMargin(int m);
    int Spacing() const { return spacing_; }
    void SetSpacing(int s);

    // The glyph of the strip for the current state (the disabled one when disabled).
    QPixmap CurrentGlyph() const;
    // Where the glyph and the caption go inside the button (for painting and tests).
    QRect GlyphRect() const;
    QRect CaptionRect() const;

private:
    AnsiString glyphFile_;
    QPixmap glyph_;
    int numGlyphs_ = 1;
    TButtonLayout layout_ = blGlyphLeft;
    int margin_ = -1;
    int spacing_ = 4;
};
