// The product window on a real catalogue file: its layout, re-showing, view and edit
// modes, the navigation buttons, saving that never loses what was typed, closing with
// unsaved changes, the reference search, the photo import, the photo's clipboard keys
// and popup items, and the hints over the photo. The file is read back after each test.
#include "window_fixture.h"

#include "data/dataset.h"
#include "dbctrls/dbedit.h"
#include "dbctrls/dbimage.h"
#include "graphics/bitmap.h"
#include "graphics/canvas.h"
#include "records/produnt.h"
#include "ui/actions/hints.h"
#include "ui/actions/menus.h"
#include "ui/controls/extctrls.h"
#include "ui/controls/filedialogs.h"
#include "ui/controls/stdctrls.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <QMdiArea>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace {

// Writes a picture of one solid colour and hands the path back, so a test can create the file and
// name it in one expression. The path is taken as UTF-8.
std::string BmpFile(const std::string& path, int w, int h, TColor color)
{
    TBitmap b(w, h, pf24bit);
    b.Canvas().Brush().SetColor(color);
    b.Canvas().FillRect(Rect(0, 0, w, h));
    b.SaveToFile(path);
    return path;
}

class ProductWindowTest : public WindowTest {
protected:
    // Goes through the same call for a first opening and for a re-show: while the window is open,
    // the same pointer comes back. After a close, take the pointer from a new Open instead of
    // using the old one.
    TCadProdutos* Open()
    {
        OpenOrShow(jaProdutos, CadProdutos);
        Settle();
        return CadProdutos;
    }
    // The record the window stands on, read from its own data set. During an edit this can differ
    // from what StoredReferences finds in the file.
    std::string Ref() { return CadProdutos->Navigator()->DataSet().FieldByName("Referencia").AsString(); }
    // Types into a field as the user does: focus, then keys.
    void Type(TDBEdit* e, const QString& text)
    {
        e->LineEdit()->setFocus();
        // Selecting everything first makes the typed keys replace the old text instead of adding
        // to it.
        e->LineEdit()->selectAll();
        TypeKeys(e->LineEdit(), text);
    }
    // "FPNLIDESC": the buttons first..cancel, '.' where disabled.
    std::string Buttons()
    {
        TCadProdutos* w = CadProdutos;
        std::string s;
        const char* letters = "FPNLIDESC";
        int i = 0;
        // The buttons are listed by what they do, not by their numbers: first, previous, next,
        // last, new, delete, edit, save, cancel. The index advances for a disabled button too, so
        // the letters after a '.' stay matched to their buttons.
        for (TToolButton* b : {w->ToolButton8, w->ToolButton4, w->ToolButton1, w->ToolButton2, w->ToolButton3,
                               w->ToolButton7, w->ToolButton5, w->ToolButton10, w->ToolButton6})
            s += b->Enabled() ? letters[i++] : (++i, '.');
        return s;
    }
    std::vector<std::string> StoredReferences()
    {
        // A second catalogue on the same path sees what has reached the file. A record still being
        // typed in the window does not show up here.
        TCatalogue again(path);
        auto ds = again.Products();
        std::vector<std::string> refs;
        for (ds->First(); !ds->Eof(); ds->Next())
            refs.push_back(ds->FieldByName("Referencia").AsString());
        return refs;
    }
};

