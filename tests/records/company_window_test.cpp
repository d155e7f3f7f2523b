// The company window on a real catalogue file: its layout and tab order, OK and Cancelar
// waiting for a change, Enter and Esc following them, and the close box with and without
// unsaved changes. The company record is read back from the file.
#include "window_fixture.h"

#include "dbctrls/dbedit.h"
#include "records/empresaunt.h"
#include "records/produnt.h"
#include "records/represunt.h"
#include "ui/controls/extctrls.h"
#include "ui/controls/stdctrls.h"

#include <QLineEdit>
#include <QTest>

namespace {

// Adds helpers to open the window, read a field back from disk and type into an edit. CadEmpresa
// is a global pointer, so a test calls Open() again after a close instead of keeping the old
// value.
class CompanyWindowTest : public WindowTest {
protected:
    TCadEmpresa* Open()
    {
        OpenOrShow(jaEmpresa, CadEmpresa);
        Settle();
        return CadEmpresa;
    }
    std::string Stored(const char* field)
    {
        // A second catalogue on the same path sees what reached the file, not what the window
        // still holds in its edits.
        TCatalogue again(path);
        return again.Company()->FieldByName(field).AsString();
    }
    void Type(TDBEdit* e, const QString& text)
    {
        e->LineEdit()->setFocus();
        // With everything selected, the typed keys replace the old text instead of being added to
        // it.
        e->LineEdit()->selectAll();
        TypeKeys(e->LineEdit(), text);
    }
};

TEST_F(CompanyWindowTest, IsLaidOutAsStoredWithTheTwelveFieldsInTabOrder)
{
    TCadEmpresa* w = Open();
    EXPECT_TRUE(JanelasAbertas[jaEmpresa]);
    EXPECT_EQ(AnsiToUtf8(w->Caption()), "Cadastro da Empresa");
    EXPECT_EQ(w->ClientWidth(), 429);
    EXPECT_EQ(w->ClientHeight(), 295);
    EXPECT_EQ(w->BorderStyle(), bsSingle);
    EXPECT_EQ(w->Bevel1->Height(), 23);
    EXPECT_EQ(w->Bevel1->Shape(), bsBottomLine);
    // The rows stand in tab order, because the loop below builds the expected tab list from them
    // before the two buttons are added.
    struct Field { TDBEdit* edit; const char* field; int width; const char* label; };
    const Field fields[] = {
        {w->EditNome, "Nome", 293, "Nome"},           {w->EditEndereco, "Endereco", 293, "Endereço"},
        {w->EditBairro, "Bairro", 125, "Bairro"},     {w->EditCidade, "Cidade", 188, "Cidade"},
        {w->EditEstado, "Estado", 30, "UF"},          {w->EditCEP, "CEP", 71, "CEP"},
        {w->EditTelefone, "Telefone", 90, "Telefone"}, {w->EditFax, "Fax", 93, "Fax"},
        {w->EditEmail, "Email", 189, "Email"},        {w->EditHomepage, "Homepage", 226, "Homepage"},
        {w->EditCNPJ, "CNPJ", 189, "CNPJ/CGC"},       {w->EditIE, "IE", 189, "Insc. Est."},
    };
    std::vector<TControl*> expected;
    for (const Field& f : fields) {
        SCOPED_TRACE(f.field);
        EXPECT_EQ(AnsiToUtf8(f.edit->DataField()), f.field);
        EXPECT_EQ(f.edit->Width(), f.width);
        EXPECT_EQ(f.edit->Height(), 21);
        EXPECT_EQ(f.edit->Widget()->accessibleName().toStdString(), f.label);
        // 429 is the client width checked above, so no edit may run past the right side of the
        // window.
        EXPECT_LE(f.edit->Left() + f.edit->Width(), 429);
        expected.push_back(f.edit);
    }
    expected.push_back(w->ButOK);
    expected.push_back(w->Cancelar);
    EXPECT_EQ(w->TabList(), expected);
    for (TButton* b : {w->ButOK, w->Cancelar}) {
        EXPECT_EQ(b->Width(), 75);
        EXPECT_EQ(b->Height(), 25);
        EXPECT_FALSE(b->Enabled());
    }
    // Centred below the fields.
    EXPECT_NEAR((w->ButOK->Left() + w->Cancelar->Left() + w->Cancelar->Width()) / 2.0, 429 / 2.0, 1.0);
    // Default ties Enter to OK and Cancel ties Esc to Cancelar; the key presses in the tests below
    // depend on both.
    EXPECT_TRUE(w->ButOK->Default());
    EXPECT_TRUE(w->Cancelar->Cancel());
    Shot("empresa-vazia");
}

TEST_F(CompanyWindowTest, EnterAndEscDoNothingUntilAFieldChangesAndTheCloseBoxCloses)
{
    TCadEmpresa* w = Open();
    // Both buttons are still disabled, so the keys have nothing to press and the window must stay
    // open.
    QTest::keyClick(w->EditNome->LineEdit(), Qt::Key_Return);
    QTest::keyClick(w->EditNome->LineEdit(), Qt::Key_Escape);
    Settle();
    EXPECT_TRUE(JanelasAbertas[jaEmpresa]);
    w->Close();
    Settle();
    EXPECT_FALSE(JanelasAbertas[jaEmpresa]);
    // With nothing changed, the close box must not ask about saving.
    EXPECT_TRUE(messages().shown.empty());
}

TEST_F(CompanyWindowTest, OkSavesAndCancelarDropsTheChangesBothClosing)
{
    struct Case { const char* how; const char* stored; };
    // The order matters, as all four passes use one file. The two that drop the change come first,
    // while Nome is still empty. OK then stores Olaria, and Enter types a different name so that
    // its save can be told from the one before.
    const Case cases[] = {{"Cancelar", ""}, {"Esc", ""}, {"OK", "Olaria"}, {"Enter", "Olaria Nova"}};
    const char* typed[] = {"Olaria", "Olaria", "Olaria", "Olaria Nova"};
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        TCadEmpresa* w = Open();
        // The typed array runs parallel to the cases, so i has to advance exactly once in each
        // pass.
        Type(w->EditNome, typed[i++]);
        EXPECT_TRUE(w->ButOK->Enabled());
        EXPECT_TRUE(w->Cancelar->Enabled());
        // As a std::string, the comparisons below test the letters and not the addresses of the
        // literals.
        const std::string how = c.how;
        if (how == "Cancelar")
            w->Cancelar->Click();
        else if (how == "OK")
            w->ButOK->Click();
        else
            QTest::keyClick(w->EditNome->LineEdit(), how == "Esc" ? Qt::Key_Escape : Qt::Key_Return);
        Settle();
        EXPECT_FALSE(JanelasAbertas[jaEmpresa]);
        EXPECT_EQ(Stored("Nome"), c.stored);
    }
    EXPECT_TRUE(messages().shown.empty());
}

