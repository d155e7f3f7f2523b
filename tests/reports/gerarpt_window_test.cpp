// The report-generation window offscreen on a real catalogue file: its layout and keys,
// the grid of print flags read back from the file, the preview of the marked sheets and
// the PDF export with its dialog, progress panel, status line and failures.
#include "sheet_fixture.h"

#include "data/dataset.h"
#include "dbctrls/dbcheckbox.h"
#include "dbctrls/dbctrlgrid.h"
#include "dbctrls/dbtext.h"
#include "graphics/metafile.h"
#include "report/printer.h"
#include "reports/gerarptunt.h"
#include "reports/markedsheets.h"
#include "ui/app/registry.h"
#include "ui_testing.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <variant>

namespace {

// Every text of a page's drawing, joined.
std::string PageTexts(const TRlPrinter& printer, int page)
{
    // Only TMetaText records add to the result, other kinds of drawing record are skipped. The
    // newline after each text keeps a search from matching across two neighbouring texts.
    std::string out;
    for (const TMetaRecord& r : printer.PageMetafile(page)->Records())
        if (const auto* t = std::get_if<TMetaText>(&r))
            out += std::string(t->Text) + "\n";
    return out;
}

// Stands in for the preview window: remembers what each preview showed, then "closes".
class TRecordingPreview : public IRlPreviewService {
public:
    void ShowPreview(TRlCustomReport* report) override
    {
        // Pages are numbered from 1 up to and including PageCount(). Their texts are copied out
        // here, so a test can compare them after the call has returned without touching the report
        // again.
        std::vector<std::string> pages;
        for (int n = 1; n <= report->Printer()->PageCount(); ++n)
            pages.push_back(PageTexts(*report->Printer(), n));
        shown.push_back(pages);
    }
    std::vector<std::vector<std::string>> shown;
};

// The print flags in reference order, as a second store reads them from the file.
std::string FlagsInFile(const std::string& path)
{
    // A store of its own on the same path sees what was saved, not what the window's datasets
    // merely hold in memory. Character i stands for the i-th record, and anything other than
    // exactly "True" counts as unmarked: five products with 1 and 4 marked give "x..x.".
    TCatalogue store(path);
    auto products = store.Products();
    std::string flags;
    for (products->First(); !products->Eof(); products->Next())
        flags += products->FieldByName("Imprimir").AsString() == "True" ? 'x' : '.';
    return flags;
}

// Padding to three digits makes text order equal number order up to 999: 2 gives "P-002", which
// sorts before "P-013".
std::string Ref(int i)
{
    char ref[16];
    std::snprintf(ref, sizeof ref, "P-%03d", i);
    return ref;
}

// Fixture for the window tests. Members are destroyed in reverse order, so the forms go before the
// catalogue whose store they were given, and env goes last. TearDown has already closed the window
// by then.
class GeraRptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous service is kept because `preview` dies with the fixture; a pointer to it
        // left installed would dangle in the next test.
        previousPreview_ = PreviewService();
        SetPreviewService(&preview);
    }
    void TearDown() override
    {
        // A test may have closed the window itself, so the flag is asked before GeraRpt is used.
        // Closing finishes through posted events, which are delivered here while the forms and the
        // catalogue still exist.
        if (JanelasAbertas[jaGeraRpt]) {
            GeraRpt->Close();
            DeliverPostedEvents();
        }
        SetPreviewService(previousPreview_);
        SetCurrentCatalogue(nullptr);
        // The cursor belongs to the whole application, so a test that failed under the hourglass
        // must not hand it on to the next one.
        Application().SetCursor(crDefault);
    }

    // `count` products P-001... inserted backwards, every third one marked.
    void Open(int count)
    {
        // Inserting from the highest number down means the order seen later has to come from the
        // store, not from insertion. With count 7 the remainder test marks 1, 4 and 7.
        for (int i = count; i >= 1; --i)
            cat.Add({Ref(i), "Produto " + std::to_string(i), "2.50", i % 3 == 1, clNone});
        // The window is opened last, when the catalogue is already current and the forms exist.
        SetCurrentCatalogue(&cat.Store());
        forms = std::make_unique<sheets::Forms>(&cat.Store());
        OpenOrShow(jaGeraRpt, GeraRpt);
        // Stops before the next line would go through a null window pointer.
        ASSERT_TRUE(GeraRpt);
        // Qt gives keyboard focus only to widgets of an active window, and several tests depend on
        // setFocus and hasFocus.
        GeraRpt->Widget()->activateWindow();
    }
    TDBCtrlGrid& Grid() { return *GeraRpt->Tabela; }
    // Control 1 of a panel is the reference text and control 0 the print box. The casts are
    // unchecked, so these indexes must follow the order of the controls in the panel.
    QString PanelText(int panel) { return static_cast<QLabel*>(Grid().PanelControl(panel, 1))->text(); }
    QCheckBox* PanelBox(int panel) { return static_cast<QCheckBox*>(Grid().PanelControl(panel, 0)); }
    std::string Path() { return cat.Store().Path(); }

    TUiTestEnvironment env;
    sheets::Catalogue cat;
    std::unique_ptr<sheets::Forms> forms;
    TRecordingPreview preview;

