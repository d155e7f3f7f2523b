#pragma once
// What window tests share: a stand-in main form (an MDI frame named "Princ" with the main
// status line and the two image lists), recorders installed over every service, and event
// pumping without timed waits.
//
//   TUiTestEnvironment env;                  // main form, recorders
//   Application().CreateForm(CadProdutos);   // an MDI child of env.main
//   EXPECT_EQ(Application().StatusText(), "Modo de Visualização...");
//   DeliverPostedEvents();                   // frees what closed with caFree
#include "base/messages.h"
#include "ui/app/application.h"
#include "ui/controls/comctrls.h"
#include "ui/controls/imagelist.h"
#include "ui/forms/form.h"
#include "ui/services/desktop.h"
#include "ui/services/dialogs.h"

#include <functional>
#include <memory>

// An MDI frame of 716 x 544 with a status bar (AutoHint, one panel of 440 pixels) and the
// image lists ImageMenuPrinc (13 pictures) and ImageNaveg (12), plain coloured squares.
class TTestMainForm : public TForm {
public:
    explicit TTestMainForm(TComponent* owner);
    AnsiString ClassName() const override { return "TTestMainForm"; }
    TStatusBar* StatusBar = nullptr;
    TImageList* ImageMenuPrinc = nullptr;
    TImageList* ImageNaveg = nullptr;
};

class TUiTestEnvironment {
public:
    // withMainForm false: no main form (for tests of start-up itself).
    explicit TUiTestEnvironment(bool withMainForm = true);
    ~TUiTestEnvironment();
    TUiTestEnvironment(const TUiTestEnvironment&) = delete;
    TUiTestEnvironment& operator=(const TUiTestEnvironment&) = delete;

    TTestMainForm* main = nullptr;
    TRecordingMessageService messages;
    TRecordingDialogService dialogs;
    TRecordingWebService web;
    TMemoryClipboard clipboard;

private:
    TMessageServiceGuard messageGuard_{&messages};
    TServiceSlot<IDialogService>::Guard dialogGuard_;
    TServiceSlot<IWebService>::Guard webGuard_;
    TServiceSlot<IClipboardService>::Guard clipboardGuard_;
};

// Runs what was posted (deferred frees, queued calls) until nothing is left.
void DeliverPostedEvents();
// Processes events until `done` holds or `rounds` passes have run; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, int rounds = 500);
