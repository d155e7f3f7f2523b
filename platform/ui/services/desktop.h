#pragma once
// The desktop's services behind replaceable slots: opening a web address in the user's
// browser and the clipboard. Tests install the recorders instead of starting a browser.
#include "base/ansistring.h"
#include "base/serviceslot.h"

#include <QImage>

#include <vector>

class IWebService {
public:
    virtual ~IWebService() = default;
    // True when the desktop accepted the address.
    virtual bool OpenUrl(const AnsiString& url) = 0;
};

class IClipboardService {
public:
    virtual ~IClipboardService() = default;
    virtual AnsiString Text() = 0;
    virtual void SetText(const AnsiString& text) = 0;
    // Null when the clipboard holds no picture.
    virtual QImage Image() = 0;
    virtual void SetImage(const QImage& image) = 0;
};

// Default: the desktop's URL opener (QDesktopServices); a headless run opens nothing.
TServiceSlot<IWebService>& WebServiceSlot();
IWebService& WebService();
// Default: the system clipboard (QClipboard).
TServiceSlot<IClipboardService>& ClipboardSlot();
IClipboardService& Clipboard();

class TRecordingWebService : public IWebService {
public:
    bool OpenUrl(const AnsiString& url) override
    {
        opened.push_back(url);
        return result;
    }
    std::vector<AnsiString> opened;
    bool result = true;
};

// A clipboard of its own, so tests neither read nor change the user's.
class TMemoryClipboard : public IClipboardService {
public:
    AnsiString Text() override { return text; }
    void SetText(const AnsiString& t) override { text = t; image = QImage(); }
    QImage Image() override { return image; }
    void SetImage(const QImage& i) override { image = i; text.clear(); }
    AnsiString text;
    QImage image;
};
