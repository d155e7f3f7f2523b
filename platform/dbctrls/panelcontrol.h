#pragma once
// What a data-aware control offers a control grid that repeats it on every visible panel:
// the control read from the form is the pattern, and the grid makes one widget like it
// per panel and shows in each the value of that panel's record.
#include <string>

class QWidget;
class TDBCtrlGrid;

class IDBPanelControl {
public:
    virtual ~IDBPanelControl() = default;
    // The field the control shows (UTF-8 name).
    virtual std::string PanelField() const = 0;
    // A widget like the control, on `panel` at the control's bounds. It takes no focus:
    // the grid keeps the keyboard.
    virtual QWidget* CreatePanelWidget(QWidget* panel, TDBCtrlGrid* grid, int index) = 0;
    // Shows the field's stored text (UTF-8) of the panel's record; `reference` is what
    // the panel's texts say together, for the accessible name.
    virtual void ShowPanelValue(QWidget* widget, const std::string& text, const QString& reference) = 0;
};
