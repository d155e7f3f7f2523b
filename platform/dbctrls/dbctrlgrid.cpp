/*
 * Shows many records through one data set cursor. Layout and size setters go through BuildPanels,
 * which recreates the panel widgets from the pattern controls; data changes and scrolling only
 * refill them through RefreshPanels. To fill a panel its record is made current, its fields are
 * read, and the cursor is put back at the end, with reading_ set so that the link's notifications
 * do not start another refresh. Keys and clicks go the other way: they turn a panel or direction
 * into a record through layout_ and move the data set. Layout records count from 0 and RecNo from
 * 1, so each crossing adds or subtracts one.
 */
#include "dbctrls/dbctrlgrid.h"

#include "data/dataset.h"
#include "dbctrls/checkvalues.h"
#include "dbctrls/dbcheckbox.h"
#include "dbctrls/panelcontrol.h"
#include "ui/app/application.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>

const TEnumNames kCtrlGridOrientationNames = {"goVertical", "goHorizontal"};

namespace {

constexpr int kScrollBarSize = 16;

// The Qt side of the grid: it turns events into calls on the grid and holds no state but the
// pointer. Input handlers run inside Guard so that an exception from the data set is dealt with
// there and does not pass through Qt's event loop.
class TGridWidget : public QWidget {
public:
    explicit TGridWidget(TDBCtrlGrid* grid) : grid_(grid)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        grid_->Paint(p);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        bool taken = false;
        Application().Guard([&] { taken = grid_->KeyPressed(e->key(), e->modifiers()); });
        // An untaken key goes to the base class, which lets it travel on to the parent widget.
        if (taken)
            e->accept();
        else
            QWidget::keyPressEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(e);
        setFocus(Qt::MouseFocusReason);
        Application().Guard([&] { grid_->Pressed(e->position().toPoint()); });
    }
    void wheelEvent(QWheelEvent* e) override
    {
        // A wheel turned sideways reports only x, so that is used when y is 0.
        const int delta = e->angleDelta().y() ? e->angleDelta().y() : e->angleDelta().x();
        Application().Guard([&] { grid_->Wheel(delta); });
        e->accept();
    }
    void focusInEvent(QFocusEvent* e) override
    {
        QWidget::focusInEvent(e);
        // Paint draws the focus rectangle only while the widget has focus, so gaining or losing it
        // needs a repaint.
        update();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QWidget::focusOutEvent(e);
        update();
    }

private:
    TDBCtrlGrid* grid_;
};

}  // namespace

void TDBCtrlGrid::DefineProperties(TPublisher<TDBCtrlGrid>& p)
{
    using C = TDBCtrlGrid;
    p.Int("ColCount", &C::ColCount, &C::SetColCount).Default(1);
    p.Int("RowCount", &C::RowCount, &C::SetRowCount).Default(3);
    p.Enum("Orientation", kCtrlGridOrientationNames, &C::Orientation, &C::SetOrientation);
    p.Int("PanelWidth", &C::PanelWidth, &C::SetPanelWidth).Default(200);
    p.Int("PanelHeight", &C::PanelHeight, &C::SetPanelHeight).Default(72);
    p.Bool("TabStop", &C::TabStop, &C::SetTabStop).Default(true);
}

TDBCtrlGrid::TDBCtrlGrid(TComponent* owner) : TControl(owner)
{
    auto* widget = new TGridWidget(this);
    patterns_ = new QWidget(widget);
    patterns_->hide();
    scrollBar_ = new QScrollBar(Qt::Vertical, widget);
    // Clicking the bar must not take the focus, or the arrow keys would stop reaching the grid.
    scrollBar_->setFocusPolicy(Qt::NoFocus);
    QObject::connect(scrollBar_, &QScrollBar::valueChanged, widget,
                     [this](int v) { Application().Guard([&] { ScrollTo(v); }); });
    SetWidget(widget);
    SetTabStop(true);
    SetBounds(0, 0, 200, 216 + kScrollBarSize);
}

// Detaches before the members go: link_ is declared first and so destroyed last, and its callbacks
// reach layout_ and panels_.
TDBCtrlGrid::~TDBCtrlGrid() { link_.SetDataSource(nullptr); }

void TDBCtrlGrid::SetDataSource(TDataSource* source)
{
    link_.SetDataSource(source);
    DataChanged(true);
}

void TDBCtrlGrid::SetColCount(int n)
{
    layout_.SetColCount(n);
    BuildPanels();
}

void TDBCtrlGrid::SetRowCount(int n)
{
    layout_.SetRowCount(n);
    BuildPanels();
}

void TDBCtrlGrid::SetOrientation(TDBCtrlGridOrientation o)
{
    layout_.SetOrientation(o);
    BuildPanels();
}

