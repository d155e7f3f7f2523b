#pragma once
// Message boxes shown with Qt; the application object makes them the default.
#include "base/messages.h"

class TQtMessageService : public IMessageService {
public:
    int MessageDlg(const AnsiString& text, TMsgDlgType type, unsigned buttons,
                   const AnsiString& caption) override;
};

// With a display, the Qt boxes become the default under whatever a test or tool installed;
// a headless run keeps the default that never blocks.
void InstallQtMessageService();