private:
    IRlPreviewService* previousPreview_ = nullptr;
};

}  // namespace

TEST_F(GeraRptTest, WindowHasItsLayoutTabOrderAndNames)
{
    Open(3);
    TGeraRpt& w = *GeraRpt;
    // Captions are held in the ANSI code page while the literals here are UTF-8, so text with
    // accents is converted before it is compared.
    EXPECT_EQ(w.Caption(), Utf8ToAnsi("Gera Relatório"));
    EXPECT_EQ(w.FormStyle(), fsMDIChild);
    EXPECT_EQ(w.BorderStyle(), bsSingle);
    EXPECT_EQ(w.ClientWidth(), 511);
    EXPECT_EQ(w.ClientHeight(), 324);
    EXPECT_EQ(w.Position(), poMainFormCenter);
    EXPECT_TRUE(JanelasAbertas[jaGeraRpt]);

    // The rectangles are left, top, width and height: the grid {8, 21, 496, 263} covers x 8 to 503
    // and y 21 to 283.
    struct Case {
        TControl* control;
        QRect bounds;
        const char* caption;
    } cases[] = {
        {w.Tabela, {8, 21, 496, 263}, ""},
        {w.ButSelTudo, {9, 293, 88, 25}, "Selecionar Tudo"},
        {w.ButLimparTudo, {103, 293, 80, 25}, "Limpar Tudo"},
        {w.Gerar, {421, 292, 84, 25}, "Gerar Relatório"},
        {w.ExportBut, {333, 293, 76, 24}, "Exportar PDF"},
        {w.Panel1, {160, 103, 185, 46}, ""},
        {w.ProgressBar, {17, 22, 150, 16}, ""},
        {w.DBCheckBox1, {4, 2, 16, 17}, ""},
        {w.DBText1, {21, 4, 167, 17}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control->Name());
        EXPECT_EQ(c.control->BoundsRect(), c.bounds);
        EXPECT_EQ(c.control->Caption(), Utf8ToAnsi(c.caption));
    }
    EXPECT_EQ(w.Label1->Left(), 9);
    EXPECT_EQ(w.Label1->Top(), 3);
    EXPECT_EQ(w.Label1->Caption(), "Escolha quais produtos devem ser impressos:");
    EXPECT_EQ(w.Label2->Caption(), "Exportando, aguarde...");
    EXPECT_FALSE(w.Panel1->Visible());
    EXPECT_EQ(w.ProgressBar->Min(), 0);
    EXPECT_EQ(w.ProgressBar->Max(), 10);
    EXPECT_TRUE(w.Gerar->Default());
    EXPECT_EQ(w.ExportBut->Hint(), "|Salva as fichas em formato PDF (do Adobe Acrobat) para envio via internet");
    // Four columns of 124 fill the grid's width of 496 exactly. Thirteen rows of 19 take 247 of
    // its 263 pixels of height, which leaves 16 below the rows.
    EXPECT_EQ(w.Tabela->ColCount(), 4);
    EXPECT_EQ(w.Tabela->RowCount(), 13);
    EXPECT_EQ(w.Tabela->Orientation(), goHorizontal);
    EXPECT_EQ(w.Tabela->PanelWidth(), 124);
    EXPECT_EQ(w.Tabela->PanelHeight(), 19);
    EXPECT_EQ(w.DBCheckBox1->DataField(), "Imprimir");
    EXPECT_EQ(w.DBCheckBox1->ValueChecked(), "True");
    EXPECT_EQ(w.DBCheckBox1->ValueUnchecked(), "False");
    EXPECT_EQ(w.DBText1->DataField(), "Referencia");
    EXPECT_EQ(w.SaveDialog->Title(), "Exportar");
    EXPECT_EQ(w.SaveDialog->Filter(), "Adobe Acrobat|*.pdf");
    EXPECT_EQ(w.SaveDialog->DefaultExt(), "pdf");
    EXPECT_EQ(w.SaveDialog->FileName(), "produto");
    // Goes with the export test, where an existing file is replaced without a question.
    EXPECT_FALSE(w.SaveDialog->Options().Contains(ofOverwritePrompt));

    // Tab reaches Gerar before ExportBut although ExportBut stands further left (333 against 421),
    // so the order cannot be derived from the positions.
    EXPECT_EQ(w.TabList(), (std::vector<TControl*>{w.Tabela, w.ButSelTudo, w.ButLimparTudo, w.Gerar, w.ExportBut}));
    for (TControl* c : std::initializer_list<TControl*>{w.Label1, w.Tabela, w.ButSelTudo, w.ButLimparTudo,
                                                        w.Gerar, w.ExportBut, w.Panel1, w.Label2, w.ProgressBar})
        EXPECT_FALSE(c->Widget()->accessibleName().isEmpty()) << c->Name();
    EXPECT_EQ(PanelBox(0)->accessibleName(), "P-001") << "a panel's box is named after its product";

    // The reference is cut at the panel's edge.
    EXPECT_EQ(Grid().PanelWidget(0)->width(), 124);
    // The text starts at 21 and is 167 wide, so its right edge is at 187, well past the panel's
    // 124.
    EXPECT_GT(Grid().PanelControl(0, 1)->geometry().right(), Grid().PanelWidget(0)->width());
}

