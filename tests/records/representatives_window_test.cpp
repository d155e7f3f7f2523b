// The representatives window on a real catalogue file: its layout, the actions with their
// shortcuts and enabled states, the buttons following them, view mode refusing typing,
// resizing, and what is read back from the file.
#include "window_fixture.h"

#include "data/dataset.h"
#include "dbctrls/dbedit.h"
#include "records/represunt.h"
#include "ui/actions/actions.h"
#include "ui/controls/comctrls.h"

#include <QLineEdit>
#include <QTest>

namespace {

// Drives the representatives window through key events and checks both what it shows and what
// reaches the catalogue file. SetUp stores three records before a test opens the window; Open,
// Press and Settle then run the event queue, so the checks see finished work. Name and Actions
// read the live window, while Stored reopens the file as a second catalogue. The tests build on
// the record the previous step left current, so the order of key presses matters.
class RepresentativesWindowTest : public WindowTest {
protected:
    // The base SetUp comes first because it creates the store these inserts go to. The names go in
    // out of order (Carlos, Ana, Bruno), so finding Ana first later proves sorting by name rather
    // than by insertion.
    void SetUp() override
    {
        WindowTest::SetUp();
        auto ds = store->Representatives();
        for (const char* n : {"Carlos", "Ana", "Bruno"}) {
            ds->Insert();
            ds->FieldByName("Nome").SetAsString(n);
            ds->FieldByName("Cidade").SetAsString(std::string("Cidade de ") + n);
            ds->Post();
        }
    }
    // The global pointer is read again after Settle instead of keeping a copy from before the
    // queued work ran.
    TCadRepresentantes* Open()
    {
        OpenOrShow(jaRepresentantes, CadRepresentantes);
        Settle();
        return CadRepresentantes;
    }
    // Asks the navigator's dataset for the current record, so it tells where the cursor is without
    // depending on what the edit box displays.
    std::string Name() { return CadRepresentantes->Navigator()->DataSet().FieldByName("Nome").AsString(); }
    // A key as the user presses it in the window.
    void Press(Qt::Key key)
    {
        // The key goes to the inner line edit, where the focus would be, so a shortcut has to work
        // even while a text field receives the keys.
        QTest::keyClick(CadRepresentantes->EditNome->LineEdit(), key, Qt::AltModifier);
        Settle();
    }
    // "FPNLIDESC" for the actions first..cancel, '.' where disabled.
    std::string Actions()
    {
        TCadRepresentantes* w = CadRepresentantes;
        std::string s;
        const char* letters = "FPNLIDESC";
        int i = 0;
        for (TAction* a : {w->TabPrimeiro, w->TabAnt, w->TabProx, w->TabUlt, w->TabNovo, w->TabDel,
                           w->TabEdit, w->TabSav, w->TabCancel}) {
            s += a->Enabled() ? letters[i] : '.';
            ++i;
        }
        return s;
    }
    std::vector<std::string> Stored()
    {
        // A second catalogue on the same path sees just what was written to the file; an edit
        // still pending in the window does not show up here.
        TCatalogue again(path);
        auto ds = again.Representatives();
        std::vector<std::string> names;
        for (ds->First(); !ds->Eof(); ds->Next())
            names.push_back(ds->FieldByName("Nome").AsString());
        return names;
    }
};

TEST_F(RepresentativesWindowTest, IsLaidOutAsStoredWithTheActionListAndNoReloadButton)
{
    TCadRepresentantes* w = Open();
    EXPECT_EQ(AnsiToUtf8(w->Caption()), "Cadastro de Representantes");
    EXPECT_EQ(w->BorderStyle(), bsSizeable);
    EXPECT_EQ(Name(), "Ana");  // by name
    struct Field { TDBEdit* edit; const char* field; int width; const char* label; };
    // The rows stand in tab order, since the loop below collects them into the expected tab
    // sequence.
    const Field fields[] = {
        {w->EditNome, "Nome", 293, "Nome"},           {w->EditEndereco, "Endereco", 293, "Endereço"},
        {w->EditBairro, "Bairro", 125, "Bairro"},     {w->EditCidade, "Cidade", 188, "Cidade"},
        {w->EditEstado, "Estado", 30, "UF"},          {w->EditCEP, "CEP", 71, "CEP"},
        {w->EditTelefone, "Telefone", 90, "Telefone"}, {w->EditFax, "Fax", 93, "Fax"},
        {w->EditEmail, "Email", 230, "Email"},        {w->EditHomepage, "Homepage", 230, "Homepage"},
    };
    std::vector<TControl*> order;
    for (const Field& f : fields) {
        SCOPED_TRACE(f.field);
        EXPECT_EQ(AnsiToUtf8(f.edit->DataField()), f.field);
        EXPECT_EQ(f.edit->Width(), f.width);
        EXPECT_EQ(f.edit->Height(), 21);
        EXPECT_EQ(f.edit->Widget()->accessibleName().toStdString(), f.label);
        // No field may start above the lower edge of the control bar, or the bar would cover it.
        EXPECT_GE(f.edit->Top(), w->ControlBar1->Height());
        order.push_back(f.edit);
    }
    std::vector<TControl*> tabs = w->TabList();
    // Cuts off controls that come after the ten fields. Taking the smaller size keeps a short list
    // short, so a missing field fails the comparison instead of being padded with null.
    tabs.resize(std::min(tabs.size(), order.size()));
    EXPECT_EQ(tabs, order);

    struct Act { TAction* action; const char* shortcut; int image; bool visible; };
    // Same order as the action list; the first nine rows also match the tool bar buttons, and the
    // invisible tenth has no button.
    const Act acts[] = {
        {w->TabPrimeiro, "Alt+Up", 0, true},   {w->TabAnt, "Alt+Left", 1, true},
        {w->TabProx, "Alt+Right", 2, true},    {w->TabUlt, "Alt+Down", 3, true},
        {w->TabNovo, "Alt+Ins", 4, true},      {w->TabDel, "Alt+Del", 5, true},
        {w->TabEdit, "Alt+E", 6, true},        {w->TabSav, "Alt+S", 7, true},
        {w->TabCancel, "Alt+C", 8, true},      {w->TabReload, "Alt+R", 9, false},
    };
    // Stops the test here on a wrong count, because the loop indexes both lists from 0 to 9.
    ASSERT_EQ(w->ActionNavegParoq->ActionCount(), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w->ActionNavegParoq->Actions(i), acts[i].action);
        EXPECT_EQ(AnsiToUtf8(ShortCutToText(acts[i].action->ShortCut())), acts[i].shortcut);
        EXPECT_EQ(acts[i].action->ImageIndex(), acts[i].image);
        EXPECT_EQ(acts[i].action->Visible(), acts[i].visible);
    }
    ASSERT_EQ(w->ToolBar1->ButtonCount(), 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(w->ToolBar1->Buttons(i)->Action(), acts[i].action) << i;
    EXPECT_EQ(AnsiToUtf8(w->ToolBar1->Caption()), "Controle do Banco de Dados");
    EXPECT_TRUE(w->ToolBar1->EffectiveShowHint());
    EXPECT_FALSE(w->EditNome->EffectiveShowHint());
    Shot("representantes");
}

TEST_F(RepresentativesWindowTest, TheShortcutsRunTheActionsWithTheirEnabledStates)
{
    TCadRepresentantes* w = Open();
    // Ana is the first record, so there is nothing before her; next and last are on.
    EXPECT_EQ(Actions(), "..NLIDE..");
    Press(Qt::Key_Down);
    EXPECT_EQ(Name(), "Carlos");
    // Carlos is the last of the three, so now next and last go off and first and previous come on.
    EXPECT_EQ(Actions(), "FP..IDE..");
    Press(Qt::Key_Left);
    EXPECT_EQ(Name(), "Bruno");
    Press(Qt::Key_Up);
    EXPECT_EQ(Name(), "Ana");
    Press(Qt::Key_Right);
    EXPECT_EQ(Name(), "Bruno");
    // The buttons follow their actions.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(w->ToolBar1->Buttons(i)->Enabled(), w->ToolBar1->Buttons(i)->Action()->Enabled()) << i;

    // View mode: typing changes nothing.
    QTest::keyClicks(w->EditNome->LineEdit(), "xyz");
    // Still browsing after three typed letters: typing alone must not start an edit.
    EXPECT_EQ(w->Navigator()->DataSet().State(), TDataSetState::dsBrowse);

    Press(Qt::Key_E);  // edit: cancel and save on, edit off
    // Bruno is the middle record, so all four moves are on, and they stay on during the edit.
    EXPECT_EQ(Actions(), "FPNLID.SC");
    w->EditNome->LineEdit()->selectAll();
    QTest::keyClicks(w->EditNome->LineEdit(), "Bruna");
    Press(Qt::Key_C);  // cancel
    EXPECT_EQ(Actions(), "FPNLIDE..");
    // The typed "Bruna" is gone from the edit box as well: cancelling reloads the field from the
    // record.
    EXPECT_EQ(w->EditNome->LineEdit()->text().toStdString(), "Bruno");
    Press(Qt::Key_E);
    w->EditNome->LineEdit()->selectAll();
    QTest::keyClicks(w->EditNome->LineEdit(), "Bruna");
    Press(Qt::Key_S);  // save
    EXPECT_EQ(Actions(), "FPNLIDE..");
    // The same change, now saved, is in the file. Bruna still sorts between Ana and Carlos.
    EXPECT_EQ(Stored(), (std::vector<std::string>{"Ana", "Bruna", "Carlos"}));

    Press(Qt::Key_Insert);  // new
    EXPECT_EQ(w->Navigator()->DataSet().State(), TDataSetState::dsInsert);
    // Nothing is selected first, as the new record starts with an empty name; leftover text would
    // show up in the stored name.
    QTest::keyClicks(w->EditNome->LineEdit(), "Daniel");
    Press(Qt::Key_S);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"Ana", "Bruna", "Carlos", "Daniel"}));

    // Must be set before the key press, because the message box is answered while Press is still
    // running.
    messages().reply = mrYes;
    Press(Qt::Key_Delete);
    EXPECT_EQ(LastMessage(), "Apagar o representante Daniel?");
    EXPECT_EQ(Stored(), (std::vector<std::string>{"Ana", "Bruna", "Carlos"}));

    // Alt+R reads again what another program saved.
    {
        // The block closes this second catalogue before the reload. The window then goes from
        // three records to four.
        TCatalogue elsewhere(path);
        auto ds = elsewhere.Representatives();
        ds->Insert();
        ds->FieldByName("Nome").SetAsString("Aaron");
        ds->Post();
    }
    // The reload action has no button and is not visible, yet its shortcut has to work.
    Press(Qt::Key_R);
    EXPECT_EQ(w->Navigator()->DataSet().RecordCount(), 4);
}

TEST_F(RepresentativesWindowTest, ResizingMovesNoFieldAndClosingAsksAboutUnsavedChanges)
{
    TCadRepresentantes* w = Open();
    const QRect before = w->EditHomepage->BoundsRect();
    w->SetBounds(w->Left(), w->Top(), 600, 400);
    Settle();
    // The fields keep their place at the new size while the control bar stretches to the full
    // client width.
    EXPECT_EQ(w->EditHomepage->BoundsRect(), before);
    EXPECT_EQ(w->ControlBar1->Width(), w->ClientWidth());

    Press(Qt::Key_E);
    // One typed letter is enough to make the record count as changed, so that closing has
    // something to ask about.
    QTest::keyClicks(w->EditCidade->LineEdit(), "x");
    messages().reply = mrNo;
    w->Close();
    Settle();
    EXPECT_EQ(LastMessage(), "Gravar as alterações?");
    // Answering no still closes the window. The flag is checked rather than the window itself,
    // which may be gone after Settle.
    EXPECT_FALSE(JanelasAbertas[jaRepresentantes]);
    EXPECT_EQ(Stored(), (std::vector<std::string>{"Ana", "Bruno", "Carlos"}));
}

}  // namespace
