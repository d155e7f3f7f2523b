// The catalogue store's guarantees with real processes: what demo-catalogue writes, its
// refusals, damaged files handed to the tools, another program's lock, and a tool killed
// while it writes.
#include "data/database.h"
#include "graphics/graphic.h"
#include "graphics/picture.h"
#include "records/catalogue.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// What one finished run of a tool left behind. An exit code of -1 stands for a run that did not
// end normally, so it can't match the 0, 1 or 2 the tests expect.
struct Result {
    int exitCode = -1;
    std::string out, err;
};

// Blocks until the program ends and then collects both output streams whole. A timeout is noted
// with EXPECT because the ASSERT macros return without a value and can't be used in a function
// that returns one.
Result RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform lets the tools draw fonts and pictures on a machine without a
    // display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// A file that can't be opened gives a marker text instead of an empty string, so it isn't mistaken
// for an empty file.
std::string ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("<unreadable>");
}

void WriteAll(const QString& path, const std::string& bytes)
{
    // The file is flushed and closed when f goes out of scope, so a tool started after this call
    // sees all the bytes.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes.data(), qint64(bytes.size()));
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Another program holding the write lock of a database until Release().
class OtherProgramLock {
public:
    // Starts a Python process that takes the lock and then blocks on its standard input. With
    // isolation_level=None the sqlite3 module opens no transactions of its own, so BEGIN and
    // ROLLBACK run exactly as written.
    explicit OtherProgramLock(const QString& db)
    {
        const char* script =
            "import sqlite3, sys\n"
            "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
            "c.execute('BEGIN EXCLUSIVE')\n"
            "print('locked', flush=True)\n"
            "sys.stdin.readline()\n"
            "c.execute('ROLLBACK')\n";
        p_.start("python3", {"-c", script, db});
        // The script prints only after BEGIN EXCLUSIVE has succeeded, and flushes at once, so
        // reading "locked" here proves that the lock is held. If Python can't start or BEGIN
        // fails, Locked() stays false.
        locked_ = p_.waitForReadyRead(30000) && p_.readAllStandardOutput().startsWith("locked");
    }
    // Covers a test that leaves early through an ASSERT: the Python process still ends its
    // transaction.
    ~OtherProgramLock() { Release(); }
    bool Locked() const { return locked_; }
    // May be called more than once: after the first call the process has ended and the state check
    // returns at once.
    void Release()
    {
        if (p_.state() == QProcess::NotRunning)
            return;
        // The newline ends the script's readline(), which lets it roll back and exit. Waiting for
        // that exit means the lock is gone when this returns.
        p_.write("\n");
        p_.closeWriteChannel();
        p_.waitForFinished(30000);
    }

private:
    QProcess p_;
    bool locked_ = false;
};

}  // namespace

TEST(DemoCatalogueTool, FillsTheStoreWithACompanyAndProductsWithPhotosAndAccentedTexts)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("demo.db");
    const Result r = RunTool(DEMO_CATALOGUE, {db, "6"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "MC-0006")) << r.out;

    TCatalogue store(db.toStdString());
    auto company = store.Company();
    EXPECT_EQ(company->FieldByName("Nome").AsString(), "Cerâmica Águas Claras Ltda.");
    for (const char* f : {"Endereco", "Cidade", "Estado", "Telefone", "Email", "Homepage", "CNPJ", "IE"})
        EXPECT_FALSE(company->FieldByName(f).IsNull()) << f;
    EXPECT_EQ(store.Representatives()->RecordCount(), 3);

    auto products = store.Products();
    ASSERT_EQ(products->RecordCount(), 6);
    // Gathered over all six products and compared after the loop, so each format and each flag
    // must turn up at least once, whichever product has it.
    std::set<std::string> formats, flags;
    bool accented = false, threeDecimals = false;
    int n = 0;
    for (products->First(); !products->Eof(); products->Next()) {
        ++n;
        const std::string ref = products->FieldByName("Referencia").AsString();
        // The fixed "MC-000" prefix fits counts of one digit only; a run with ten or more products
        // would need other padding.
        EXPECT_EQ(ref, "MC-000" + std::to_string(n));  // in reference order
        TPicture photo;
        products->FieldByName("Foto").LoadIntoPicture(photo);
        ASSERT_NE(photo.Graphic(), nullptr) << ref;
        EXPECT_EQ(photo.Graphic()->Width(), 300) << ref;
        EXPECT_EQ(photo.Graphic()->Height(), 210) << ref;
        formats.insert(products->FieldByName("Foto").PictureFormat());
        flags.insert(products->FieldByName("Imprimir").AsString());
        for (const char* f : {"Descricao", "Proveniencia", "Marca", "Cores", "Obs"}) {
            const std::string v = products->FieldByName(f).AsString();
            EXPECT_FALSE(v.empty()) << ref << " " << f;
            // The bytes are read as unsigned: in UTF-8 an accented letter is made of bytes from
            // 0x80 up, which a signed char would show as negative numbers.
            for (unsigned char c : v)
                accented = accented || c >= 0x80;
        }
        for (const char* f : {"Conteudo", "Largura", "Quantidade", "PesoMaster", "CustoUnidade", "CustoMaster", "IPI"})
            EXPECT_NO_THROW(products->FieldByName(f).AsDecimal()) << ref << " " << f;
        threeDecimals = threeDecimals || products->FieldByName("CustoUnidade").AsDecimal().Scale() == 3;
        // What the report engine reads: single-byte text, no broken sequences.
        EXPECT_EQ(AnsiToUtf8(products->FieldText("Descricao")), products->FieldByName("Descricao").AsString());
    }
    EXPECT_EQ(formats, (std::set<std::string>{"BMP", "JPEG"}));
    EXPECT_EQ(flags, (std::set<std::string>{"True", "False"}));
    EXPECT_TRUE(accented);
    EXPECT_TRUE(threeDecimals);
}

