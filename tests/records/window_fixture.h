#pragma once
// The record windows' test bed: a catalogue file made current, the shared stand-in main
// window "Princ" with its recorders for message boxes, file dialogs and the clipboard.
#include "records/catalogue.h"
#include "ui/app/registry.h"
#include "ui_testing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        JanelasAbertas.fill(false);
        store = std::make_unique<TCatalogue>(path);
        SetCurrentCatalogue(store.get());
        env = std::make_unique<TUiTestEnvironment>();
        princ = env->main;
    }
    void TearDown() override
    {
        env.reset();  // the windows go with it
        SetCurrentCatalogue(nullptr);
        JanelasAbertas.fill(false);
    }

    // Lets freed windows go and queued work run.
    static void Settle() { DeliverPostedEvents(); }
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
    // With MERCALIS_SHOTS set to a folder, saves a picture of the main window there.
    void Shot(const char* name)
    {
        const QByteArray folder = qgetenv("MERCALIS_SHOTS");
        if (folder.isEmpty())
            return;
        Settle();
        princ->Widget()->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
    }
    std::string Status() const { return AnsiToUtf8(Application().StatusText()); }
    // What a message box showed last ("" when nothing).
    std::string LastMessage() const
    {
        return messages().shown.empty() ? std::string() : AnsiToUtf8(messages().shown.back().text);
    }
    TRecordingMessageService& messages() const { return env->messages; }
    TRecordingDialogService& dialogs() const { return env->dialogs; }
    TMemoryClipboard& clipboard() const { return env->clipboard; }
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
    std::unique_ptr<TUiTestEnvironment> env;
    TForm* princ = nullptr;
};
