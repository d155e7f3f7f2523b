#pragma once
// TDBCtrlGrid: a grid of panels, one per record of its data source, each repeating the
// data-aware controls placed on the grid in the form (the pattern). ColCount x RowCount
// panels of PanelWidth x PanelHeight show a window of the records (see ctrlgridlayout.h);
// a scroll bar beside them moves it a line at a time. Only the visible panels exist as
// widgets, so a large data set opens as fast as a small one.
//
// The data set's current record is the current panel, marked. The arrow keys, Home, End,
// Page Up and Page Down move it; Space turns over the first check box of the current
// panel; a click on a panel makes its record current, a click on a check box turns it
// over. Both save the record at once. Each paint has the grid read the records again
// when the file has changed (another window saved), so it shows what is stored.
#include "data/datasource.h"
#include "dbctrls/ctrlgridlayout.h"
#include "ui/controls/control.h"

#include <vector>

class QScrollBar;
class TDBCheckBox;
class IDBPanelControl;

extern const TEnumNames kCtrlGridOrientationNames;

class TDBCtrlGrid : public TControl {
public:
    explicit TDBCtrlGrid(TComponent* owner);
    ~TDBCtrlGrid() override;
    AnsiString ClassName() const override { return "TDBCtrlGrid"; }
    const TPropertyList& Published() const override { return PublishedTable<TDBCtrlGrid>(TControl::Published()); }
    static void DefineProperties(TPublisher<TDBCtrlGrid>& p);

    // Set in code: a data source is not a component of the form.
    TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const { return link_.DataSet(); }

    int ColCount() const { return layout_.ColCount(); }
    void SetColCount(int n);
    int RowCount() const { return layout_.RowCount(); }
    void SetRowCount(int n);
    TDBCtrlGridOrientation Orientation() const { return layout_.Orientation(); }
    void SetOrientation(TDBCtrlGridOrientation o);
    int PanelWidth() const { return panelWidth_; }
    void SetPanelWidth(int w);
    int PanelHeight() const { return panelHeight_; }
    void SetPanelHeight(int h);

    const TCtrlGridLayout& Layout() const { return layout_; }
    // The current record, from 0; -1 without records.
    int CurrentRecord() const;
    // The panel widgets that exist (PanelCount), and the widget of pattern control k on
    // panel i (patterns in the order of the form). Panels past the records are hidden.
    int PanelWidgetCount() const { return int(panels_.size()); }
    QWidget* PanelWidget(int panel) const;
    QWidget* PanelControl(int panel, int pattern) const;
    // Where panel i stands in the grid's widget.
    QRect PanelRect(int panel) const;
    QScrollBar* ScrollBar() const { return scrollBar_; }

    void Move(TCtrlGridMove move);
    // Scrolls the window to a line (a column with goHorizontal).
    void ScrollTo(int line);
    // Turns over the check box `pattern` of panel i's record and saves it.
    void TogglePanel(int panel, TDBCheckBox& pattern);
    // Space: the first check box of the current panel.
    void ToggleCurrent();
    // Reads the records again when the file changed since they were read; true if so.
    bool RefreshIfChanged();
    // Shows the records as they are held now.
    void RefreshPanels();

    bool CanFocus() const override { return true; }
    QWidget* ClientWidget() const override { return patterns_; }
    void Loaded() override;

    // From the widget.
    void Paint(class QPainter& painter);
    bool KeyPressed(int key, Qt::KeyboardModifiers modifiers);
    void Pressed(QPoint at);
    void Wheel(int delta);

protected:
    void ApplyBounds() override;
    void ChildrenChanged() override;

private:
    class TLink : public TDataLink {
    public:
        explicit TLink(TDBCtrlGrid& owner) : owner_(owner) {}
        void ActiveChanged() override { owner_.DataChanged(true); }
        // The records read again keep the window where the user scrolled it.
        void DataSetChanged() override { owner_.DataChanged(false); }
        void DataSetScrolled() override { owner_.DataChanged(true); }
        void RecordChanged(TField*) override { owner_.DataChanged(false); }

    private:
        TDBCtrlGrid& owner_;
    };
    struct TPanelWidgets {
        QWidget* Frame = nullptr;
        std::vector<QWidget*> Controls;
    };
    std::vector<IDBPanelControl*> Patterns() const;
    void DataChanged(bool keepInView);
    void BuildPanels();
    void PlaceScrollBar();
    void SyncScrollBar();

    TLink link_{*this};
    TCtrlGridLayout layout_{1, 3, goVertical};
    int panelWidth_ = 200;
    int panelHeight_ = 72;
    QWidget* patterns_ = nullptr;  // holds the pattern controls, never shown
    QScrollBar* scrollBar_ = nullptr;
    std::vector<TPanelWidgets> panels_;
    std::vector<IDBPanelControl*> builtFor_;
    bool reading_ = false;
    bool refreshQueued_ = false;
};
