/*
 * Wraps Qt's label, line edit and push button as form components with published properties. Text
 * changes and clicks come back as Qt signals, run inside the application's Guard and reach the
 * virtual Change or Click. A label resizes itself through Fit when its caption, font or sizing
 * flags change. TBitBtn draws its own glyph and caption over an emptied Qt button, through a
 * callback in the widget that TButton creates.
 */
#include "ui/controls/stdctrls.h"

#include "ui/app/application.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <cctype>
#include <functional>

// Both tables list the names in the order of their enums.
const TEnumNames kTextLayoutNames = {"tlTop", "tlCenter", "tlBottom"};
const TEnumNames kButtonLayoutNames = {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"};

// ---------------------------------------------------------------------------------
// Label

void TLabel::DefineProperties(TPublisher<TLabel>& p)
{
    using C = TLabel;
    p.Enum("Alignment", AlignmentNames(), &C::Alignment, &C::SetAlignment);
    p.Bool("AutoSize", &C::AutoSize, &C::SetAutoSize).Default(true);
    p.Component("FocusControl", &C::FocusControl, &C::SetFocusControl);
    p.Enum("Layout", kTextLayoutNames, &C::Layout, &C::SetLayout);
    p.Bool("ParentColor", &C::ParentColor, &C::SetParentColor).Default(true);
    p.Bool("Transparent", &C::Transparent, &C::SetTransparent);
    p.Bool("WordWrap", &C::WordWrap, &C::SetWordWrap);
}

TLabel::TLabel(TComponent* owner) : TControl(owner), label_(new QLabel)
{
    // Plain text keeps Qt from reading a caption such as "<b>" as markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setAutoFillBackground(true);
    SetWidget(label_);
    SetBounds(0, 0, 32, 13);
    SetParentColor(true);
}

void TLabel::SetAutoSize(bool on)
{
    autoSize_ = on;
    Fit();
}

// QLabel holds both directions in one value, so this sets them together from alignment_ and
// layout_; SetLayout stores its field and calls here.
void TLabel::SetAlignment(TAlignment a)
{
    alignment_ = a;
    const Qt::Alignment h = a == taCenter ? Qt::AlignHCenter : a == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
    const Qt::Alignment v = layout_ == tlCenter ? Qt::AlignVCenter : layout_ == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
    label_->setAlignment(h | v);
}

void TLabel::SetLayout(TTextLayout l)
{
    layout_ = l;
    SetAlignment(alignment_);
}

// Moves the free notification from the old control to the new one, so that Notification hears when
// the current control goes away. The accessible name is set here for a control assigned after the
// caption; CaptionChanged covers the opposite order.
void TLabel::SetFocusControl(TControl* c)
{
    if (focusControl_)
        focusControl_->RemoveFreeNotification(this);
    focusControl_ = c;
    if (c) {
        c->FreeNotification(this);
        if (c->Widget())
            c->Widget()->setAccessibleName(AnsiToQString(StripAccelerator(Caption())).trimmed());
    }
}

void TLabel::Notification(TComponent* component, TOperation operation)
{
    TControl::Notification(component, operation);
    // Otherwise focusControl_ would dangle and the next caption change would call through it.
    if (operation == TOperation::opRemove && component == focusControl_)
        focusControl_ = nullptr;
}

void TLabel::SetTransparent(bool on)
{
    transparent_ = on;
    label_->setAutoFillBackground(!on);
}

void TLabel::SetWordWrap(bool on)
{
    wordWrap_ = on;
    label_->setWordWrap(on);
    Fit();
}

// Finds the first "&" that is not doubled: "&&" is a literal ampersand and is skipped as a pair,
// so "A&&B &Save" gives 'S'. The bound i + 1 < size() ignores a trailing "&" and also holds for an
// empty caption, where size() - 1 would wrap.
char TLabel::AccessKey() const
{
    const AnsiString& c = Caption();
    for (size_t i = 0; i + 1 < c.size(); ++i) {
        if (c[i] != '&')
            continue;
        if (c[i + 1] == '&') {
            ++i;
            continue;
        }
        // toupper is undefined for negative values, which accented letters can have in a signed
        // char; hence the cast.
        return char(std::toupper(static_cast<unsigned char>(c[i + 1])));
    }
    return 0;
}

void TLabel::CaptionChanged()
{
    const QString text = AnsiToQString(StripAccelerator(Caption()));
    label_->setText(text);
    label_->setAccessibleName(text.trimmed());
    if (focusControl_ && focusControl_->Widget())
        focusControl_->Widget()->setAccessibleName(text.trimmed());
    Fit();
}

void TLabel::ApplyFont()
{
    TControl::ApplyFont();
    Fit();
}

void TLabel::ApplyColor()
{
    TControl::ApplyColor();
    // Set after the base call, so that transparent_ has the last word on the background fill.
    label_->setAutoFillBackground(!transparent_);
}

// Sizes the label to a single line of its text and keeps the top left corner in place. A wrapping
// label keeps its given bounds. An empty caption keeps the width, and only the height follows the
// font.
void TLabel::Fit()
{
    if (!autoSize_ || wordWrap_ || Loading())
        return;
    const QFontMetrics fm(label_->font());
    const QString text = label_->text();
    SetBounds(Left(), Top(), text.isEmpty() ? Width() : fm.horizontalAdvance(text), fm.height());
}

void TLabel::Loaded()
{
    TControl::Loaded();
    // Makes up for the fits that were skipped while Loading() was true.
    Fit();
}

// ---------------------------------------------------------------------------------
// Edit

void TEdit::DefineProperties(TPublisher<TEdit>& p)
{
    using C = TEdit;
    p.Enum("BorderStyle", kBorderStyleNames, &C::BorderStyle, &C::SetBorderStyle).Default(bsSingle);
    p.Colour("Color", &C::Color, &C::SetColor).Default(clWindow);
    p.Int("MaxLength", &C::MaxLength, &C::SetMaxLength);
    p.Bool("ReadOnly", &C::ReadOnly, &C::SetReadOnly);
    p.Bool("TabStop", &C::TabStop, &C::SetTabStop).Default(true);
    p.Text("Text", &C::Text, &C::SetText);
    p.Event("OnChange", &C::OnChange, &C::SetOnChange);
}

TEdit::TEdit(TComponent* owner) : TControl(owner), edit_(new QLineEdit)
{
    SetWidget(edit_);
    SetBounds(0, 0, 121, 21);
    SetColor(clWindow);
    SetTabStop(true);
    // textChanged follows typing and SetText alike, so OnChange also fires for changes made in
    // code. With edit_ as the context object, the connection ends with the widget.
    QObject::connect(edit_, &QLineEdit::textChanged, edit_, [this] { Application().Guard([this] { Change(); }); });
}

AnsiString TEdit::Text() const
{
    return QStringToAnsi(edit_->text());
}

void TEdit::SetText(const AnsiString& text)
{
    edit_->setText(AnsiToQString(text));
}

void TEdit::SetReadOnly(bool on)
{
    readOnly_ = on;
    edit_->setReadOnly(on);
}

void TEdit::SetMaxLength(int n)
{
    maxLength_ = n;
    // Zero or less means no limit of its own, so Qt gets its usual maximum; passing 0 on would let
    // no text in.
    edit_->setMaxLength(n > 0 ? n : 32767);
}

void TEdit::SetBorderStyle(TFormBorderStyle style)
{
    // Any style other than bsNone is folded into bsSingle, as the edit box only knows frame or no
    // frame.
    borderStyle_ = style == bsNone ? bsNone : bsSingle;
    edit_->setFrame(borderStyle_ == bsSingle);
    // Without a frame the text moves 2 pixels left and up; the other branch must reset the margins
    // when the frame comes back.
    if (borderStyle_ == bsNone)
        edit_->setTextMargins(-2, -2, 0, 0);
    else
        edit_->setTextMargins(0, 0, 0, 0);
}

void TEdit::ApplyColor()
{
    // Starts from the current palette so that only Base, the fill behind the text, changes.
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::Base, ToQColor(Color()));
    edit_->setPalette(pal);
}

