#pragma once
// File and print dialogs through one service, so tests and headless tools can answer
// them; the Qt one is used when a display is there.
#include "base/ansistring.h"

#include <vector>

struct TFileDialogRequest {
    AnsiString Title;
    // "Description|*.ext|Description|*.ext..." as the save and open dialogs take it.
    AnsiString Filter;
    AnsiString DefaultExt; // without the dot
    FilePath FileName;     // in: proposed name; out: the chosen one (UTF-8)
    int FilterIndex = 1;   // in and out, counted from 1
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

// nullptr restores the default (Qt dialogs with a display; a headless run cancels).
IDialogService* SetDialogService(IDialogService* service);
IDialogService& DialogService();

// Splits "A|*.a|B|*.b" into (description, pattern) pairs.
struct TFilterEntry {
    AnsiString Description;
    AnsiString Pattern;
};
std::vector<TFilterEntry> ParseDialogFilter(const AnsiString& filter);