TEST_F(GeraRptTest, EnterPressesGerarRelatorioUnlessAnotherButtonHasTheFocus)
{
    Open(6);
    // The grid does not use Enter itself, so the key has to reach the default button, Gerar. The
    // flags checked below show that it toggled nothing on the way.
    Grid().Widget()->setFocus();
    QTest::keyClick(Grid().Widget(), Qt::Key_Return);
    EXPECT_EQ(preview.shown.size(), 1u);
    EXPECT_EQ(FlagsInFile(Path()), "x..x..");

    GeraRpt->ButSelTudo->Widget()->setFocus();
    QTest::keyClick(GeraRpt->ButSelTudo->Widget(), Qt::Key_Return);
    EXPECT_EQ(preview.shown.size(), 1u);
    EXPECT_EQ(FlagsInFile(Path()), "xxxxxx") << "the focused button took Enter";
}

TEST_F(GeraRptTest, GridPlacesRecordsDownTheColumnsAndScrollsSideways)
{
    Open(60);
    // That is 4 columns of 13 panels, although there are 60 records.
    EXPECT_EQ(Grid().PanelWidgetCount(), 52) << "only the visible panels are widgets";
    // Panels are counted down a column first: panel 51 is column 3, row 12, hence x = 3 * 124 =
    // 372 and y = 12 * 19 = 228. Panel numbers start at 0 and product numbers at 1.
    struct Case {
        int panel;
        int record;
        QPoint at;
    } cases[] = {{0, 1, {0, 0}}, {12, 13, {0, 228}}, {13, 14, {124, 0}}, {51, 52, {372, 228}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        EXPECT_EQ(PanelText(c.panel).toStdString(), Ref(c.record));
        EXPECT_EQ(Grid().PanelWidget(c.panel)->pos(), c.at);
        EXPECT_EQ(PanelBox(c.panel)->isChecked(), c.record % 3 == 1);
    }
    // Sixty records need five columns of 13 and four are visible, so there is one column to
    // scroll.
    EXPECT_EQ(Grid().ScrollBar()->maximum(), 1);
    // One step moves the view by a whole column of 13 records. Panel 0 then shows P-014, panel 46
    // shows the last one, P-060, and panels 47 to 51 have nothing to show.
    Grid().ScrollBar()->setValue(1);
    EXPECT_EQ(PanelText(0).toStdString(), Ref(14));
    EXPECT_EQ(PanelText(46).toStdString(), Ref(60));
    EXPECT_TRUE(Grid().PanelWidget(46)->isVisible());
    EXPECT_FALSE(Grid().PanelWidget(47)->isVisible()) << "no record for it";

    // The keys move the current record and keep it in view.
    Grid().Widget()->setFocus();
    QTest::keyClick(Grid().Widget(), Qt::Key_Home);
    EXPECT_EQ(Grid().CurrentRecord(), 0);
    EXPECT_EQ(Grid().Layout().TopLine(), 0);
    // Right moves one column, which is 13 records, so four presses lead from record 0 to 52. That
    // is the first record of the fifth column, and the view must scroll by one to show it.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(Grid().Widget(), Qt::Key_Right);
    EXPECT_EQ(Grid().CurrentRecord(), 52);
    EXPECT_EQ(Grid().Layout().TopLine(), 1);
    QTest::keyClick(Grid().Widget(), Qt::Key_Down);
    EXPECT_EQ(Grid().CurrentRecord(), 53);
    // Record 53 is P-054, which Open left unmarked as 54 % 3 is 0, so the mark found in the file
    // can only come from this key.
    QTest::keyClick(Grid().Widget(), Qt::Key_Space);
    EXPECT_EQ(FlagsInFile(Path())[53], 'x') << "Space saved the current product";

    // The bulk buttons leave the window where the user scrolled it.
    QTest::keyClick(Grid().Widget(), Qt::Key_Home);
    // Home made record 0 current and scrolling now takes it out of view. A refresh that brought
    // the current record back into view would return TopLine to 0.
    Grid().ScrollBar()->setValue(1);
    GeraRpt->ButSelTudo->Click();
    EXPECT_EQ(Grid().Layout().TopLine(), 1);
    EXPECT_EQ(Grid().CurrentRecord(), 0);
}

TEST_F(GeraRptTest, ClicksAndBulkButtonsAreInTheFileAtOnceAndTheGridShowsThem)
{
    Open(5);
    EXPECT_EQ(FlagsInFile(Path()), "x..x.");
    // One click on the box of a product that is not current does both: it makes the product
    // current and saves the toggled flag.
    QTest::mouseClick(PanelBox(1), Qt::LeftButton, {}, PanelBox(1)->rect().center());
    EXPECT_EQ(FlagsInFile(Path()), "xx.x.");
    EXPECT_EQ(Grid().CurrentRecord(), 1);
    EXPECT_TRUE(PanelBox(1)->isChecked());
    QTest::mouseClick(PanelBox(0), Qt::LeftButton, {}, PanelBox(0)->rect().center());
    EXPECT_EQ(FlagsInFile(Path()), ".x.x.");
    // A click beside the box makes that product current and changes nothing.
    QTest::mouseClick(Grid().PanelWidget(3), Qt::LeftButton, {}, QPoint(60, 9));
    // The click at x = 60 is clear of the box, which covers 4 to 19.
    EXPECT_EQ(Grid().CurrentRecord(), 3);
    EXPECT_TRUE(Grid().Widget()->hasFocus());
    EXPECT_EQ(FlagsInFile(Path()), ".x.x.");

    GeraRpt->ButSelTudo->Click();
    EXPECT_EQ(FlagsInFile(Path()), "xxxxx");
    // The test asks for no repaint, so the button itself must have brought the boxes up to date.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(PanelBox(i)->isChecked()) << i;
    GeraRpt->ButLimparTudo->Click();
    EXPECT_EQ(FlagsInFile(Path()), ".....");
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(PanelBox(i)->isChecked()) << i;

    // The choice survives closing the window: a new one shows the file's flags.
    QTest::mouseClick(PanelBox(4), Qt::LeftButton, {}, PanelBox(4)->rect().center());
    GeraRpt->Close();
    DeliverPostedEvents();
    EXPECT_FALSE(JanelasAbertas[jaGeraRpt]);
    OpenOrShow(jaGeraRpt, GeraRpt);
    // P-005 was marked after everything had been cleared, while P-004, marked at first by Open,
    // was cleared. The new window must show this last state.
    EXPECT_TRUE(PanelBox(4)->isChecked());
    EXPECT_FALSE(PanelBox(3)->isChecked());
}

// What the product window saves shows the next time the grid paints.
TEST_F(GeraRptTest, AnotherWindowsChangesShowAtTheNextPaint)
{
    Open(3);
    // This dataset is separate from the window's, as another window's would be. P-000 sorts before
    // all the others, so every remaining record moves on by one panel.
    auto products = cat.Store().Products();
    products->Insert();
    products->FieldByName("Referencia").SetAsString("P-000");
    products->FieldByName("Imprimir").SetAsString("True");
    products->Post();
    // Delete acts on the current record, so the test must not go on if the search did not find
    // P-003.
    ASSERT_TRUE(products->Locate("Referencia", "P-003"));
    products->Delete();
    EXPECT_EQ(PanelText(0).toStdString(), "P-001") << "not painted yet";

    // The panels take the new records in the course of painting, and events posted meanwhile are
    // delivered before they are read. The list is now P-000, P-001, P-002, which leaves panel 3
    // without a record.
    Grid().Widget()->repaint();
    DeliverPostedEvents();
    EXPECT_EQ(PanelText(0).toStdString(), "P-000");
    EXPECT_TRUE(PanelBox(0)->isChecked());
    EXPECT_EQ(PanelText(2).toStdString(), "P-002");
    EXPECT_FALSE(Grid().PanelWidget(3)->isVisible());
}

TEST_F(GeraRptTest, GerarRelatorioPreviewsExactlyTheMarkedSheetsInOrder)
{
    Open(7);  // marked: 1, 4, 7
    GeraRpt->Gerar->Click();
    ASSERT_EQ(preview.shown.size(), 1u);
    const auto& pages = preview.shown[0];
    ASSERT_EQ(pages.size(), 3u);
    const int expected[] = {1, 4, 7};
    // Each page must name its own product and none of the unmarked ones, which shows both the
    // order and the selection.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(pages[size_t(i)].find(Ref(expected[i])), std::string::npos) << i;
        for (int other : {2, 3, 5, 6})
            EXPECT_EQ(pages[size_t(i)].find(Ref(other)), std::string::npos) << i;
    }
    EXPECT_EQ(Application().Cursor(), crDefault) << "the cursor is not changed";
    // The preview works on the shared sheet, so the restriction to marked products must be lifted
    // again afterwards.
    EXPECT_FALSE(RptFichaProd->OnlyMarked()) << "the main window's sheet prints every product";
}

