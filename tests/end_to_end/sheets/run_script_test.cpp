// The run script's first-run path, run by bash in a copy of the project whose install and
// build steps do nothing and whose tools are the built ones: it makes the demo catalogue
// once, keeps it on later runs, and exports the sheets where it says.
#include "records/catalogue.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

namespace {

// A project folder with scripts/run.sh and build/tools/ for the script to use.
class ScriptSandbox {
public:
    ScriptSandbox()
    {
        QDir root(dir_.path());
        root.mkpath("scripts");
        root.mkpath("build/tools");
        root.mkpath("home");
        EXPECT_TRUE(QFile::copy(MERCALIS_SOURCE_DIR "/scripts/run.sh", Path("scripts/run.sh")));
        Write("scripts/install-deps.sh", "#!/bin/sh\nexit 0\n");
        Write("scripts/build.sh", "#!/bin/sh\nexit 0\n");
        EXPECT_TRUE(QFile::link(SAMPLE_EXPORT, Path("build/tools/sample-export")));
        UseDemoTool("exec \"$REAL\" \"$@\"\n");
    }

    QString Path(const QString& name) const { return dir_.filePath(name); }
    QString DataDir() const { return Path("home/Mercalis"); }
    std::string Database() const { return (DataDir() + "/mercalis.db").toStdString(); }

