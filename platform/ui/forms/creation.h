#pragma once
// What the application's CreateForm needs of a class made from a form description: the
// windows (TForm) and the hidden report forms.
#include "base/component.h"
#include "base/errors.h"

class IFormCreation {
public:
    virtual ~IFormCreation() = default;
    // The form description, usually a Qt resource beside the unit (":/shell/princunt.form");
    // empty for a form built in code.
    virtual AnsiString FormResource() const = 0;
    // Finds the components the class works with by name; raises when one is missing.
    virtual void BindComponents() {}
    // Runs the creation handler (OnCreate).
    virtual void DoCreate() {}
    // The end of creation: a form stored visible is shown.
    virtual void AfterCreation() {}
};

// The component `name` of `form` as a T; EReadError naming both when it is missing or of
// another class.
template <typename T>
T* RequireComponent(TComponent* form, const char* name)
{
    T* found = dynamic_cast<T*>(form->FindComponent(name));
    if (!found)
        throw EReadError("The form " + form->Name() + " has no " + name + " of the expected class");
    return found;
}