TEST_F(GeraRptTest, ExportWritesTheMarkedSheetsAndSaysWhereTheyWent)
{
    Open(7);
    // Set to true first, as otherwise the check for false after the export would prove nothing.
    RptFichaProd->RlFichaProd->SetShowProgress(true);
    const std::string dir = cat.Path("");
    // The name is given without an extension; the file is expected as "fichas.pdf", completed with
    // the dialog's default extension.
    env.dialogs.answers.push_back({true, Utf8ToAnsi(dir + "fichas")});
    GeraRpt->ExportBut->Click();

    ASSERT_EQ(env.dialogs.requests.size(), 1u);
    const TFileDialogRequest& r = env.dialogs.requests[0];
    EXPECT_EQ(r.Kind, TFileDialogKind::Save);
    EXPECT_EQ(r.Title, "Exportar");
    EXPECT_EQ(r.Filter, "Adobe Acrobat|*.pdf");
    EXPECT_EQ(r.DefaultExt, "pdf");
    EXPECT_EQ(r.FileName, "produto");
    EXPECT_FALSE(r.OverwritePrompt);

    const std::string pdf = dir + "fichas.pdf";
    EXPECT_EQ(Application().StatusText(), Utf8ToAnsi("3 fichas exportadas para " + pdf));
    EXPECT_FALSE(RptFichaProd->RlFichaProd->ShowProgress()) << "left False for the rest of the run";
    EXPECT_EQ(Application().Cursor(), crDefault);
    EXPECT_FALSE(GeraRpt->Panel1->Visible());
    // The export replaces the stored maximum of 10 with the number of sheets, so a full bar means
    // 3 of 3.
    EXPECT_EQ(GeraRpt->ProgressBar->Max(), 3);
    EXPECT_EQ(GeraRpt->ProgressBar->Position(), 3);
    EXPECT_TRUE(env.messages.shown.empty());

    // The file is judged by outside tools: pdfinfo counts the pages, qpdf checks the structure and
    // reports through its exit status, and pdftotext extracts one page at a time with equal -f and
    // -l.
    int status = -1;
    EXPECT_EQ(sheets::InfoField(sheets::Run("pdfinfo", {QString::fromStdString(pdf)}, &status), "Pages"), "3");
    const std::string check = sheets::Run("qpdf", {"--check", QString::fromStdString(pdf)}, &status);
    EXPECT_EQ(status, 0) << check;
    const int expected[] = {1, 4, 7};
    for (int page = 1; page <= 3; ++page) {
        const QString n = QString::number(page);
        const std::string text = sheets::Run("pdftotext", {"-f", n, "-l", n, QString::fromStdString(pdf), "-"});
        EXPECT_NE(text.find(Ref(expected[page - 1])), std::string::npos) << page;
    }

    // An existing file is replaced without a question.
    env.dialogs.answers.push_back({true, Utf8ToAnsi(pdf)});
    // With all seven marked the page count changes from 3 to 7, so an old file left in place would
    // be noticed.
    GeraRpt->ButSelTudo->Click();
    GeraRpt->ExportBut->Click();
    EXPECT_TRUE(env.messages.shown.empty());
    EXPECT_EQ(sheets::InfoField(sheets::Run("pdfinfo", {QString::fromStdString(pdf)}), "Pages"), "7");
}

