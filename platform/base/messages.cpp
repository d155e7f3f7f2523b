/*
 * Sends MessageDlg calls through one process-wide slot that is consulted at the time of the call,
 * so a newly installed service answers from the next message on. The slot's default writes to
 * stderr and picks a reply from the buttons offered; the recorder stores the message and gives a
 * preset reply.
 */
#include "messages.h"

#include <cstdio>

namespace {

class HeadlessMessages : public IMessageService {
public:
    int MessageDlg(const AnsiString& text, TMsgDlgType type, unsigned buttons,
                   const AnsiString& caption) override
    {
        // The temporary string behind c_str() lives until the fprintf call is complete.
        std::fprintf(stderr, "%s%s\n", caption.empty() ? "" : (AnsiToUtf8(caption) + ": ").c_str(),
                     AnsiToUtf8(text).c_str());
        // OK wins over Yes: mbYes | mbNo gives mrYes, while mbRetry | mbCancel falls through to
        // mrCancel.
        if (buttons & mbOK)
            return mrOk;
        if (buttons & mbYes)
            return mrYes;
        return mrCancel;
    }
};

HeadlessMessages g_headless;

} // namespace

TServiceSlot<IMessageService>& MessageServiceSlot()
{
    static TServiceSlot<IMessageService> slot(g_headless);
    return slot;
}

IMessageService* SetMessageService(IMessageService* service)
{
    return MessageServiceSlot().Install(service);
}

IMessageService& MessageService()
{
    return MessageServiceSlot().Get();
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
