#pragma once
// The application object over QApplication: the title, form creation, the main form, the
// message loop, the default error handler, the application-wide cursor, the application
// hint with its change event, and the routing of shortcut keys, hints and tooltips.
//
//   Application().Initialize();
//   Application().SetTitle("Mercalis");
//   Application().CreateForm(Princ);           // the first form: the main form
//   Application().CreateForm(RptFichaProd);
//   return Application().Run();
#include "base/ansistring.h"
#include "base/component.h"
#include "base/formstream.h"
#include "ui/controls/cursors.h"
#include "ui/forms/creation.h"

#include <exception>
#include <functional>
#include <new>
#include <type_traits>
#include <vector>

class QApplication;
class TForm;
class TImageList;
class TStatusBar;

class TApplication {
public:
    // Creates the QApplication when none exists yet, installs the routing of keys, hints
    // and tooltips, the Qt message boxes (with a display) and the font substitutions.
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The windows' own font for menus, message boxes and dialogs; the classes register
    // from the application's start-up list, before it.
    void Initialize();
    const AnsiString& Title() const { return title_; }
    void SetTitle(const AnsiString& title);

    // The owner of the forms CreateForm makes (unless it is given another).
    TComponent* Root() { return root_; }

    // Creates a form of class T into `ref`: the reference is assigned before T's
    // constructor body runs; then the form description is read, the required components
    // found and OnCreate run (its error goes to the default handler; the form is still
    // completed). A form stored visible is shown at the end. The first TForm made becomes
    // the main form. An error during construction, reading or binding clears the
    // reference, frees what was made and propagates.
    template <typename T>
    void CreateForm(T*& ref, TComponent* owner = nullptr);

    TForm* MainForm() const;
    // Tests stand in a main form of their own (nullptr: none).
    void SetMainForm(TForm* form);
    // Makes a form made without CreateForm known by its name (tests' stand-ins).
    void RegisterForm(TComponent* form);
    // Frees every form the application owns (the program does this after Run, while Qt
    // is still there); no close handler runs.
    void DestroyForms();
    // The forms CreateForm made that still exist, by name ("Princ"); form descriptions
    // reach their components as "Princ.ImageNaveg".
    TComponent* FindForm(std::string_view name) const;

    // Shows the main form, then dispatches messages until Terminate. Returns 0.
    int Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Tests that closed a main form start the next case afresh.
    void ResetTerminated() { terminated_ = false; }
    // Dispatches pending events once (the nested waits of modeless previews use it).
    void ProcessMessages();
    // A long job inside a handler lets the window system's own events through with this
    // between its steps: the painting reaches the screen and the desktop sees the program
    // answer. The user's clicks and keys wait until the job is done.
    void ProcessSystemEvents();
    // True inside ProcessSystemEvents: whatever runs now runs in the middle of a job.
    bool HoldingUserInput() const { return holdingInput_ > 0; }
    // Waits for and dispatches events (at most 50 ms), then runs the idle work.
    void HandleMessage();
    // The idle work: the hint under the mouse becomes the application's hint.
    void Idle();

    // The default error handler: the error's text in a message box with a stop icon,
    // titled by the title.
    void ShowException(const std::exception& e);
    // Runs fn; an error it raises goes to ShowException and the program goes on. Every
    // entry from Qt into the windows' handlers goes through here.
    void Guard(const std::function<void()>& fn);

    // The application-wide cursor: anything but crDefault shows over every window of the
    // application until it is set back.
    int Cursor() const { return cursor_; }
    void SetCursor(int cursor);

    // The application's hint (the long part of the hint under the mouse or of the
    // highlighted menu item). A change fires OnHint and shows in the main status line.
    const AnsiString& Hint() const { return hint_; }
    void SetHint(const AnsiString& hint);
    const TNotifyEvent& OnHint() const { return onHint_; }
    void SetOnHint(TNotifyEvent e) { onHint_ = std::move(e); }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool on) { showHint_ = on; }

    // The main form's status bar whose panel 0 is the main status line: the first
    // status bar the main form owns with AutoHint on.
    TStatusBar* MainStatusBar() const;
    // Writes the main status line (nothing happens without a main status bar).
    void SetStatusText(const AnsiString& text);
    AnsiString StatusText() const;
    // An image list of the main form by name ("ImageNaveg"); null when it has none.
    TImageList* MainImageList(std::string_view name) const;

private:
    template <typename T>
    void Complete(T* form, T*& ref);
    AnsiString title_;
    TComponent* root_;
    TForm* mainForm_ = nullptr;
    std::weak_ptr<const void> mainAlive_;
    std::vector<std::pair<TComponent*, std::weak_ptr<const void>>> forms_;
    int cursor_ = 0;
    bool terminated_ = false;
    int holdingInput_ = 0;
    bool showHint_ = true;
    AnsiString hint_;
    TNotifyEvent onHint_;
    QApplication* ownApp_ = nullptr;
    class TEventRouter* router_ = nullptr;
};

// The one application object; created on first use.
TApplication& Application();

// Sets the application cursor for its lifetime and puts the previous one back.
class TCursorGuard {
public:
    explicit TCursorGuard(int cursor) : previous_(Application().Cursor()) { Application().SetCursor(cursor); }
    ~TCursorGuard() { Application().SetCursor(previous_); }
    TCursorGuard(const TCursorGuard&) = delete;
    TCursorGuard& operator=(const TCursorGuard&) = delete;

private:
    int previous_;
};

template <typename T>
void TApplication::CreateForm(T*& ref, TComponent* owner)
{
    static_assert(std::is_base_of_v<TComponent, T> && std::is_base_of_v<IFormCreation, T>,
                  "CreateForm makes components that come from a form description");
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    // The reference points at the form before its constructor body runs, so the body and
    // everything it calls may already use it.
    void* memory = ::operator new(sizeof(T));
    ref = static_cast<T*>(memory);
    T* form = nullptr;
    try {
        form = ::new (memory) T(owner ? owner : Root());
    } catch (...) {
        ::operator delete(memory);
        ref = nullptr;
        throw;
    }
    Complete(form, ref);
}

template <typename T>
void TApplication::Complete(T* form, T*& ref)
{
    try {
        const AnsiString resource = form->FormResource();
        if (!resource.empty())
            ReadFormFile(form, resource);
        form->BindComponents();
    } catch (...) {
        ref = nullptr;
        delete form;
        throw;
    }
    RegisterForm(form);
    Guard([form] { form->DoCreate(); });
    form->AfterCreation();
}
