// The data-aware edit box on its own: what leaving it and Esc do with an entry, and
// texts outside the report's single-byte encoding kept whole.
#include "data/dataset.h"
#include "dbctrls/dbedit.h"
#include "records/catalogue.h"
#include "ui_testing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

void TypeKeys(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

struct DBEditTest : ::testing::Test {
    QTemporaryDir dir;
    TCatalogue store{dir.filePath("c.db").toStdString()};
    std::unique_ptr<TDataSet> company = store.Company();
    TDataSource source{company.get()};
    TUiTestEnvironment env;
    TForm* form = nullptr;
    TDBEdit* nome = nullptr;
    TDBEdit* cidade = nullptr;

    void SetUp() override
    {
        form = new TForm(Application().Root());
        form->SetBounds(0, 0, 300, 120);
        nome = new TDBEdit(form);
        cidade = new TDBEdit(form);
        for (auto [e, field, top] : {std::tuple{nome, "Nome", 8}, std::tuple{cidade, "Cidade", 40}}) {
            e->SetParent(form);
            e->SetBounds(8, top, 200, 21);
            e->SetDataField(field);
            e->SetDataSource(&source);
        }
        form->Show();
        form->Widget()->activateWindow();
        PumpUntil([this] { return form->Widget()->isActiveWindow(); });
    }
    void TearDown() override
    {
        if (nome)
            nome->SetDataSource(nullptr);
        cidade->SetDataSource(nullptr);
    }
};

TEST_F(DBEditTest, LeavingTheBoxWritesTheEntryAndEscTakesItBack)
{
    nome->LineEdit()->setFocus();
    TypeKeys(nome->LineEdit(), "Olaria");
    EXPECT_EQ(company->State(), TDataSetState::dsEdit);
    EXPECT_EQ(company->FieldByName("Nome").AsString(), "");  // not yet written
    cidade->LineEdit()->setFocus();
    EXPECT_EQ(company->FieldByName("Nome").AsString(), "Olaria");

    TypeKeys(cidade->LineEdit(), "Cunha");
    QTest::keyClick(cidade->LineEdit(), Qt::Key_Escape);
    EXPECT_EQ(cidade->LineEdit()->text().toStdString(), "");
    EXPECT_FALSE(cidade->DataLink().IsModified());
    company->Post();
    TCatalogue again(dir.filePath("c.db").toStdString());
    EXPECT_EQ(again.Company()->FieldByName("Nome").AsString(), "Olaria");
    EXPECT_EQ(again.Company()->FieldByName("Cidade").AsString(), "");
}

// A window freed while one of its boxes has the focus: the focus leaves the box while its
// widget goes, and must not reach the half-destroyed box (the sanitizers catch the call).
TEST_F(DBEditTest, ABoxFreedWithTheFocusWritesNothingAsItGoes)
{
    nome->LineEdit()->setFocus();
    TypeKeys(nome->LineEdit(), "Olaria");
    ASSERT_TRUE(nome->LineEdit()->hasFocus());
    delete nome;
    nome = nullptr;
    EXPECT_EQ(company->FieldByName("Nome").AsString(), "");
    EXPECT_TRUE(env.messages.shown.empty());
}

TEST_F(DBEditTest, ATextOutsideWindows1252IsKeptWhole)
{
    const QString name = QString::fromUtf8("Łódź Cerâmica — 陶器");
    nome->LineEdit()->setFocus();
    TypeKeys(nome->LineEdit(), name);
    company->Post();
    EXPECT_EQ(nome->LineEdit()->text(), name);
    TCatalogue again(dir.filePath("c.db").toStdString());
    EXPECT_EQ(again.Company()->FieldByName("Nome").AsQString(), name);
}

}  // namespace
