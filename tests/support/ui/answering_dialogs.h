#pragma once
// A dialog service that answers the save dialog as told and keeps what each dialog was
// asked; the open and print dialogs are cancelled.
//
//   TAnsweringDialogs dialogs;
//   dialogs.index = 2;                 // the chosen format, from 1
//   dialogs.name = dir + "/ficha.pdf"; // given back as typed
//   dialogs.answer = false;            // or: the user cancels
#include "base/ansistring.h"
#include "ui/services/dialogs.h"

#include <QPrinter>

#include <vector>

class TAnsweringDialogs : public IDialogService {
public:
    bool SaveDialog(TFileDialogRequest& request) override
    {
        saves.push_back(request);
        request.FilterIndex = index;
        request.FileName = name;
        return answer;
    }
    bool OpenDialog(TFileDialogRequest&) override { return false; }
    bool PrintDialog(QPrinter& printer, TPrintRequest& request) override
    {
        prints.push_back(request);
        printerCopies = printer.copyCount();
        return false;
    }

    // The last request as it was asked; an empty one before the dialog opened.
    TFileDialogRequest LastSave() const { return saves.empty() ? TFileDialogRequest{} : saves.back(); }
    TPrintRequest LastPrint() const { return prints.empty() ? TPrintRequest{} : prints.back(); }

    int index = 1;
    FilePath name;
    bool answer = true;

    std::vector<TFileDialogRequest> saves;
    std::vector<TPrintRequest> prints;
    int printerCopies = 0;  // the printer's copies when the print dialog last opened
};
