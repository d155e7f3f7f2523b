#pragma once
// The one message-box service. Export code and windows ask it; the UI installs a real
// one, tests and headless tools install recorders, and nothing ever blocks without a UI.
#include "ansistring.h"
#include "serviceslot.h"

#include <vector>

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
};

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4,
                          mrIgnore = 5, mrYes = 6, mrNo = 7 };

class IMessageService {
public:
    virtual ~IMessageService() = default;
    // caption empty: the application's title.
    virtual int MessageDlg(const AnsiString& text, TMsgDlgType type, unsigned buttons,
                           const AnsiString& caption) = 0;
};

// The slot: the headless default prints to stderr; the UI sets the Qt boxes as its default.
TServiceSlot<IMessageService>& MessageServiceSlot();
// Installs a service (nullptr restores the default) and returns the previous one.
IMessageService* SetMessageService(IMessageService* service);
IMessageService& MessageService();

int MessageDlg(const AnsiString& text, TMsgDlgType type, unsigned buttons,
               const AnsiString& caption = AnsiString());

// A recorder for tests and tools: remembers every message and answers with `reply`.
class TRecordingMessageService : public IMessageService {
public:
    struct Shown {
        AnsiString text;
        TMsgDlgType type;
        unsigned buttons;
        AnsiString caption;
    };
    int MessageDlg(const AnsiString& text, TMsgDlgType type, unsigned buttons,
                   const AnsiString& caption) override;
    std::vector<Shown> shown;
    int reply = mrOk;
};

// Installs a service for the lifetime of the guard.
class TMessageServiceGuard {
public:
    explicit TMessageServiceGuard(IMessageService* s) : previous_(SetMessageService(s)) {}
    ~TMessageServiceGuard() { SetMessageService(previous_); }
    TMessageServiceGuard(const TMessageServiceGuard&) = delete;
    TMessageServiceGuard& operator=(const TMessageServiceGuard&) = delete;

private:
    IMessageService* previous_;
};
