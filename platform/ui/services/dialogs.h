#pragma once
// File and print dialogs through one service slot, so tests and headless tools can answer
// them; the Qt dialogs are the default when a display is there, a headless run cancels.
#include "base/ansistring.h"
#include "base/serviceslot.h"

#include <deque>
#include <vector>

enum class TFileDialogKind { Open, OpenPicture, Save };

struct TFileDialogRequest {
    TFileDialogKind Kind = TFileDialogKind::Save;
    AnsiString Title;
    // "Description|*.ext|Description|*.ext..." as the save and open dialogs take it.
    AnsiString Filter;
    AnsiString DefaultExt; // without the dot
    FilePath FileName;     // in: proposed name; out: the chosen one (UTF-8)
    FilePath InitialDir;
    int FilterIndex = 1;   // in and out, counted from 1
    bool OverwritePrompt = false;
    bool FileMustExist = false;
};

struct TPrintRequest {
    int MinPage = 1;
    int MaxPage = 1;
    int FromPage = 1; // out
    int ToPage = 1;   // out
    int Copies = 1;   // out
};

class QPrinter;

class IDialogService {
public:
    virtual ~IDialogService() = default;
    virtual bool SaveDialog(TFileDialogRequest& request) = 0;
    virtual bool OpenDialog(TFileDialogRequest& request) = 0;
    // Sets up `printer` (the chosen device and its options); false when cancelled.
    virtual bool PrintDialog(QPrinter& printer, TPrintRequest& request) = 0;
};

TServiceSlot<IDialogService>& DialogServiceSlot();
// nullptr restores the default.
IDialogService* SetDialogService(IDialogService* service);
IDialogService& DialogService();

// Appends the default extension to a name typed without one: the chosen type's own
// extension, else DefaultExt. "*.pdf" -> "pdf"; a pattern "*.*" gives none.
FilePath WithDefaultExtension(const FilePath& fileName, const TFileDialogRequest& request);

// Splits "A|*.a|B|*.b" into (description, pattern) pairs.
struct TFilterEntry {
    AnsiString Description;
    AnsiString Pattern;
};
std::vector<TFilterEntry> ParseDialogFilter(const AnsiString& filter);

// For tests: records every request and answers from a queue (cancel when it is empty).
// An answer's file name goes through WithDefaultExtension, as the real dialog's does.
class TRecordingDialogService : public IDialogService {
public:
    struct Answer {
        bool accept = true;
        FilePath fileName;
        int filterIndex = 0; // 0: keep the request's
    };
    bool SaveDialog(TFileDialogRequest& request) override { return Answer_(request); }
    bool OpenDialog(TFileDialogRequest& request) override { return Answer_(request); }
    bool PrintDialog(QPrinter& printer, TPrintRequest& request) override;

    std::vector<TFileDialogRequest> requests;
    std::vector<TPrintRequest> printRequests;
    std::deque<Answer> answers;

private:
    bool Answer_(TFileDialogRequest& request);
};