void TEdit::ApplyFont()
{
    TControl::ApplyFont();
    ApplyColor();
}

void TEdit::Change()
{
    onChange_(this);
}

// ---------------------------------------------------------------------------------
// Buttons

namespace {

// A push button whose painting a bitmap button may take over.
class ButtonWidget : public QPushButton {
public:
    // Left empty by TButton, so a plain button paints as Qt does; TBitBtn's constructor fills it.
    std::function<void(QPainter&)> paint;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (!paint) {
            QPushButton::paintEvent(e);
            return;
        }
        QPainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        // With text and icon emptied, the style draws only the button itself. Left in, the caption
        // would show twice, as the callback draws it too.
        opt.text.clear();
        opt.icon = QIcon();
        style()->drawControl(QStyle::CE_PushButton, &opt, &p, this);
        paint(p);
    }
};

} // namespace

void TButton::DefineProperties(TPublisher<TButton>& p)
{
    using C = TButton;
    p.Bool("Cancel", &C::Cancel, &C::SetCancel);
    p.Bool("Default", &C::Default, &C::SetDefault);
    p.Int("ModalResult", &C::ModalResult, &C::SetModalResult);
    p.Bool("TabStop", &C::TabStop, &C::SetTabStop).Default(true);
}

TButton::TButton(TComponent* owner) : TControl(owner), button_(new ButtonWidget)
{
    // Enter and Esc are the form's to route, never Qt's dialog defaults.
    button_->setAutoDefault(false);
    button_->setDefault(false);
    SetWidget(button_);
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
    // Qt's clicked covers mouse and keyboard presses; calling the virtual Click lets a subclass's
    // override take part.
    QObject::connect(button_, &QPushButton::clicked, button_, [this] { Application().Guard([this] { Click(); }); });
}

