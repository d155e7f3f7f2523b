/*
 * Puts the Qt browser opener and the Qt clipboard behind replaceable slots. WebService() and
 * Clipboard() ask their slot at each call, so callers that fetch the service when they need it get
 * whatever the slot holds then.
 */
#include "ui/services/desktop.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

namespace {

bool Headless()
{
    const QString p = QGuiApplication::platformName();
    return p == "offscreen" || p == "minimal";
}

class DesktopWeb : public IWebService {
public:
    bool OpenUrl(const AnsiString& url) override
    {
        // Checked first, so an offscreen or minimal run reports false without starting a browser.
        if (Headless())
            return false;
        return QDesktopServices::openUrl(QUrl(AnsiToQString(url), QUrl::StrictMode));
    }
};

class SystemClipboard : public IClipboardService {
public:
    AnsiString Text() override { return QStringToAnsi(QGuiApplication::clipboard()->text()); }
    void SetText(const AnsiString& t) override { QGuiApplication::clipboard()->setText(AnsiToQString(t)); }
    QImage Image() override { return QGuiApplication::clipboard()->image(); }
    void SetImage(const QImage& i) override { QGuiApplication::clipboard()->setImage(i); }
};

} // namespace

TServiceSlot<IWebService>& WebServiceSlot()
{
    // The service is declared before its slot, so it is built first and destroyed last.
    static DesktopWeb web;
    static TServiceSlot<IWebService> slot(web);
    return slot;
}

IWebService& WebService()
{
    return WebServiceSlot().Get();
}

TServiceSlot<IClipboardService>& ClipboardSlot()
{
    static SystemClipboard clipboard;
    static TServiceSlot<IClipboardService> slot(clipboard);
    return slot;
}

IClipboardService& Clipboard()
{
    return ClipboardSlot().Get();
}
