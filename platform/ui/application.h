#pragma once
// The application object: title, the default error handler, the application-wide cursor
// and the message loop, over QApplication.
#include "base/ansistring.h"

#include <exception>
#include <functional>

class QApplication;

enum TCursor { crDefault = 0, crHourGlass = -11, crArrow = -2 };

class TApplication {
public:
    // Creates the QApplication when none exists yet (argc/argv are kept alive here).
    TApplication();
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize() {}
    const AnsiString& Title() const { return title_; }
    void SetTitle(const AnsiString& title);

    // Shows the error's text in a message box with a stop icon, titled by the title.
    void ShowException(const std::exception& e);
    // Runs fn; an error it raises goes to ShowException and the program goes on.
    void Guard(const std::function<void()>& fn);

    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor c);

    // Dispatches pending events once (the nested loops of modeless waits use it).
    void ProcessMessages();
    void HandleMessage();
    int Run();
    void Terminate();
    bool Terminated() const { return terminated_; }

private:
    AnsiString title_;
    TCursor cursor_ = crDefault;
    bool terminated_ = false;
    QApplication* ownApp_ = nullptr;
};

// The one application object; created on first use.
TApplication& Application();