void TButton::CaptionChanged()
{
    // The access key stays ours to route: Qt would register the mnemonic as a shortcut.
    const QString text = AnsiToQString(StripAccelerator(Caption()));
    button_->setText(text);
    button_->setAccessibleName(text);
}

// Code can call this directly, without Qt's own check, so the state is tested here. isEnabled is
// also false while a parent widget is disabled.
void TButton::Click()
{
    if (!Widget() || !Widget()->isEnabled())
        return;
    TControl::Click();
}

void TBitBtn::DefineProperties(TPublisher<TBitBtn>& p)
{
    using C = TBitBtn;
    p.Text("GlyphFile", &C::GlyphFile, &C::SetGlyphFile);
    p.Enum("Layout", kButtonLayoutNames, &C::Layout, &C::SetLayout);
    // These defaults equal the initial values of the fields; change them together.
    p.Int("Margin", &C::Margin, &C::SetMargin).Default(-1);
    p.Int("NumGlyphs", &C::NumGlyphs, &C::SetNumGlyphs).Default(1);
    p.Int("Spacing", &C::Spacing, &C::SetSpacing).Default(4);
}

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner)
{
    // The cast holds because TButton's constructor creates a ButtonWidget. The callback reads
    // glyph, layout and state afresh at each painting, so the setters only store and call
    // Invalidate.
    static_cast<ButtonWidget*>(button_)->paint = [this](QPainter& p) {
        const QPixmap g = CurrentGlyph();
        // Glyph and caption shift by the same pixel while the button is down, which keeps their
        // gap.
        const int shift = button_->isDown() ? 1 : 0;
        if (!g.isNull())
            p.drawPixmap(GlyphRect().translated(shift, shift), g);
        p.setFont(button_->font());
        p.setPen(button_->palette().color(button_->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                          QPalette::ButtonText));
        p.drawText(CaptionRect().translated(shift, shift), Qt::AlignCenter, button_->text());
    };
}

void TBitBtn::SetGlyphFile(const AnsiString& file)
{
    glyphFile_ = file;
    QPixmap strip;
    // An empty name skips the load and clears the glyph through the null strip.
    if (!file.empty() && !strip.load(AnsiToQString(file)))
        throw EInvalidOperation("Cannot load the glyph " + file);
    SetGlyph(strip);
}

void TBitBtn::SetGlyph(const QPixmap& strip)
{
    glyph_ = strip;
    Invalidate();
}

void TBitBtn::SetNumGlyphs(int n)
{
    // Kept at 1 or more because CurrentGlyph and GlyphRect divide by it.
    numGlyphs_ = std::max(1, n);
    Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout l)
{
    layout_ = l;
    Invalidate();
}