TEST(DemoCatalogueTool, RefusesBadArgumentsAndAFilledCatalogue)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("args.db");
    // In turn: no arguments, one too many, no number, a negative one, a number with trailing text,
    // an empty one, and one above the largest count. 100000 itself is accepted, and the kill test
    // below relies on it.
    const QStringList bad[] = {{}, {db, "3", "extra"}, {db, "abc"}, {db, "-1"}, {db, "3x"}, {db, ""}, {db, "100001"}};
    for (const QStringList& args : bad) {
        const Result r = RunTool(DEMO_CATALOGUE, args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(Has(r.err, "usage: demo-catalogue")) << r.err;
        // The arguments must be checked before the store is opened, as opening it would create the
        // file.
        EXPECT_FALSE(QFile::exists(db)) << args.join(' ').toStdString();
    }

    ASSERT_EQ(RunTool(DEMO_CATALOGUE, {db, "2"}).exitCode, 0);
    const std::string before = ReadAll(db);
    const Result again = RunTool(DEMO_CATALOGUE, {db, "5"});
    // Exit code 1 is a refusal by the catalogue itself, 2 a mistake on the command line.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(Has(again.err, "already holds 2 products")) << again.err;
    // Compared inside EXPECT_TRUE so that a failure doesn't print two binary files.
    EXPECT_TRUE(ReadAll(db) == before) << "the catalogue was changed";
    TCatalogue store(db.toStdString());
    EXPECT_EQ(store.Products()->RecordCount(), 2);
    EXPECT_EQ(store.Representatives()->RecordCount(), 3);
}

TEST(CatalogueTools, ADamagedCatalogueIsReportedAndLeftAsItWas)
{
    QTemporaryDir dir;
    const QString real = dir.filePath("real.db");
    ASSERT_EQ(RunTool(DEMO_CATALOGUE, {real, "4"}).exitCode, 0);
    const std::string bytes = ReadAll(real);
    // Makes sure that the range overwritten below, bytes 8192 to 16383, lies inside the file, and
    // that the truncated case, a third of more than 20480 bytes, still keeps the database header.
    ASSERT_GT(bytes.size(), 5u * 4096);
    // The first two 4096-byte blocks stay intact, so the file still begins like a real database
    // and the damage shows only when later pages are read.
    std::string overwritten = bytes;
    for (std::size_t i = 4096 * 2; i < 4096 * 4; ++i)
        overwritten[i] = char(0x5A);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"garbage", std::string(6000, '\x7f') + "not a database"},
        {"spreadsheet text", "Referencia;Descricao\r\nMC-1;Caneca\r\n"},
        {"truncated", bytes.substr(0, bytes.size() / 3)},
        {"overwritten pages", overwritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString db = dir.filePath(QString(c.name).replace(' ', '_') + ".db");
        WriteAll(db, c.bytes);
        const QString out = dir.filePath(QString(c.name).replace(' ', '_') + "_out");
        // The file is written once and both tools run on it in turn, so the second also meets
        // whatever the first left there.
        for (const bool exporting : {false, true}) {
            const char* tool = exporting ? "sample-export" : "demo-catalogue";
            const Result r = exporting ? RunTool(SAMPLE_EXPORT, {"--sheets", db, out, "--only", "pdf"})
                                       : RunTool(DEMO_CATALOGUE, {db, "2"});
            EXPECT_EQ(r.exitCode, 1) << tool << ": " << r.out << r.err;
            EXPECT_TRUE(Has(r.err, "danificado")) << tool << ": " << r.err;
            EXPECT_TRUE(Has(r.err, db.toStdString())) << r.err;
            EXPECT_TRUE(ReadAll(db) == c.bytes) << tool << ": the file was changed";
            // A leftover write-ahead log beside the file would mean that a tool had begun to work
            // on the damaged database.
            EXPECT_FALSE(QFile::exists(db + "-wal"));
            EXPECT_FALSE(QFile::exists(out + "/ficha.pdf"));
        }
    }
}