TEST_F(GeraRptTest, AValueThatPrintedEmptyIsToldOnceAfterTheExportByProductAndField)
{
    Open(4);
    {
        // Direct SQL stores a text in the field without going through the dataset. The surrounding
        // braces end the statement before the export reads the same database.
        TStatement bad(cat.Store().Database(), "UPDATE Produtos SET Conteudo = '12,5 ml' WHERE Referencia = 'P-004'");
        bad.Execute();
    }
    const std::string pdf = cat.Path("") + "fichas.pdf";
    env.dialogs.answers.push_back({true, Utf8ToAnsi(pdf)});
    GeraRpt->ExportBut->Click();

    // P-001 and P-004 are marked. The unreadable value leaves a blank on its sheet but does not
    // drop the sheet.
    EXPECT_EQ(sheets::InfoField(sheets::Run("pdfinfo", {QString::fromStdString(pdf)}), "Pages"), "2")
        << "every marked sheet is written";
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].type, TMsgDlgType::mtWarning);
    const std::string text = AnsiToUtf8(env.messages.shown[0].text);
    EXPECT_NE(text.find("P-004"), std::string::npos) << text;
    EXPECT_NE(text.find("Conteúdo"), std::string::npos) << text;
}

TEST_F(GeraRptTest, CancelOrAnEmptyNameLeavesCursorPanelAndReportAlone)
{
    Open(3);
    // True beforehand, so that an export which had gone past the dialog would show by turning it
    // off.
    RptFichaProd->RlFichaProd->SetShowProgress(true);
    // The cancelled answer still carries a name, "x", which must be ignored; the other is accepted
    // but has no name to write to.
    struct Case {
        const char* name;
        TRecordingDialogService::Answer answer;
    } cases[] = {{"cancelled", {false, "x"}}, {"empty name", {true, ""}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.dialogs.answers.push_back(c.answer);
        GeraRpt->ExportBut->Click();
        EXPECT_EQ(Application().Cursor(), crDefault);
        EXPECT_FALSE(GeraRpt->Panel1->Visible());
        EXPECT_EQ(GeraRpt->ProgressBar->Max(), 10) << "the bar as stored";
        EXPECT_TRUE(RptFichaProd->RlFichaProd->ShowProgress());
        EXPECT_TRUE(env.messages.shown.empty());
    }
    // The dialog was asked for in both cases, so neither passed merely because nothing ran.
    EXPECT_EQ(env.dialogs.requests.size(), 2u);
}

// While the writer tells the user it cannot create the file, the panel and the hourglass
// are up; afterwards both are gone and nothing is left under the name.
class TSnapshotMessages : public TRecordingMessageService {
public:
    // Records the window's state at the moment of the message, when the export is still under way,
    // and then lets the base class record and answer as usual.
    int MessageDlg(const AnsiString& text, TMsgDlgType type, unsigned buttons, const AnsiString& caption) override
    {
        // Both the control's own flag and the Qt widget are asked, because a widget counts as
        // visible only when its parents are shown too.
        panelShown = GeraRpt->Panel1->Visible() && GeraRpt->Panel1->Widget()->isVisible();
        cursor = Application().Cursor();
        return TRecordingMessageService::MessageDlg(text, type, buttons, caption);
    }
    // The starting values are the opposite of what the test expects, so a message that never came
    // cannot pass for a good snapshot.
    bool panelShown = false;
    int cursor = crDefault;
};

TEST_F(GeraRptTest, UnwritablePlaceShowsTheWritersMessageUnderThePanel)
{
    Open(4);
    TSnapshotMessages messages;
    // Declared after `messages`, so it is destroyed first and the service is no longer installed
    // when the object goes.
    TMessageServiceGuard guard(&messages);
    // The folder in the path does not exist, so creating the file fails before a byte is written.
    const std::string pdf = cat.Path("no such folder/produto.pdf");
    env.dialogs.answers.push_back({true, Utf8ToAnsi(pdf)});
    GeraRpt->ExportBut->Click();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, "File could not be created.\r\nMake sure it is not in use or specify another name");
    EXPECT_TRUE(messages.panelShown);
    EXPECT_EQ(messages.cursor, crHourGlass);
    EXPECT_EQ(Application().Cursor(), crDefault);
    EXPECT_FALSE(GeraRpt->Panel1->Visible());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
    EXPECT_EQ(Application().StatusText(), "") << "no success is claimed";
}