void TDBCtrlGrid::SetPanelWidth(int w)
{
    // At least 1, because Pressed divides by the panel size.
    panelWidth_ = std::max(1, w);
    BuildPanels();
}

void TDBCtrlGrid::SetPanelHeight(int h)
{
    panelHeight_ = std::max(1, h);
    BuildPanels();
}

// RecNo 1 gives 0. The -1 also covers a missing or closed data set, so callers need test only for
// a negative value.
int TDBCtrlGrid::CurrentRecord() const
{
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return -1;
    return ds->RecNo() - 1;
}

QWidget* TDBCtrlGrid::PanelWidget(int panel) const
{
    return panel >= 0 && panel < int(panels_.size()) ? panels_[size_t(panel)].Frame : nullptr;
}

QWidget* TDBCtrlGrid::PanelControl(int panel, int pattern) const
{
    if (panel < 0 || panel >= int(panels_.size()))
        return nullptr;
    const auto& controls = panels_[size_t(panel)].Controls;
    return pattern >= 0 && pattern < int(controls.size()) ? controls[size_t(pattern)] : nullptr;
}

// With 2 columns, goVertical and the default 200 x 72 panels, panel 3 is at column 1, row 1, so
// its corner is (200, 72).
QRect TDBCtrlGrid::PanelRect(int panel) const
{
    const TCtrlGridCell cell = layout_.CellOf(panel);
    return QRect(cell.Col * panelWidth_, cell.Row * panelHeight_, panelWidth_, panelHeight_);
}

// Child controls that cannot be repeated on panels are left out. The order matters: position k
// here is also position k in each panel's Controls.
std::vector<IDBPanelControl*> TDBCtrlGrid::Patterns() const
{
    std::vector<IDBPanelControl*> out;
    for (int i = 0; i < ControlCount(); ++i)
        if (auto* p = dynamic_cast<IDBPanelControl*>(Controls(i)))
            out.push_back(p);
    return out;
}

void TDBCtrlGrid::Loaded()
{
    TControl::Loaded();
    // The patterns are reached through the grid, never by Tab.
    for (int i = 0; i < ControlCount(); ++i)
        Controls(i)->SetTabStop(false);
    BuildPanels();
}

void TDBCtrlGrid::ChildrenChanged()
{
    // Comparing with the list last built avoids a rebuild when the children are the same. While
    // loading, nothing is built; Loaded does it once, when the whole pattern is there.
    if (!Loading() && Patterns() != builtFor_)
        BuildPanels();
}

// One widget per panel the grid shows at once, whatever the number of records.
void TDBCtrlGrid::BuildPanels()
{
    if (Loading())
        return;
    // Deleting a frame also deletes the controls made as its children, so the pointers in Controls
    // are dead from here until panels_ is cleared.
    for (TPanelWidgets& p : panels_)
        delete p.Frame;
    panels_.clear();
    builtFor_ = Patterns();
    QWidget* widget = Widget();
    for (int i = 0; i < layout_.PanelCount(); ++i) {
        TPanelWidgets p;
        p.Frame = new QWidget(widget);
        p.Frame->setGeometry(PanelRect(i));
        for (std::size_t k = 0; k < builtFor_.size(); ++k)
            p.Controls.push_back(builtFor_[k]->CreatePanelWidget(p.Frame, this, i));
        // Frames start hidden; RefreshPanels shows those that have a record.
        p.Frame->hide();
        panels_.push_back(std::move(p));
    }
    PlaceScrollBar();
    DataChanged(true);
}

void TDBCtrlGrid::ApplyBounds()
{
    TControl::ApplyBounds();
    PlaceScrollBar();
}

// Puts the bar in the space the panels leave, but never thinner than kScrollBarSize. With
// goHorizontal, 3 rows of 72 and a height of 232, it starts at y 216 and is 16 high; at a height
// of 220 only 4 would be left, so it still gets 16.
void TDBCtrlGrid::PlaceScrollBar()
{
    const bool horizontal = Orientation() == goHorizontal;
    scrollBar_->setOrientation(horizontal ? Qt::Horizontal : Qt::Vertical);
    const int across = ColCount() * panelWidth_;
    const int down = RowCount() * panelHeight_;
    if (horizontal)
        scrollBar_->setGeometry(0, down, std::max(across, Width()), std::max(kScrollBarSize, Height() - down));
    else
        scrollBar_->setGeometry(across, 0, std::max(kScrollBarSize, Width() - across), std::max(down, Height()));
    scrollBar_->setAccessibleName(QStringLiteral("Rolagem"));
}

