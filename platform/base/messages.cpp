#include "messages.h"

#include <cstdio>

namespace {

class HeadlessMessages : public IMessageService {
public:
    int MessageDlg(const AnsiString& text, TMsgDlgType type, unsigned buttons,
                   const AnsiString& caption) override
    {
        std::fprintf(stderr, "%s%s\n", caption.empty() ? "" : (AnsiToUtf8(caption) + ": ").c_str(),
                     AnsiToUtf8(text).c_str());
        if (buttons & mbOK)
            return mrOk;
        if (buttons & mbYes)
            return mrYes;
        return mrCancel;
    }
};

HeadlessMessages g_headless;
IMessageService* g_service = nullptr;

} // namespace

IMessageService* SetMessageService(IMessageService* service)
{
    IMessageService* old = g_service;
    g_service = service;
    return old;
}

IMessageService& MessageService()
{
    return g_service ? *g_service : g_headless;
}

int MessageDlg(const AnsiString& text, TMsgDlgType type, unsigned buttons, const AnsiString& caption)
{
    return MessageService().MessageDlg(text, type, buttons, caption);
}

int TRecordingMessageService::MessageDlg(const AnsiString& text, TMsgDlgType type, unsigned buttons,
                                         const AnsiString& caption)
{
    shown.push_back({text, type, buttons, caption});
    return reply;
}