// The store is created and closed before the lock is taken, so the tools find a finished but empty
// catalogue. In SQLite's write-ahead mode BEGIN EXCLUSIVE keeps out other writers but not readers,
// which is why the two tools end differently.
TEST(CatalogueTools, AnotherProgramsLockMakesWritersWaitAndFailClearlyWhileReadersGoOn)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("locked.db");
    { TCatalogue create(db.toStdString()); }
    {
        OtherProgramLock other(db);
        ASSERT_TRUE(other.Locked());
        // The tool's own wait for the lock has to run out within the two minutes that RunTool
        // allows.
        const Result writer = RunTool(DEMO_CATALOGUE, {db, "3"});
        EXPECT_EQ(writer.exitCode, 1);
        EXPECT_TRUE(Has(writer.err, "O banco de dados está em uso por outro programa.")) << writer.err;
        // The sheets only read, and the journal lets them read past the writer.
        const Result reader = RunTool(SAMPLE_EXPORT, {"--sheets", db, dir.filePath("out"), "--only", "pdf"});
        EXPECT_EQ(reader.exitCode, 0) << reader.err;
        // The writer stored nothing, so this is the sheet report of an empty catalogue, which
        // still comes out as one page.
        EXPECT_TRUE(Has(reader.out, "Fichas de produto: 1 pages")) << reader.out;
    }
    // Once the other program is done, the same command succeeds.
    const Result after = RunTool(DEMO_CATALOGUE, {db, "3"});
    EXPECT_EQ(after.exitCode, 0) << after.err;
    TCatalogue store(db.toStdString());
    EXPECT_EQ(store.Products()->RecordCount(), 3);
}

TEST(CatalogueTools, ADemoCatalogueKilledWhileWritingLeavesASoundFileThatARerunFills)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("killed.db");
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    tool.setProcessEnvironment(env);
    // The largest count the tool accepts, so that it still has most of its work ahead when the
    // first references appear.
    tool.start(DEMO_CATALOGUE, {db, "100000"});
    // Its listing comes out in blocks once products have been written into the open
    // transaction; then it is killed without any chance to clean up.
    std::string listing;
    // The output is gathered across reads because a reference may be split between two blocks. The
    // loop also ends when the tool exits or stays silent for a minute, and the ASSERT below then
    // reports it.
    while (!Has(listing, "MC-0002") && tool.waitForReadyRead(60000))
        listing += tool.readAllStandardOutput().toStdString();
    ASSERT_TRUE(Has(listing, "MC-0002")) << listing;
    tool.kill();
    // Until the process is really gone it may still hold its locks on the database.
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitStatus(), QProcess::CrashExit);

    {
        // The catalogue is written in one transaction: none of it was committed.
        TCatalogue store(db.toStdString());
        // Opening the store also makes SQLite recover from the log: changes without a commit
        // record are dropped.
        EXPECT_EQ(store.Products()->RecordCount(), 0);
        EXPECT_TRUE(store.Company()->FieldByName("Nome").IsNull());
        TStatement check(store.Database(), "PRAGMA integrity_check");
        ASSERT_TRUE(check.Step());
        // integrity_check gives the single row "ok" when it finds no damage, and otherwise rows
        // that describe the problems.
        EXPECT_EQ(check.Text(0), "ok");
    }
    // The block above has closed its store by now, so the rerun has the file to itself.
    const Result rerun = RunTool(DEMO_CATALOGUE, {db, "2"});
    EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    TCatalogue store(db.toStdString());
    EXPECT_EQ(store.Products()->RecordCount(), 2);
}