TEST_F(CompanyWindowTest, TheCloseBoxWithUnsavedChangesAsksWhetherToSave)
{
    TCadEmpresa* w = Open();
    Type(w->EditCNPJ, "12.345.678/0001-90");
    // The reply has to be in place before Close() asks. Cancel leaves the window open, and the
    // second close saves the same text without retyping, which shows that cancelling did not drop
    // it.
    messages().reply = mrCancel;
    w->Close();
    Settle();
    EXPECT_EQ(LastMessage(), "Gravar as alterações?");
    EXPECT_TRUE(JanelasAbertas[jaEmpresa]);
    messages().reply = mrYes;
    w->Close();
    Settle();
    EXPECT_FALSE(JanelasAbertas[jaEmpresa]);
    EXPECT_EQ(Stored("CNPJ"), "12.345.678/0001-90");

    // What was saved is what the next window shows.
    w = Open();
    EXPECT_EQ(w->EditCNPJ->LineEdit()->text().toStdString(), "12.345.678/0001-90");
    Shot("empresa-preenchida");
}

}  // namespace

namespace {

// Without a catalogue (none could be opened) the windows still open, empty and read-only.
TEST(RecordWindowsWithoutACatalogue, OpenEmptyAndTakeNoTyping)
{
    // No fixture prepares the globals for a plain TEST, so the open flags and the current
    // catalogue are cleared here before any window opens.
    JanelasAbertas.fill(false);
    SetCurrentCatalogue(nullptr);
    TUiTestEnvironment env;
    OpenOrShow(jaEmpresa, CadEmpresa);
    OpenOrShow(jaProdutos, CadProdutos);
    OpenOrShow(jaRepresentantes, CadRepresentantes);
    DeliverPostedEvents();
    // One edit from each of the three windows is tried: it must report itself read-only and also
    // stay empty when keys are sent to it.
    for (TDBEdit* e : {CadEmpresa->EditNome, CadProdutos->EditRef, CadRepresentantes->EditNome}) {
        EXPECT_TRUE(e->LineEdit()->isReadOnly());
        QTest::keyClicks(e->LineEdit(), "abc");
        EXPECT_EQ(e->LineEdit()->text().toStdString(), "");
    }
    // The click must leave the panel disabled and, as checked below, bring up no message.
    CadProdutos->ToolButton5->Click();
    EXPECT_FALSE(CadProdutos->Panel->Enabled());
    EXPECT_FALSE(CadEmpresa->ButOK->Enabled());
    EXPECT_TRUE(env.messages.shown.empty());
    // The flags are global and outlive this test, so they are cleared again for whatever runs next
    // in the same process.
    JanelasAbertas.fill(false);
}

}  // namespace