TEST_F(GeraRptTest, NothingMarkedIsSaidAndNoFileIsWritten)
{
    Open(4);
    GeraRpt->ButLimparTudo->Click();
    const std::string pdf = cat.Path("produto.pdf");
    // A usable name is ready, so the missing file can only be due to the empty selection.
    env.dialogs.answers.push_back({true, Utf8ToAnsi(pdf)});
    GeraRpt->ExportBut->Click();
    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].text, Utf8ToAnsi(kNoProductMarked));
    EXPECT_EQ(env.messages.shown[0].type, TMsgDlgType::mtInformation);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
    EXPECT_EQ(Application().Cursor(), crDefault);
    EXPECT_FALSE(GeraRpt->Panel1->Visible());
}

TEST_F(GeraRptTest, ASecondRequestShowsTheOpenWindowAndAClosedOneComesBackNew)
{
    Open(2);
    TGeraRpt* first = GeraRpt;
    OpenOrShow(jaGeraRpt, GeraRpt);
    EXPECT_EQ(GeraRpt, first);
    EXPECT_EQ(env.main->MDIChildCount(), 1);
    GeraRpt->Close();
    DeliverPostedEvents();
    EXPECT_FALSE(JanelasAbertas[jaGeraRpt]);
    EXPECT_EQ(env.main->MDIChildCount(), 0);
    OpenOrShow(jaGeraRpt, GeraRpt);
    EXPECT_TRUE(JanelasAbertas[jaGeraRpt]);
    // Only the count and the flag are checked for the new window. Comparing it with `first` would
    // prove nothing, since a new object may get the address of the destroyed one.
    EXPECT_EQ(env.main->MDIChildCount(), 1);
}

