#pragma once
// The persistent base: objects whose published properties form descriptions read and
// write, and whose Assign is the copy operation.
#include "errors.h"
#include "object.h"

class TPersistent : public TObject {
public:
    AnsiString ClassName() const override { return "TPersistent"; }
    // Copies `source` into this object. The base refuses: a nil source or a class that
    // cannot be copied raises EConvertError, as the class library's assignment does.
    virtual void Assign(const TPersistent* source);

protected:
    [[noreturn]] void AssignError(const TPersistent* source) const;
};