TEST_F(ProductWindowTest, OpensAtTheCornerInViewModeOnTheFirstProductLaidOutAsStored)
{
    // Stored in the opposite of the expected order, and in mixed case on purpose: by plain
    // character codes "B-2" (B is 66) would come before "a-1" (a is 97), so opening on "a-1"
    // proves that the sort ignores case.
    AddProduct({{"Referencia", "B-2"}, {"Descricao", "Prato"}});
    AddProduct({{"Referencia", "a-1"}, {"Descricao", "Caneca"}, {"CustoUnidade", "1.50"}});
    TCadProdutos* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(JanelasAbertas[jaProdutos]);
    EXPECT_EQ(AnsiToUtf8(w->Caption()), "Cadastro de Produtos");
    EXPECT_EQ(w->ClientWidth(), 617);
    EXPECT_EQ(w->ClientHeight(), 409);
    EXPECT_EQ(w->Left(), 0);
    EXPECT_EQ(w->Top(), 0);
    EXPECT_EQ(Status(), TCadProdutos::kViewModeText);
    EXPECT_FALSE(w->Panel->Enabled());
    EXPECT_EQ(AnsiToUtf8(w->EditRef->Text()), "a-1");  // first by reference, ignoring case
    EXPECT_EQ(AnsiToUtf8(w->EditCusto->Text()), "1.50");

    // One row ties together the control, the database field it is bound to, its width and the name
    // a screen reader gets. Labels such as "Largura" occur twice, so the field name is what tells
    // a failing row apart.
    struct Field { TDBEdit* edit; const char* field; int width; const char* label; };
    const Field fields[] = {
        {w->EditRef, "Referencia", 79, "Referência"},
        {w->EditDesc, "Descricao", 372, "Descrição"},
        {w->EditCodBarras, "CodBarras", 149, "Código de Barras"},
        {w->EditProveniencia, "Proveniencia", 149, "Proveniência"},
        {w->EditMarca, "Marca", 149, "Marca"},
        {w->EditCoresDisp, "Cores", 281, "Cores Disponíveis"},
        {w->EditConteudo, "Conteudo", 41, "Conteúdo"},
        {w->EditLargura, "Largura", 41, "Largura"},
        {w->EditProf, "Prof", 41, "Prof."},
        {w->EditAltura, "Altura", 41, "Altura"},
        {w->EditQuant, "Quantidade", 55, "Quantidade por caixa master"},
        {w->EditPesoMaster, "PesoMaster", 53, "Peso"},
        {w->EdirLarguraMaster, "LarguraMaster", 41, "Largura"},
        {w->EditProfMaster, "ProfMaster", 41, "Prof."},
        {w->EditAlturaMaster, "AlturaMaster", 41, "Altura"},
        {w->EditCusto, "CustoUnidade", 55, "Custo fornecedor por unidade"},
        {w->EditCustoMaster, "CustoMaster", 55, "Custo fornecedor por caixa master"},
        {w->EditIPI, "IPI", 103, "IPI"},
        {w->EditObs, "Obs", 602, "Observações e/ou características extras"},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.field);
        EXPECT_EQ(AnsiToUtf8(f.edit->DataField()), f.field);
        EXPECT_EQ(f.edit->Width(), f.width);
        EXPECT_EQ(f.edit->Height(), 21);
        EXPECT_EQ(f.edit->Widget()->accessibleName().toStdString(), f.label);
        // Every field lies inside the window and inside its parent.
        const QRect inParent(0, 0, f.edit->Parent()->ClientWidth(), f.edit->Parent()->ClientHeight());
        // BoundsRect is in the parent's coordinates, so the check is made against the parent's
        // client area starting at 0,0, whichever box the field sits in.
        EXPECT_TRUE(inParent.contains(f.edit->BoundsRect())) << f.edit->Left() << "," << f.edit->Top();
    }
    // Tab order inside the panel, as the fields are listed.
    std::vector<std::string> order;
    for (TControl* c : w->TabList())
        order.push_back(AnsiToUtf8(c->Name()));
    // The photo is a tab stop as well, between the IPI field and the remarks.
    const std::vector<std::string> expected = {
        "EditRef", "EditDesc", "EditCodBarras", "EditProveniencia", "EditMarca", "EditCoresDisp",
        "EditConteudo", "EditLargura", "EditProf", "EditAltura", "EditQuant", "EditPesoMaster",
        "EdirLarguraMaster", "EditProfMaster", "EditAlturaMaster", "EditCusto", "EditCustoMaster",
        "EditIPI", "Foto", "EditObs"};
    // Controls that are not in the expected list are dropped, so others may be added to the window
    // freely. A listed control that is missing, doubled or out of turn still makes the comparison
    // fail.
    std::vector<std::string> fieldsInOrder;
    for (const std::string& n : order)
        if (std::find(expected.begin(), expected.end(), n) != expected.end())
            fieldsInOrder.push_back(n);
    EXPECT_EQ(fieldsInOrder, expected);

    EXPECT_EQ(w->GBFoto->Width(), 317);
    EXPECT_EQ(w->GBFoto->Height(), 242);
    EXPECT_EQ(w->Foto->Widget()->accessibleName().toStdString(), "Foto");
    EXPECT_EQ(w->EditProcura->Widget()->accessibleName().toStdString(), "Procurar referência:");
    EXPECT_EQ(w->Foto->Width(), 305);
    EXPECT_EQ(w->Foto->Height(), 219);
    // The caption ends in two spaces, which the accessible name of the search box, checked above,
    // does not carry.
    EXPECT_EQ(AnsiToUtf8(w->Label29->Caption()), "Procurar referência:  ");
    EXPECT_EQ(w->Label29->Width(), 99);
    EXPECT_EQ(w->EditProcura->Width(), 80);
    EXPECT_EQ(w->EditProcura->Height(), 19);
    // The search box is reached by mouse and stays out of the tab order, so tabbing through the
    // fields never lands in it.
    EXPECT_FALSE(w->EditProcura->TabStop());
    EXPECT_EQ(AnsiToUtf8(w->OpenDlg->Filter()), "Bitmaps (*.bmp)|*.bmp");
    EXPECT_EQ(AnsiToUtf8(w->ToolBar1->Caption()), "Controle do Banco de Dados");
    EXPECT_EQ(w->ToolBar1->Images(), Application().MainImageList("ImageNaveg"));
    EXPECT_TRUE(w->ToolBar1->EffectiveShowHint());
    EXPECT_FALSE(w->Foto->EffectiveShowHint());
    EXPECT_EQ(w->PopupMenuImg->Items()->Count(), 4);
    Shot("produtos-visualizacao");
}

TEST_F(ProductWindowTest, ReShowingKeepsThePlaceAndTheStatusTextAndReopeningStartsAfresh)
{
    AddProduct({{"Referencia", "A-1"}});
    TCadProdutos* w = Open();
    // Away from the corner, so that a re-show which placed the window again would be noticed.
    w->SetBounds(40, 30, w->Width(), w->Height());
    // A text the window itself never sets: if re-showing wrote the view mode text again, this one
    // would be gone.
    Application().SetStatusText("outro texto");
    Open();
    EXPECT_EQ(CadProdutos, w);  // no second window
    EXPECT_EQ(w->Left(), 40);
    EXPECT_EQ(w->Top(), 30);
    EXPECT_EQ(Status(), "outro texto");

    w->Close();
    Settle();
    EXPECT_FALSE(JanelasAbertas[jaProdutos]);
    EXPECT_EQ(Status(), "outro texto");  // closing leaves the text
    TCadProdutos* again = Open();
    EXPECT_EQ(again->Left(), 0);
    EXPECT_EQ(again->Top(), 0);
    EXPECT_EQ(Status(), TCadProdutos::kViewModeText);
    EXPECT_FALSE(again->Panel->Enabled());
}