// A disk that fills during the export: the writer's error reaches the user through the
// error box, the hourglass and the panel go, and no partial file stays.
TEST_F(GeraRptTest, WriteErrorDuringTheExportIsShownAndLeavesTheWindowUsable)
{
    Open(6);
    const std::string pdf = cat.Path("produto.pdf");
    env.dialogs.answers.push_back({true, pdf});
    // Going over the file-size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with an error instead, much as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays as it was, so the process may raise the
    // soft one again.
    small.rlim_cur = 4096;  // stands in for the full disk
    setrlimit(RLIMIT_FSIZE, &small);
    // Sent as a real mouse event, so the error has to travel the button's ordinary way to the
    // error box.
    QTest::mouseClick(GeraRpt->ExportBut->Widget(), Qt::LeftButton);
    // The limit holds for the whole process, so it is lifted before the first check: a failing
    // ASSERT returns at once and would leave it in force. The signal gets its default back only
    // after that.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, SIG_DFL);

    ASSERT_EQ(env.messages.shown.size(), 1u);
    EXPECT_EQ(env.messages.shown[0].type, TMsgDlgType::mtError);
    EXPECT_FALSE(env.messages.shown[0].text.empty());
    EXPECT_EQ(Application().Cursor(), crDefault);
    EXPECT_FALSE(GeraRpt->Panel1->Visible());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
    EXPECT_EQ(Application().StatusText(), "");
}

