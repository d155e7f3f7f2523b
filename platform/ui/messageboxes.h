#pragma once
// Message boxes shown with Qt; installed by the application object.
#include "base/messages.h"

class TQtMessageService : public IMessageService {
public:
    int MessageDlg(const AnsiString& text, TMsgDlgType type, unsigned buttons,
                   const AnsiString& caption) override;
};

// Installs the Qt message boxes unless a test or tool has installed its own service.
void InstallQtMessageService();