    // build/tools/demo-catalogue as a script around the real tool ($REAL).
    void UseDemoTool(const std::string& body)
    {
        const QString path = Path("build/tools/demo-catalogue");
        QFile::remove(path);
        Write("build/tools/demo-catalogue", "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }

    struct Result {
        int exitCode = -1;
        std::string output;
    };
    // build/shell/mercalis as a script that says it started.
    void UseProgram()
    {
        QDir(dir_.path()).mkpath("build/shell");
        Write("build/shell/mercalis", "#!/bin/sh\necho \"mercalis started\"\n");
        const QString path = Path("build/shell/mercalis");
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    }

    Result Run(const char* display = nullptr) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", Path("home"));
        env.insert("XDG_DATA_HOME", Path("home"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // No display: the script writes the exports instead of opening the window.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        if (display)
            env.insert("DISPLAY", display);
        env.insert("REAL", DEMO_CATALOGUE);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("bash", {Path("scripts/run.sh")});
        EXPECT_TRUE(p.waitForFinished(240000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAll().toStdString()};
    }

private:
    void Write(const QString& name, const std::string& text) const
    {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.data(), qint64(text.size()));
    }

    QTemporaryDir dir_;
};

int ProductCount(const std::string& db)
{
    TCatalogue store(db);
    return store.Products()->RecordCount();
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(RunScript, FirstRunMakesTheDemoCatalogueAndSaysWhereTheSheetsWent)
{
    ScriptSandbox box;
    const auto first = box.Run();
    ASSERT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(ProductCount(box.Database()), 12);
    const QString out = box.DataDir() + "/exports";
    EXPECT_TRUE(Has(first.output, "Fichas de produto: 12 pages")) << first.output;
    EXPECT_TRUE(Has(first.output, "Exported files are in " + out.toStdString())) << first.output;
    for (const char* name : {"ficha.pdf", "ficha0012.jpg", "ficha.TXT", "timbrado.pdf", "timbrado.CSV"})
        EXPECT_TRUE(QFile::exists(out + "/" + name)) << name;
    // Nothing of the catalogue's making is left beside it.
    EXPECT_EQ(QDir(box.DataDir()).entryList(QDir::Files), QStringList{"mercalis.db"});

    // A later run keeps the user's catalogue as it is.
    {
        TCatalogue store(box.Database());
        auto company = store.Company();
        company->Edit();
        company->FieldByName("Nome").SetAsString("Nome mudado pelo usuário");
        company->Post();
    }
    const auto second = box.Run();
    ASSERT_EQ(second.exitCode, 0) << second.output;
    EXPECT_TRUE(Has(second.output, "Fichas de produto: 12 pages")) << second.output;
    TCatalogue store(box.Database());
    EXPECT_EQ(store.Company()->FieldByName("Nome").AsString(), "Nome mudado pelo usuário");
}

// Fault: a first run that stopped while the demo catalogue was being made left an empty
// catalogue behind, and every later run exported one blank sheet instead of making it.
TEST(RunScript, AnInterruptedFirstRunLeavesNoEmptyCatalogueBehind)
{
    ScriptSandbox box;
    // The tool begins the catalogue (schema and company, no products yet) and then fails,
    // as when it is interrupted or runs out of disk space.
    box.UseDemoTool("\"$REAL\" \"$1\" 0 >/dev/null\nexit 1\n");
    const auto interrupted = box.Run();
    EXPECT_NE(interrupted.exitCode, 0) << interrupted.output;
    EXPECT_FALSE(Has(interrupted.output, "Exported files are in")) << interrupted.output;

    box.UseDemoTool("exec \"$REAL\" \"$@\"\n");
    const auto next = box.Run();
    ASSERT_EQ(next.exitCode, 0) << next.output;
    EXPECT_TRUE(Has(next.output, "Fichas de produto: 12 pages")) << next.output;
    EXPECT_EQ(ProductCount(box.Database()), 12);
    EXPECT_EQ(QDir(box.DataDir()).entryList(QDir::Files), QStringList{"mercalis.db"});
}

// Fault: a journal left behind by a crashed program whose database was then deleted was
// played back into the newly made demo catalogue, which showed the old file's records.
TEST(RunScript, AJournalLeftWithoutItsDatabaseDoesNotReachTheNewCatalogue)
{
    ScriptSandbox box;
    QTemporaryDir other;
    const QString oldDb = other.filePath("old.db");
    QProcess demo;
    demo.start(DEMO_CATALOGUE, {oldDb});
    ASSERT_TRUE(demo.waitForFinished(60000));
    ASSERT_EQ(demo.exitCode(), 0);
    {
        // The old catalogue's last change still only in its journal, as after a crash.
        TCatalogue store(oldDb.toStdString());
        store.Database().Exec("PRAGMA wal_autocheckpoint=0");
        store.Database().Exec("UPDATE Produtos SET Descricao = 'Registro do arquivo antigo'");
        QDir().mkpath(box.DataDir());
        ASSERT_TRUE(QFile::copy(oldDb + "-wal", box.DataDir() + "/mercalis.db-wal"));
    }
    const auto run = box.Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    QFile text(box.DataDir() + "/exports/ficha.TXT");
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_FALSE(text.readAll().contains("Registro do arquivo antigo"));
    TCatalogue store(box.Database());
    auto products = store.Products();
    ASSERT_EQ(products->RecordCount(), 12);
    EXPECT_EQ(products->FieldByName("Descricao").AsString(), "Caneca de cerâmica");
}

TEST(RunScript, WithADisplayTheProgramStartsOnTheDemoCatalogue)
{
    ScriptSandbox box;
    box.UseProgram();
    const auto withDisplay = box.Run(":99");
    EXPECT_EQ(withDisplay.exitCode, 0) << withDisplay.output;
    EXPECT_TRUE(Has(withDisplay.output, "mercalis started")) << withDisplay.output;
    EXPECT_FALSE(Has(withDisplay.output, "Exported files are in")) << withDisplay.output;
    EXPECT_EQ(ProductCount(box.Database()), 12);

    // Without one it says so in one line and writes the exports.
    const auto headless = box.Run();
    EXPECT_TRUE(Has(headless.output, "No display to open the Mercalis window on")) << headless.output;
    EXPECT_FALSE(Has(headless.output, "mercalis started")) << headless.output;
    EXPECT_TRUE(Has(headless.output, "Exported files are in")) << headless.output;
}