// The progress steps let the window system's events through; a close request among them
// waits for the export, which finishes with the window's panel, then the window closes.
TEST_F(GeraRptTest, ClosingTheWindowDuringItsExportClosesItAfterTheExport)
{
    Open(7);
    const std::string pdf = cat.Path("produto.pdf");
    env.dialogs.answers.push_back({true, pdf});
    bool openOnTheNextStep = false;
    bool asked = false;
    // A timer of 0 fires when events are next processed, which here is inside a progress step of
    // the export. The second timer, started from the first, fires at a later round and sees
    // whether the window outlived the close request.
    QTimer::singleShot(0, [&] {
        asked = true;
        GeraRpt->Close();
        QTimer::singleShot(0, [&] {
            openOnTheNextStep = JanelasAbertas[jaGeraRpt] && GeraRpt->Panel1->Visible();
        });
    });
    GeraRpt->ExportBut->Click();

    ASSERT_TRUE(asked) << "the export let no event through";
    EXPECT_TRUE(openOnTheNextStep);
    EXPECT_EQ(Application().StatusText(), Utf8ToAnsi("3 fichas exportadas para " + pdf));
    EXPECT_EQ(sheets::InfoField(sheets::Run("pdfinfo", {QString::fromStdString(pdf)}), "Pages"), "3");
    EXPECT_EQ(Application().Cursor(), crDefault);
    // The flag is already cleared when Click returns, while the child window leaves the main
    // window's count only once the posted events have been delivered.
    EXPECT_FALSE(JanelasAbertas[jaGeraRpt]) << "the close asked for is done";
    DeliverPostedEvents();
    EXPECT_EQ(env.main->MDIChildCount(), 0);
}
