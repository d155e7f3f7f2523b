#pragma once
// The record windows' test bed: a catalogue file made current, a stand-in main window
// "Princ" (an MDI frame with the main status line and the navigation pictures), and
// recorders for message boxes, file dialogs and the clipboard.
#include "base/messages.h"
#include "records/catalogue.h"
#include "ui/app/application.h"
#include "ui/app/registry.h"
#include "ui/controls/comctrls.h"
#include "ui/controls/imagelist.h"
#include "ui/forms/form.h"
#include "ui/services/desktop.h"
#include "ui/services/dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application().Initialize();
        JanelasAbertas.fill(false);
        store = std::make_unique<TCatalogue>(path);
        SetCurrentCatalogue(store.get());
        MakePrinc();
        previousDialogs_ = DialogServiceSlot().Install(&dialogs);
        previousClipboard_ = ClipboardSlot().Install(&clipboard);
    }
    void TearDown() override
    {
        DialogServiceSlot().Install(previousDialogs_);
        ClipboardSlot().Install(previousClipboard_);
        Settle();
        Application().DestroyForms();  // the child windows, which the application owns
        Application().SetMainForm(nullptr);
        delete princ;
        Settle();
        SetCurrentCatalogue(nullptr);
        JanelasAbertas.fill(false);
    }

    void MakePrinc()
    {
        princ = new TForm(nullptr);
        princ->SetName("Princ");
        princ->SetFormStyle(fsMDIForm);
        princ->SetBounds(0, 0, 716, 544);
        statusBar = new TStatusBar(princ);
        statusBar->SetName("StatusBar");
        statusBar->SetParent(princ);
        statusBar->SetAlign(alBottom);
        statusBar->SetAutoHint(true);
        static_cast<TStatusPanel*>(statusBar->Panels()->Add())->SetWidth(440);
        auto* images = new TImageList(princ);
        images->SetName("ImageNaveg");
        for (int i = 0; i < 12; ++i) {
            QPixmap p(16, 16);
            p.fill(QColor::fromHsv(i * 30, 200, 200));
            images->Add(p);
        }
        Application().SetMainForm(princ);
        Application().RegisterForm(princ);
        princ->Show();
    }

    // Types as the keyboard does, accented letters too.
    static void TypeKeys(QWidget* w, const QString& text)
    {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w, &release);
        }
    }
    // Lets freed windows go and queued work run.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // With MERCALIS_SHOTS set to a folder, saves a picture of the main window there.
    void Shot(const char* name)
    {
        const QByteArray folder = qgetenv("MERCALIS_SHOTS");
        if (folder.isEmpty())
            return;
        Settle();
        princ->Widget()->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }
    std::string Status() const { return AnsiToUtf8(statusBar->Panel(0)->Text()); }
    // What the default error handler showed last ("" when nothing).
    std::string LastMessage() const
    {
        return messages.shown.empty() ? std::string() : AnsiToUtf8(messages.shown.back().text);
    }
    // Runs a handler as Qt would: an error goes to the default handler.
    template <typename F>
    void AsFromQt(F f) { Application().Guard(f); }

    void AddProduct(const std::map<std::string, std::string>& values)
    {
        auto ds = store->Products();
        ds->Insert();
        for (const auto& [k, v] : values)
            ds->FieldByName(k).SetAsString(v);
        ds->Post();
    }

    QTemporaryDir dir;
    std::string path = dir.filePath("catalogue.db").toStdString();
    std::unique_ptr<TCatalogue> store;
    TForm* princ = nullptr;
    TStatusBar* statusBar = nullptr;
    TRecordingMessageService messages;
    TMessageServiceGuard messageGuard{&messages};
    TRecordingDialogService dialogs;
    TMemoryClipboard clipboard;

private:
    IDialogService* previousDialogs_ = nullptr;
    IClipboardService* previousClipboard_ = nullptr;
};