TEST_F(ProductWindowTest, NavigationButtonsActAndAreEnabledOnlyWhereTheyCan)
{
    TCadProdutos* w = Open();
    EXPECT_EQ(Buttons(), "....I....");  // an empty catalogue: only new
    // With no record to show, the box itself is disabled, not just the panel around it.
    EXPECT_FALSE(w->EditRef->LineEdit()->isEnabled());
    EXPECT_EQ(AnsiToUtf8(w->EditRef->Text()), "");
    // The window is closed before the file is filled, so the next Open reads the three products
    // from the start.
    w->Close();
    Settle();

    // Added out of order; the buttons below must walk them as A, B, C.
    for (const char* r : {"C", "A", "B"})
        AddProduct({{"Referencia", r}, {"Descricao", std::string("produto ") + r}});
    w = Open();
    EXPECT_EQ(Buttons(), "..NLIDE..");
    w->ToolButton1->Click();  // next
    EXPECT_EQ(Ref(), "B");
    EXPECT_EQ(Buttons(), "FPNLIDE..");
    w->ToolButton2->Click();  // last
    EXPECT_EQ(Ref(), "C");
    EXPECT_EQ(Buttons(), "FP..IDE..");
    w->ToolButton4->Click();  // previous
    EXPECT_EQ(Ref(), "B");
    w->ToolButton8->Click();  // first
    EXPECT_EQ(Ref(), "A");

    // Edit, then cancel: edit mode and back, the status line untouched.
    Application().SetStatusText("x");
    w->ToolButton5->Click();
    EXPECT_TRUE(w->Panel->Enabled());
    // Editing the first record: edit goes off, save and cancel come on. Next and last stay
    // available because moving away saves the record first.
    EXPECT_EQ(Buttons(), "..NLID.SC");
    EXPECT_EQ(Status(), "x");
    Type(w->EditDesc, "mudado");
    w->ToolButton6->Click();
    EXPECT_FALSE(w->Panel->Enabled());
    // The box shows the stored text again, so cancel has to refresh the controls as well as drop
    // the change in the data set.
    EXPECT_EQ(AnsiToUtf8(w->EditDesc->Text()), "produto A");

    // Alt+E is the edit button too.
    QTest::keyClick(w->EditProcura->LineEdit(), Qt::Key_E, Qt::AltModifier);
    EXPECT_TRUE(w->Panel->Enabled());
    w->ToolButton6->Click();

    // New: an empty record not to be printed; saved where its reference puts it.
    w->ToolButton3->Click();
    EXPECT_TRUE(w->Panel->Enabled());
    // The new record has no place among the stored ones yet, so all four moves are open, unlike
    // the edit of the first record above.
    EXPECT_EQ(Buttons(), "FPNLI..SC");
    EXPECT_EQ(AnsiToUtf8(w->EditRef->Text()), "");
    EXPECT_EQ(w->Navigator()->DataSet().FieldByName("Imprimir").AsString(), "False");
    Type(w->EditRef, "AB");
    w->ToolButton10->Click();
    EXPECT_FALSE(w->Panel->Enabled());
    EXPECT_EQ(Ref(), "AB");
    // RecNo counts from 1: A is 1, AB is 2, B is 3 and C is 4.
    EXPECT_EQ(w->Navigator()->DataSet().RecNo(), 2);

    // Delete asks with the reference; No keeps it.
    messages().reply = mrNo;
    w->ToolButton7->Click();
    EXPECT_EQ(LastMessage(), "Apagar o produto AB?");
    messages().reply = mrYes;
    // The No above left the window on AB, so this second click asks about the same record and
    // removes it.
    w->ToolButton7->Click();
    EXPECT_EQ(StoredReferences(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(ProductWindowTest, ASaveTheStoreRefusesShowsItsMessageAndLosesNothing)
{
    AddProduct({{"Referencia", "A-1"}});
    TCadProdutos* w = Open();
    struct Case { const char* ref; const char* cost; const char* message; };
    // Each row breaks one rule: a missing reference, one that differs from "A-1" in case alone,
    // and a cost that is not a number. "B-2" in the last row is valid, so there the cost is the
    // sole reason for the refusal. The messages use the labels seen in the window, not the field
    // names.
    const Case cases[] = {
        {"", "1", "O campo Referência é obrigatório."},
        {"a-1", "1", "Já existe um registro com Referência \"a-1\"."},
        {"B-2", "dois", "\"dois\" não é um número válido para o campo Custo fornecedor por unidade."},
    };
    // One new record lives through all the cases. The description is typed once, and its survival
    // after every refusal is part of what is tested.
    w->ToolButton3->Click();
    Type(w->EditDesc, QString::fromUtf8("Descrição digitada"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Type(w->EditRef, QString::fromUtf8(c.ref));
        Type(w->EditCusto, c.cost);
        messages().shown.clear();
        // The data set stays in insert after the refusal, so the next case goes on typing into the
        // same record without pressing new again.
        AsFromQt([&] { w->ToolButton10->Click(); });
        EXPECT_EQ(LastMessage(), c.message);
        EXPECT_TRUE(w->Panel->Enabled());
        EXPECT_EQ(w->Navigator()->DataSet().State(), TDataSetState::dsInsert);
        // Read from the line edits, not from the fields: a text such as "dois" cannot become a
        // number, and what matters is that the user still sees it.
        EXPECT_EQ(w->EditRef->LineEdit()->text().toStdString(), c.ref);
        EXPECT_EQ(w->EditCusto->LineEdit()->text().toStdString(), c.cost);
        EXPECT_EQ(w->EditDesc->LineEdit()->text().toStdString(), "Descrição digitada");
        // Moving away saves first, so it is refused the same way and stays.
        messages().shown.clear();
        AsFromQt([&] { w->ToolButton8->Click(); });
        EXPECT_EQ(LastMessage(), c.message);
        EXPECT_EQ(w->Navigator()->DataSet().State(), TDataSetState::dsInsert);
    }
    EXPECT_EQ(StoredReferences(), std::vector<std::string>{"A-1"});
    // The reference is still "B-2" from the last case, so correcting the cost is enough for the
    // save to pass. The decimal comma is accepted and read back as "2.50".
    Type(w->EditCusto, "2,50");
    w->ToolButton10->Click();
    EXPECT_EQ(StoredReferences(), (std::vector<std::string>{"A-1", "B-2"}));
    TCatalogue again(path);
    auto ds = again.Products();
    // Locate moves the data set to the saved record. Without it the checks below would read "A-1",
    // the first one.
    ASSERT_TRUE(ds->Locate("Referencia", "B-2"));
    EXPECT_EQ(ds->FieldByName("CustoUnidade").AsString(), "2.50");
    EXPECT_EQ(ds->FieldByName("Descricao").AsString(), "Descrição digitada");
}

TEST_F(ProductWindowTest, ClosingWithUnsavedChangesAsksWhetherToSave)
{
    AddProduct({{"Referencia", "A-1"}, {"Descricao", "antes"}});
    struct Case { int reply; bool closes; const char* stored; };
    // The order matters because the cases share one file: Cancel and No must leave "antes" for the
    // case after them, and Yes, which overwrites it, runs last.
    for (const Case c : {Case{mrCancel, false, "antes"}, Case{mrNo, true, "antes"}, Case{mrYes, true, "depois"}}) {
        SCOPED_TRACE(c.reply);
        TCadProdutos* w = Open();
        w->ToolButton5->Click();
        Type(w->EditDesc, "depois");
        messages().shown.clear();
        messages().reply = c.reply;
        w->Close();
        Settle();
        // Exactly one question: closing must not ask again while the window is being taken down.
        ASSERT_EQ(messages().shown.size(), 1u);
        EXPECT_EQ(LastMessage(), "Gravar as alterações?");
        EXPECT_EQ(messages().shown[0].buttons, unsigned(mbYes | mbNo | mbCancel));
        EXPECT_EQ(JanelasAbertas[jaProdutos], !c.closes);
        {
            TCatalogue again(path);
            // A newly opened data set stands on the first record, here the only one.
            EXPECT_EQ(again.Products()->FieldByName("Descricao").AsString(), c.stored);
        }
        if (!c.closes) {
            // After Cancel the window is still in edit with the typed text. The edit is then
            // cancelled and the window closed, so the next case starts with a fresh one.
            EXPECT_EQ(CadProdutos->EditDesc->LineEdit()->text().toStdString(), "depois");
            CadProdutos->ToolButton6->Click();
            messages().shown.clear();
            CadProdutos->Close();  // nothing left to ask about
            Settle();
            EXPECT_TRUE(messages().shown.empty());
            EXPECT_FALSE(JanelasAbertas[jaProdutos]);
        }
    }
    // Closing the program asks the same.
    TCadProdutos* w = Open();
    w->ToolButton5->Click();
    Type(w->EditDesc, "ao sair");
    messages().reply = mrCancel;
    messages().shown.clear();
    // The main window has to pass the question on to its open product window, and a Cancel there
    // stops the whole program from closing.
    EXPECT_FALSE(princ->CloseQuery());
    EXPECT_EQ(LastMessage(), "Gravar as alterações?");
}

TEST_F(ProductWindowTest, TheSearchBoxFindsAsYouTypeInBothModes)
{
    for (const char* r : {"CAN-010", "can-020", "PRATO-1", "XIC-5"})
        AddProduct({{"Referencia", r}});
    TCadProdutos* w = Open();
    QLineEdit* search = w->EditProcura->LineEdit();
    struct Step { const char* keys; const char* found; };
    // The keys add up in the box: "p", then "pr", then "prx". Nothing matches "prx", so the window
    // stays on PRATO-1. It must not jump to XIC-5 as if the x had been typed alone.
    const Step steps[] = {{"p", "PRATO-1"}, {"r", "PRATO-1"}, {"x", "PRATO-1"}};
    for (const Step& s : steps) {
        QTest::keyClicks(search, s.keys);
        EXPECT_EQ(Ref(), s.found) << search->text().toStdString();
    }
    search->clear();
    EXPECT_EQ(Ref(), "PRATO-1");  // emptied: stays
    // "CAN-0" still fits both CAN-010 and can-020; the final 2 leaves just can-020, which is found
    // although its case differs.
    QTest::keyClicks(search, "CAN-02");
    EXPECT_EQ(Ref(), "can-020");
    EXPECT_FALSE(w->Panel->Enabled());
    EXPECT_EQ(Status(), TCadProdutos::kViewModeText);

    // View mode takes no typing in the fields.
    QTest::keyClicks(w->EditRef->LineEdit(), "zz");
    EXPECT_EQ(Ref(), "can-020");
    // Still browsing: the keys sent to the field did not start an edit behind the user's back.
    EXPECT_EQ(w->Navigator()->DataSet().State(), TDataSetState::dsBrowse);

    // In edit mode a match elsewhere saves the record, then moves.
    w->ToolButton5->Click();
    Type(w->EditDesc, "editada");
    // Emptying the box moves nowhere, as shown above, so the edit is still open when the next key
    // arrives.
    search->clear();
    // The first key, x, already fits XIC-5, so the save and the move happen there, and the rest is
    // typed in view mode.
    QTest::keyClicks(search, "xic");
    EXPECT_EQ(Ref(), "XIC-5");
    EXPECT_FALSE(w->Panel->Enabled());
    TCatalogue again(path);
    auto ds = again.Products();
    // The window has moved on to XIC-5, so the edited record has to be looked up to see that it
    // was saved.
    ASSERT_TRUE(ds->Locate("Referencia", "can-020"));
    EXPECT_EQ(ds->FieldByName("Descricao").AsString(), "editada");
}

TEST_F(ProductWindowTest, PhotoImportTakesABitmapAndKeepsThePhotoOnCancelOrError)
{
    AddProduct({{"Referencia", "A-1"}});
    // Larger than the photo control (400 by 300 against 305 by 219), so the picture has to be
    // cropped in both directions.
    const std::string good = BmpFile(dir.filePath("foto.bmp").toStdString(), 400, 300, clRed);
    std::string damaged;
    {
        std::ifstream in(good, std::ios::binary);
        damaged.assign(std::istreambuf_iterator<char>(in), {});
        // A bitmap file starts with a 14-byte file header and an information header of at least 40
        // bytes in this format, 54 in all. Cut at 40, it still begins like a bitmap but ends
        // inside its headers.
        damaged.resize(40);
        std::ofstream(dir.filePath("cortada.bmp").toStdString(), std::ios::binary) << damaged;
        std::ofstream(dir.filePath("foto.gif").toStdString(), std::ios::binary) << "GIF89a";
    }
    TCadProdutos* w = Open();
    // View mode: the photo cannot be used; a double-click or right-click does nothing.
    EXPECT_FALSE(w->Foto->Widget()->isEnabled());
    QTest::mouseDClick(w->Foto->Widget(), Qt::LeftButton, {}, QPoint(20, 20));
    // Qt keeps mouse events from a disabled widget, so the handler is also called directly: it has
    // to refuse by itself in view mode, without opening a dialog.
    w->FotoDblClick(w->Foto);
    EXPECT_TRUE(dialogs().requests.empty());
    const auto rightClick = [&] {
        const QPoint at(20, 20);
        // QTest's mouse clicks do not produce a context menu event, so it is built here, with the
        // position both in the widget and on the screen. The event is sent, not posted, so the
        // menu state can be checked straight after.
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, w->Foto->Widget()->mapToGlobal(at));
        QApplication::sendEvent(w->Foto->Widget(), &e);
    };
    rightClick();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    w->ToolButton5->Click();
    // In edit mode the right button opens the photo's menu.
    rightClick();
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    // An open popup takes the mouse and keyboard input, so it is closed before the double-click
    // that follows.
    QApplication::activePopupWidget()->close();
    // Answers are queued before the dialog is asked for. The one with false stands for a cancelled
    // dialog.
    dialogs().answers.push_back({false});
    QTest::mouseDClick(w->Foto->Widget(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(dialogs().requests[0].Kind, TFileDialogKind::OpenPicture);
    EXPECT_EQ(AnsiToUtf8(dialogs().requests[0].Filter), "Bitmaps (*.bmp)|*.bmp");
    EXPECT_FALSE(w->Foto->HasPicture());

    dialogs().answers.push_back({true, AnsiString(good)});
    w->FotoDblClick(w->Foto);
    ASSERT_TRUE(w->Foto->HasPicture());
    // Drawn from the top-left corner at its own size, cropped to the control.
    EXPECT_EQ(w->Foto->ShownImage().size(), w->Foto->PictureArea().size());

    // The same cancel as before, now with a photo already there: it must stay, not be cleared.
    dialogs().answers.push_back({false});
    w->FotoDblClick(w->Foto);
    EXPECT_TRUE(w->Foto->HasPicture());

    struct Bad { const char* file; const char* message; };
    // One file is refused for its extension and the other for its content. Both errors must come
    // before the current photo is touched.
    for (const Bad& b : {Bad{"foto.gif", "Unknown picture file extension (.gif)"}, Bad{"cortada.bmp", "Bitmap image is not valid"}}) {
        messages().shown.clear();
        dialogs().answers.push_back({true, AnsiString(dir.filePath(b.file).toStdString())});
        // This time through the menu item, which leads to the same import as the double-click.
        AsFromQt([&] { w->Importar1->Click(); });
        ASSERT_EQ(messages().shown.size(), 1u) << b.file;
        if (b.message)
            EXPECT_EQ(LastMessage(), b.message);
        EXPECT_TRUE(w->Foto->HasPicture()) << b.file;
    }
    w->ToolButton10->Click();
    TCatalogue again(path);
    auto ds = again.Products();
    EXPECT_EQ(ds->FieldByName("Foto").PictureFormat(), "BMP");
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The stored photo is the chosen file byte for byte, so it is not encoded again, and the
    // failed imports left nothing behind. Compared as a truth value, a mismatch does not print two
    // texts of over 360,000 bytes (400 × 300 × 3, plus headers).
    EXPECT_TRUE(ds->FieldByName("Foto").PictureBytes() == bytes);
}

TEST_F(ProductWindowTest, APhotoImportsFromAFolderWhoseNameHasAccentsAndOtherScripts)
{
    AddProduct({{"Referencia", "A-1"}});
    // Ł and ź do not exist in the Western European single-byte code page that covers Á and ã, so
    // the path has to keep its UTF-8 bytes all the way from the dialog to the file.
    const QString folder = dir.filePath(QString::fromUtf8("Área de Trabalho — Łódź"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::string file = (folder + QString::fromUtf8("/foto ação.bmp")).toUtf8().toStdString();
    BmpFile(file, 30, 20, clGreen);
    TCadProdutos* w = Open();
    w->ToolButton5->Click();
    dialogs().answers.push_back({true, file});
    AsFromQt([&] { w->FotoDblClick(w->Foto); });
    // An empty last message means that the import had nothing to complain about.
    EXPECT_EQ(LastMessage(), "");
    ASSERT_TRUE(w->Foto->HasPicture());
    w->ToolButton10->Click();
    TCatalogue again(path);
    EXPECT_EQ(again.Products()->FieldByName("Foto").PictureFormat(), "BMP");
}

TEST_F(ProductWindowTest, AStoredPhotoThatCannotBeReadShowsAsNoneAndTheWindowStaysUsable)
{
    AddProduct({{"Referencia", "A-1"}});
    AddProduct({{"Referencia", "B-2"}, {"Descricao", "segundo"}});
    {
        // Written with plain SQL, past the data set and the photo control, to get a record that
        // claims to be a BMP and even starts with "BM" but cannot be decoded. Parameter numbers
        // start at 1.
        TStatement damage(store->Database(),
                          "UPDATE Produtos SET FotoFormato = 'BMP', Foto = ? WHERE Referencia = 'A-1'");
        damage.BindBlob(1, std::string("BM not really a bitmap"));
        damage.Execute();
    }
    TCadProdutos* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->Foto->HasPicture());
    w->ToolButton1->Click();
    EXPECT_EQ(Ref(), "B-2");
    // Back to the record with the damaged photo, since that is the one that has to remain
    // editable. The save below must succeed with the unreadable bytes still in it.
    w->ToolButton8->Click();
    w->ToolButton5->Click();
    Type(w->EditDesc, "ainda editável");
    w->ToolButton10->Click();
    // Neither opening, moving nor saving may bring up a message about the photo.
    EXPECT_TRUE(messages().shown.empty());
    TCatalogue again(path);
    auto ds = again.Products();
    EXPECT_EQ(ds->FieldByName("Descricao").AsString(), "ainda editável");
    EXPECT_EQ(ds->FieldByName("Foto").PictureBytes(), "BM not really a bitmap");  // kept as it was
}

TEST_F(ProductWindowTest, ThePhotoCopiesPastesAndCutsThroughItsKeysAndPopupItems)
{
    AddProduct({{"Referencia", "A-1"}});
    TCadProdutos* w = Open();
    QWidget* photo = w->Foto->Widget();
    QImage red(120, 80, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The clipboard holds a picture from the start, so a paste that does nothing in view mode is
    // refused because of the mode, not for lack of a picture.
    clipboard().SetImage(red);

    // Only in edit mode.
    QTest::keyClick(photo, Qt::Key_V, Qt::ControlModifier);
    EXPECT_FALSE(w->Foto->HasPicture());
    {
        // Empty, it shows its name in parentheses in the middle, nothing at the corner.
        const QImage shown = photo->grab().toImage();
        const QRect area = w->Foto->PictureArea();
        // The background is sampled 3 pixels in from the corner, clear of the frame.
        const QColor background = shown.pixelColor(area.topLeft() + QPoint(3, 3));
        int inkNearMiddle = 0;
        // Looks at a box of 51 by 13 pixels around the centre, 663 in all, and counts those that
        // differ from the background. More than 20 means text is there, without depending on the
        // font's exact shapes.
        for (int x = area.center().x() - 25; x <= area.center().x() + 25; ++x)
            for (int y = area.center().y() - 6; y <= area.center().y() + 6; ++y)
                inkNearMiddle += shown.pixelColor(x, y) != background;
        EXPECT_GT(inkNearMiddle, 20);
    }

    w->ToolButton5->Click();
    photo->setFocus();
    QTest::keyClick(photo, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(w->Foto->HasPicture());
    EXPECT_EQ(w->Foto->ShownImage().size(), QSize(120, 80));
    {
        // Drawn at its own size from the top-left corner inside the frame, not centred.
        const QImage shown = photo->grab().toImage();
        const QPoint inside = w->Foto->PictureArea().topLeft();
        EXPECT_EQ(shown.pixelColor(inside + QPoint(1, 1)), QColor(Qt::red));
        // Pixels count from 0, so 119,79 is the last one of a picture of 120 by 80. Red at both
        // ends and not at 121,81 rules out a centred, shifted or stretched drawing.
        EXPECT_EQ(shown.pixelColor(inside + QPoint(119, 79)), QColor(Qt::red));
        EXPECT_NE(shown.pixelColor(inside + QPoint(121, 81)), QColor(Qt::red));
    }
    // Replaces the picture on the clipboard, so the one found after the copy can only have come
    // from the photo.
    clipboard().SetText("outra coisa");
    QTest::keyClick(photo, Qt::Key_Insert, Qt::ControlModifier);  // copy
    EXPECT_EQ(clipboard().Image().size(), QSize(120, 80));
    EXPECT_EQ(clipboard().Image().pixelColor(5, 5), QColor(Qt::red));
    QTest::keyClick(photo, Qt::Key_Delete, Qt::ShiftModifier);  // cut
    EXPECT_FALSE(w->Foto->HasPicture());
    // Pastes back what the cut put on the clipboard, so cutting has to copy before it clears.
    QTest::keyClick(photo, Qt::Key_Insert, Qt::ShiftModifier);  // paste
    EXPECT_TRUE(w->Foto->HasPicture());
    w->ToolButton10->Click();
    {
        TCatalogue again(path);
        // A pasted picture has no file behind it, and it is stored as a BMP like an imported one.
        EXPECT_EQ(again.Products()->FieldByName("Foto").PictureFormat(), "BMP");
    }

    // The popup items: in edit mode only; no paste on a new record.
    EXPECT_FALSE(w->ApagarImagem1->Enabled());
    w->ToolButton5->Click();
    EXPECT_TRUE(w->ApagarImagem1->Enabled() && w->ColarImagem->Enabled() && w->CopiarImagem->Enabled());
    // Emptied so that the next check proves the menu's copy, not the earlier one made with the
    // keys.
    clipboard().image = QImage();
    w->CopiarImagem->Click();
    EXPECT_EQ(clipboard().Image().size(), QSize(120, 80));
    w->ApagarImagem1->Click();
    EXPECT_FALSE(w->Foto->HasPicture());
    // Deleting the photo leaves the clipboard alone, so the picture copied a moment ago can be
    // pasted back.
    w->ColarImagem->Click();
    EXPECT_TRUE(w->Foto->HasPicture());
    w->ToolButton6->Click();
    w->ToolButton3->Click();
    EXPECT_FALSE(w->ColarImagem->Enabled());
    // Importing from a file stays possible on a new record.
    EXPECT_TRUE(w->Importar1->Enabled());
    w->ToolButton6->Click();
}

TEST_F(ProductWindowTest, TheHintsOverThePhotoReachTheStatusLineWithoutTooltips)
{
    TCadProdutos* w = Open();
    // New is the one button enabled in an empty catalogue, and it brings the window into edit mode
    // without needing a product.
    w->ToolButton3->Click();
    EXPECT_EQ(AnsiToUtf8(LongHintAt(w->Foto->Widget())), "Prévia da imagem que será impressa. Pode aparecer cortada.");
    EXPECT_EQ(AnsiToUtf8(LongHintAt(w->GBFoto->Widget())),
              "Mostra um segmento da foto escolhida (clique com o botão direito para opções)");
    // The texts exist, but tooltips are off for both the photo and its box: the status line is
    // where the user reads them.
    EXPECT_FALSE(w->Foto->EffectiveShowHint());
    EXPECT_FALSE(w->GBFoto->EffectiveShowHint());
    // Hands the hint to the application by itself, without moving a real mouse, to follow the text
    // on to the status line.
    Application().SetHint(LongHintAt(w->Foto->Widget()));
    EXPECT_EQ(Status(), "Prévia da imagem que será impressa. Pode aparecer cortada.");
    // The tooltip of a button uses the short part of its hint.
    EXPECT_EQ(AnsiToUtf8(GetShortHint(w->ToolButton5->Hint())), "Editar");
    EXPECT_TRUE(w->ToolButton5->EffectiveShowHint());
    w->ToolButton6->Click();
}

TEST_F(ProductWindowTest, AnotherProgramHoldingTheFileShowsTheStoresMessageAndNothingIsHalfWritten)
{
    AddProduct({{"Referencia", "A-1"}, {"Descricao", "antes"}});
    // A short wait for the lock, so the test does not sit out the usual one.
    TCatalogue quick(path, {.BusyTimeoutMs = 50});
    // Set before Open so that the window works on the catalogue with the short wait. It is a local
    // object, so the window must be closed and the fixture's catalogue put back before the test
    // ends.
    SetCurrentCatalogue(&quick);
    TCadProdutos* w = Open();
    w->ToolButton5->Click();
    Type(w->EditDesc, "depois");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // SQLite locks belong to a connection, so a second one in the same process gets in the way
    // just as another program would. The exclusive lock lasts until the COMMIT below; nothing is
    // written under it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    AsFromQt([&] { w->ToolButton10->Click(); });
    EXPECT_EQ(LastMessage(), "O banco de dados está em uso por outro programa.");
    EXPECT_TRUE(w->Panel->Enabled());
    EXPECT_EQ(w->EditDesc->LineEdit()->text().toStdString(), "depois");
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Nothing is retyped: once the lock is gone, the same pending edit has to go through.
    w->ToolButton10->Click();
    EXPECT_FALSE(w->Panel->Enabled());
    // The window goes before its catalogue is replaced, and the result is then read through the
    // fixture's own store.
    w->Close();
    Settle();
    SetCurrentCatalogue(store.get());
    EXPECT_EQ(store->Products()->FieldByName("Descricao").AsString(), "depois");
}

TEST_F(ProductWindowTest, AFileMadeReadOnlyOrRemovedMeanwhileIsToldAndTheTypedRecordWaitsForTheRetry)
{
    const std::string aside = dir.filePath("aside.db").toStdString();
    // Each case breaks the file and repairs it again, so the second one starts from a sound file.
    struct Case {
        const char* name;
        std::function<void()> apply, undo;
        const char* message;
    } cases[] = {
        {"made read-only", [&] { ::chmod(path.c_str(), 0444); }, [&] { ::chmod(path.c_str(), 0644); },
         "O arquivo do banco de dados é somente para leitura"},
        {"removed", [&] { ::rename(path.c_str(), aside.c_str()); }, [&] { ::rename(aside.c_str(), path.c_str()); },
         "O arquivo do banco de dados foi apagado ou movido"},
    };
    TCadProdutos* w = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w->ToolButton3->Click();
        // The case's name serves as the reference, cut to 10 characters: "made read-only" becomes
        // "made read-", while "removed" stays whole. The check after the retry cuts it the same
        // way.
        Type(w->EditRef, QString::fromUtf8(c.name).left(10));
        Type(w->EditDesc, "digitado");
        // Applied after the window has opened the file and the record has been typed, so the
        // trouble first shows at the save.
        c.apply();
        AsFromQt([&] { w->ToolButton10->Click(); });
        // rfind starting at 0 finds a match at the very beginning or not at all, so this checks
        // how the message starts and lets it go on with more detail.
        EXPECT_EQ(LastMessage().rfind(c.message, 0), 0u) << LastMessage();
        EXPECT_TRUE(w->Panel->Enabled());
        EXPECT_EQ(w->EditDesc->LineEdit()->text().toStdString(), "digitado");
        // The file has to be back before StoredReferences, which opens it by its path.
        c.undo();
        EXPECT_TRUE(StoredReferences().empty()) << "nothing half written";
        // The same insert is tried again on the repaired file, with no text typed anew.
        w->ToolButton10->Click();
        EXPECT_FALSE(w->Panel->Enabled());
        ASSERT_EQ(StoredReferences(), std::vector<std::string>{QString::fromUtf8(c.name).left(10).toStdString()});
        messages().reply = mrYes;
        w->ToolButton7->Click();  // leaves the next case an empty catalogue
        // The Yes was meant for the delete question alone; the messages of the next case are
        // answered with OK.
        messages().reply = mrOk;
        ASSERT_TRUE(StoredReferences().empty());
    }
}

TEST_F(ProductWindowTest, BecomingTheActiveWindowShowsWhatAnotherWindowSaved)
{
    AddProduct({{"Referencia", "A-1"}, {"Descricao", "antes"}});
    TCadProdutos* w = Open();
    {
        // It belongs to the same catalogue but is separate from the window's data set, and it
        // opens on the only product. Its save does not reach the window by itself, as the check
        // after this block shows.
        auto ds = store->Products();  // another window's data set
        ds->Edit();
        ds->FieldByName("Descricao").SetAsString("depois");
        ds->Post();
    }
    EXPECT_EQ(w->EditDesc->LineEdit()->text().toStdString(), "antes");
    QMdiArea* area = princ->MdiArea();
    // Deactivated first, because making the already active window active again is no change and
    // would not refresh anything.
    area->setActiveSubWindow(nullptr);
    area->setActiveSubWindow(w->SubWindow());
    Settle();
    EXPECT_EQ(w->EditDesc->LineEdit()->text().toStdString(), "depois");
}

TEST_F(ProductWindowTest, WhatAnotherWindowSavedShowsWhenTheWindowIsActivated)
{
    AddProduct({{"Referencia", "A-1"}, {"Descricao", "antes"}});
    TCadProdutos* w = Open();
    EXPECT_EQ(AnsiToUtf8(w->EditDesc->Text()), "antes");
    {
        // Here the change comes through another connection to the file, as from another program,
        // where the test before used the shared catalogue.
        TCatalogue elsewhere(path);
        auto ds = elsewhere.Products();
        ds->Edit();
        ds->FieldByName("Descricao").SetAsString("depois");
        ds->Post();
    }
    // Called directly, without going through the window area, so this tests the refresh itself and
    // not how activation reaches the window.
    w->Activated();
    EXPECT_EQ(AnsiToUtf8(w->EditDesc->Text()), "depois");
}

}  // namespace