void TBitBtn::SetMargin(int m)
{
    margin_ = m;
    Invalidate();
}

void TBitBtn::SetSpacing(int s)
{
    spacing_ = s;
    Invalidate();
}

// Cuts one cell from a strip of equal cells side by side: a strip 32 wide with two glyphs has
// cells of 16, and a disabled button takes the one at x = 16. A single glyph serves both states.
QPixmap TBitBtn::CurrentGlyph() const
{
    if (glyph_.isNull())
        return {};
    const int w = glyph_.width() / numGlyphs_;
    const int index = (!button_->isEnabled() && numGlyphs_ > 1) ? 1 : 0;
    return glyph_.copy(index * w, 0, w, glyph_.height());
}

// Centres the glyph across the layout's direction and places it along that direction by margin or
// as a block with the caption. With margin -1, width 100, glyph 16, spacing 4 and caption 40,
// blGlyphLeft gives x = (100 - 16 - 44) / 2 = 20. An empty caption drops the spacing too, so the
// glyph alone is centred.
QRect TBitBtn::GlyphRect() const
{
    if (glyph_.isNull())
        return {};
    const int gw = glyph_.width() / numGlyphs_, gh = glyph_.height();
    const int w = Width(), h = Height();
    const QFontMetrics fm(button_->font());
    const int tw = fm.horizontalAdvance(button_->text());
    const int th = fm.height();
    switch (layout_) {
    case blGlyphLeft: {
        const int x = margin_ >= 0 ? margin_ : (w - gw - (tw ? spacing_ + tw : 0)) / 2;
        return QRect(x, (h - gh) / 2, gw, gh);
    }
    case blGlyphRight: {
        // The mirror case: the same numbers give (100 + 44 - 16) / 2 = 64, so the block again
        // spans 20 to 80.
        const int x = margin_ >= 0 ? w - margin_ - gw : (w + (tw ? spacing_ + tw : 0) - gw) / 2;
        return QRect(x, (h - gh) / 2, gw, gh);
    }
    case blGlyphTop: {
        // Here the block counts the text height th; tw only tells whether there is a caption.
        const int y = margin_ >= 0 ? margin_ : (h - gh - (tw ? spacing_ + th : 0)) / 2;
        return QRect((w - gw) / 2, y, gw, gh);
    }
    case blGlyphBottom: {
        const int y = margin_ >= 0 ? h - margin_ - gh : (h + (tw ? spacing_ + th : 0) - gh) / 2;
        return QRect((w - gw) / 2, y, gw, gh);
    }
    }
    return {};
}

// Builds on GlyphRect, so both must treat margin and spacing alike. Without a glyph the caption
// gets the whole button.
QRect TBitBtn::CaptionRect() const
{
    const QRect g = GlyphRect();
    const int w = Width(), h = Height();
    if (g.isNull())
        return QRect(0, 0, w, h);
    const QFontMetrics fm(button_->font());
    const int tw = fm.horizontalAdvance(button_->text());
    const int th = fm.height();
    switch (layout_) {
    case blGlyphLeft:
        // With a margin the caption is centred in the rest; else it follows the glyph.
        if (margin_ >= 0)
            return QRect(g.right() + 1, 0, w - g.right() - 1, h);
        // QRect::right() is the last pixel inside, hence the + 1: a glyph at 20 of width 16 ends
        // at 35, and the caption starts at 35 + 1 + 4 = 40.
        return QRect(g.right() + 1 + spacing_, (h - th) / 2, tw, th);
    case blGlyphRight:
        if (margin_ >= 0)
            return QRect(0, 0, g.left(), h);
        // left() needs no such correction: 64 - 4 - 40 = 20.
        return QRect(g.left() - spacing_ - tw, (h - th) / 2, tw, th);
    case blGlyphTop:
        if (margin_ >= 0)
            return QRect(0, g.bottom() + 1, w, h - g.bottom() - 1);
        return QRect((w - tw) / 2, g.bottom() + 1 + spacing_, tw, th);
    case blGlyphBottom:
        if (margin_ >= 0)
            return QRect(0, 0, w, g.top());
        return QRect((w - tw) / 2, g.top() - spacing_ - th, tw, th);
    }
    return {};
}
