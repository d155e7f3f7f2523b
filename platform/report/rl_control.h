#pragma once
// The common base of the report's controls (report, bands, printables): a component with
// a parent control and child controls in index order. A parent does not own its
// children; their owner (the report form) does. A control leaves its parent when freed.
#include "base/ansistring.h"
#include "base/component.h"

#include <vector>

class TRlCustomBand;
class TRlCustomReport;
class TRlPrintable;

class TRlReportControl : public TComponent {
public:
    explicit TRlReportControl(TComponent* owner = nullptr);
    ~TRlReportControl() override;

    AnsiString ClassName() const override { return "TRlReportControl"; }

    TRlReportControl* Parent() const { return parent_; }
    // Moves this control to the end of the new parent's children (highest index).
    void SetParent(TRlReportControl* parent);

    int ControlCount() const { return int(children_.size()); }
    // EListError out of range.
    TRlReportControl* Controls(int index) const;
    int IndexOfControl(const TRlReportControl* child) const;

    // The report this control belongs to: itself or the nearest report among its parents.
    virtual TRlCustomReport* Report() const;
    // This control as a band or a printable, or null: asked of every child in every print
    // step, where a type test would cost more than the step itself.
    virtual TRlCustomBand* AsBand() const { return nullptr; }
    virtual TRlPrintable* AsPrintable() const { return nullptr; }

    // Form streaming: children are written inside their parent and adopted when read.
    TComponent* GetParentComponent() const override { return parent_; }
    void GetChildren(const std::function<void(TComponent*)>& proc, const TComponent* root) const override;
    void ReadChild(TComponent* child) override;

private:
    TRlReportControl* parent_ = nullptr;
    std::vector<TRlReportControl*> children_;
};