void TDBCtrlGrid::SyncScrollBar()
{
    // Setting the range or value would emit valueChanged and lead back through ScrollTo into
    // RefreshPanels.
    const QSignalBlocker block(scrollBar_);
    // The range comes before the value, since the bar clamps a value to the range it has at that
    // moment.
    scrollBar_->setRange(0, layout_.MaxTopLine());
    scrollBar_->setPageStep(layout_.VisibleLines());
    scrollBar_->setSingleStep(1);
    scrollBar_->setValue(layout_.TopLine());
    scrollBar_->setEnabled(layout_.MaxTopLine() > 0);
}

// Brings the layout in line with the data set, then refills the panels. keepInView also scrolls to
// the current record; without it the window stays where it was, as far as the record count allows.
void TDBCtrlGrid::DataChanged(bool keepInView)
{
    // RefreshPanels is moving the cursor itself, and each move may be reported here; acting on it
    // would refresh within a refresh.
    if (reading_)
        return;
    TDataSet* ds = DataSet();
    layout_.SetRecordCount(ds && ds->Active() ? ds->RecordCount() : 0);
    if (keepInView && CurrentRecord() >= 0)
        layout_.MakeVisible(CurrentRecord());
    RefreshPanels();
}

// Refills the existing panels from the data set without creating widgets. A closed or missing data
// set gives no visible records, so all frames are hidden.
void TDBCtrlGrid::RefreshPanels()
{
    SyncScrollBar();
    if (Widget())
        Widget()->update();
    TDataSet* ds = DataSet();
    // While a record is being edited its values are in flux; the post shows them.
    const bool browsing = ds && ds->Active() && ds->State() == TDataSetState::dsBrowse;
    // The panels keep the texts they had before the edit, and the cursor stays on the record being
    // edited.
    if (ds && ds->Active() && !browsing)
        return;
    const int visible = browsing ? layout_.VisibleCount() : 0;
    std::vector<std::string> fields;
    for (IDBPanelControl* p : builtFor_)
        fields.push_back(p->PanelField());

    const int saved = browsing ? ds->RecNo() : 0;
    reading_ = true;
    try {
        for (int i = 0; i < int(panels_.size()); ++i) {
            TPanelWidgets& panel = panels_[size_t(i)];
            if (i >= visible) {
                panel.Frame->hide();
                continue;
            }
            // The panel's record becomes current for a moment to read its fields.
            ds->SetRecNo(*layout_.RecordAt(i) + 1);
            std::vector<std::string> texts;
            QString reference;
            for (std::size_t k = 0; k < fields.size(); ++k) {
                // A field the data set lacks reads as empty text instead of stopping the whole
                // refresh.
                texts.push_back(ds->HasField(Utf8ToAnsi(fields[k])) ? ds->FieldByName(fields[k]).AsString()
                                                                   : std::string());
                // The reference names the panel's record for screen readers: fields "Ana" and
                // "Lisboa" give "Ana Lisboa". Check box values are left out, as they say nothing
                // about which record it is.
                if (dynamic_cast<TDBCheckBox*>(builtFor_[k]) == nullptr && !texts.back().empty())
                    reference += (reference.isEmpty() ? "" : " ") + QString::fromUtf8(texts.back());
            }
            // A second loop, because the reference is complete only once all fields have been
            // read.
            for (std::size_t k = 0; k < fields.size(); ++k)
                builtFor_[k]->ShowPanelValue(panel.Controls[k], texts[k], reference);
            panel.Frame->setAccessibleName(reference);
            panel.Frame->show();
        }
    } catch (...) {
        // The cursor goes back before reading_ is cleared, so this last move is ignored too. The
        // same order holds on the normal path below.
        if (browsing)
            ds->SetRecNo(saved);
        reading_ = false;
        throw;
    }
    if (browsing)
        ds->SetRecNo(saved);
    reading_ = false;
}

bool TDBCtrlGrid::RefreshIfChanged()
{
    TDataSet* ds = DataSet();
    return ds && ds->Active() && ds->RefreshIfChanged();
}

void TDBCtrlGrid::Move(TCtrlGridMove move)
{
    TDataSet* ds = DataSet();
    if (CurrentRecord() < 0)
        return;
    if (const std::optional<int> to = layout_.Move(CurrentRecord(), move))
        ds->SetRecNo(*to + 1);
    // CurrentRecord is asked again because the record has just moved. The refresh is needed only
    // if the window shifted; otherwise the panels already show the right records.
    if (layout_.MakeVisible(CurrentRecord()))
        RefreshPanels();
}

void TDBCtrlGrid::ScrollTo(int line)
{
    // The bar, the wheel and callers all come through here; a line that clamps to the present
    // position costs no refresh.
    if (layout_.ScrollTo(line))
        RefreshPanels();
}

// The panel is turned into a record at the time of the click, since scrolling changes which record
// a panel shows while its widgets stay the same.
void TDBCtrlGrid::TogglePanel(int panel, TDBCheckBox& pattern)
{
    Widget()->setFocus(Qt::MouseFocusReason);
    const std::optional<int> record = layout_.RecordAt(panel);
    TDataSet* ds = DataSet();
    if (!record || !ds || !ds->Active()) {
        RefreshPanels();
        return;
    }
    try {
        ToggleAndPost(*ds, *record + 1, AnsiToUtf8(pattern.DataField()), pattern.Values());
    } catch (...) {
        RefreshPanels();  // the box shows what is stored
        throw;
    }
}

void TDBCtrlGrid::ToggleCurrent()
{
    const int current = CurrentRecord();
    const std::optional<int> panel = layout_.PanelOf(current);
    // The current record may have been scrolled out of the window; Space then changes nothing the
    // user cannot see.
    if (!panel)
        return;
    for (IDBPanelControl* p : builtFor_)
        if (auto* box = dynamic_cast<TDBCheckBox*>(p)) {
            TogglePanel(*panel, *box);
            return;
        }
}

// True means the key is used up. Movement keys count as used even when the record cannot move, so
// an arrow at the edge does not pass to the parent. Shift does not prevent a match, but Ctrl and
// Alt do.
bool TDBCtrlGrid::KeyPressed(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier))
        return false;
    switch (key) {
    case Qt::Key_Left: Move(TCtrlGridMove::Left); return true;
    case Qt::Key_Right: Move(TCtrlGridMove::Right); return true;
    case Qt::Key_Up: Move(TCtrlGridMove::Up); return true;
    case Qt::Key_Down: Move(TCtrlGridMove::Down); return true;
    case Qt::Key_Home: Move(TCtrlGridMove::Home); return true;
    case Qt::Key_End: Move(TCtrlGridMove::End); return true;
    case Qt::Key_PageUp: Move(TCtrlGridMove::PageUp); return true;
    case Qt::Key_PageDown: Move(TCtrlGridMove::PageDown); return true;
    case Qt::Key_Space: ToggleCurrent(); return true;
    default: return false;
    }
}

void TDBCtrlGrid::Pressed(QPoint at)
{
    const int col = at.x() / panelWidth_, row = at.y() / panelHeight_;
    // Division rounds toward zero, so x = -5 would give column 0; negative points are therefore
    // turned away by their coordinates.
    if (at.x() < 0 || at.y() < 0)
        return;
    const std::optional<int> panel = layout_.PanelAt({col, row});
    if (!panel)
        return;
    if (const std::optional<int> record = layout_.RecordAt(*panel))
        DataSet()->SetRecNo(*record + 1);
}

void TDBCtrlGrid::Wheel(int delta)
{
    // Only the sign counts: a delta of 120 or 240 moves one line back, a negative one moves one
    // line on.
    if (delta != 0)
        ScrollTo(layout_.TopLine() + (delta > 0 ? -1 : 1));
}

void TDBCtrlGrid::Paint(QPainter& painter)
{
    // What another window saved shows the next time the grid paints: read just after
    // this paint, since changing the panels' widgets while Qt paints them leaves parts
    // of the window unpainted.
    if (!refreshQueued_) {
        refreshQueued_ = true;
        // The flag keeps a single call waiting however often the grid paints, and is cleared
        // before the check so that a repaint it causes can queue the next. With the widget as
        // context, Qt drops the call if the widget is destroyed first.
        QMetaObject::invokeMethod(Widget(), [this] {
            refreshQueued_ = false;
            Application().Guard([this] { RefreshIfChanged(); });
        }, Qt::QueuedConnection);
    }
    const QColor face = ToQColor(Color());
    painter.fillRect(Widget()->rect(), face);
    const std::optional<int> current = layout_.PanelOf(CurrentRecord());
    // Both limits are needed: while loading, layout_ can already count more panels than have been
    // built.
    for (int i = 0; i < layout_.VisibleCount() && i < int(panels_.size()); ++i) {
        const QRect r = PanelRect(i);
        if (current && *current == i)
            painter.fillRect(r.adjusted(1, 1, -1, -1), face.darker(115));
        // A raised edge around each panel.
        painter.setPen(face.lighter(150));
        // The light lines stop one pixel short, for a 200 wide panel at x 198, so the dark lines
        // own the shared corners.
        painter.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
        painter.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
        painter.setPen(face.darker(150));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }
    if (current && Widget()->hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(Widget());
        option.rect = PanelRect(*current).adjusted(2, 2, -2, -2);
        Widget()->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, Widget());
    }
}
