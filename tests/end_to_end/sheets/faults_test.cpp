// The catalogue and the export files when the program is killed at random moments while
// it writes, and two programs writing one catalogue at once: each run of the fault driver
// is a real process, killed with SIGKILL, and the files are then opened as at a restart.
#include "fault_steps.h"

#include "data/database.h"
#include "records/catalogue.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

class FaultsTest : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir_.filePath(QString::fromStdString(name)).toStdString(); }

    // A driver process with a home of its own.
    void Start(QProcess& p, const QStringList& args) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", dir_.path());
        env.insert("XDG_DATA_HOME", dir_.filePath("data"));
        p.setProcessEnvironment(env);
        p.start(FAULT_DRIVER, args);
        ASSERT_TRUE(p.waitForStarted(30000));
    }

    // The number of the last "<word> N" line, -1 when none.
    static int Last(const std::string& out, const std::string& word)
    {
        int last = -1;
        std::size_t at = 0;
        while ((at = out.find(word + " ", at)) != std::string::npos) {
            if (at == 0 || out[at - 1] == '\n')
                last = std::atoi(out.c_str() + at + word.size() + 1);
            at += word.size();
        }
        return last;
    }

    // Runs the driver until its first "<word>" line, lets it go on for a random while,
    // then kills it. Returns the number of the last write it said was done.
    int RunUntilKilled(const QStringList& args, const std::string& word)
    {
        QProcess p;
        Start(p, args);
        std::string out;
        while (Last(out, word) < 0 && p.waitForReadyRead(30000))
            out += p.readAllStandardOutput().toStdString();
        EXPECT_GE(Last(out, word), 0) << out << p.readAllStandardError().toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 150)(rng_)));
        p.kill();
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << "ended before the kill: " << p.readAllStandardError().toStdString();
        out += p.readAllStandardOutput().toStdString();
        return Last(out, word);
    }

    // Runs the driver to its end; its output.
    std::string RunToEnd(const QStringList& args)
    {
        QProcess p;
        Start(p, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput().toStdString();
    }

    // Opens the file as the program does at start-up: no refusal, no warning, and
    // SQLite's full check passes.
    static std::unique_ptr<TCatalogue> Restart(const std::string& path)
    {
        auto store = std::make_unique<TCatalogue>(path);
        EXPECT_TRUE(store->Warnings().empty()) << AnsiToUtf8(store->Warnings().front());
        TStatement check(store->Database(), "PRAGMA integrity_check");
        EXPECT_TRUE(check.Step());
        EXPECT_EQ(check.Text(0), "ok");
        return store;
    }

    static faults::TProducts Stored(TCatalogue& store, const std::string& prefix)
    {
        faults::TProducts products;
        auto ds = store.Products();
        for (ds->First(); !ds->Eof(); ds->Next()) {
            const std::string ref = ds->FieldByName("Referencia").AsString();
            if (ref.rfind(prefix + "-", 0) == 0)
                products[ref] = {ds->FieldByName("Descricao").AsString(), ds->FieldByName("Obs").AsString()};
        }
        return products;
    }

    QTemporaryDir dir_;
    std::mt19937 rng_{20261219};
};

TEST_F(FaultsTest, KilledWhileSavingProductsTheCatalogueRestartsAtTheLastSave)
{
    const std::string db = Path("save.db");
    { TCatalogue create(db); }
    int done = 0;
    for (int kill = 0; kill < 5; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const int said = RunUntilKilled({"save", QString::fromStdString(db), "K", QString::number(done), "0"}, "saved");
        ASSERT_GE(said, done);
        auto store = Restart(db);
        const faults::TProducts stored = Stored(*store, "K");
        // The save under way when the kill came is either wholly in or wholly out.
        if (stored == faults::StateAfter("K", said + 1)) {
            done = said + 1;
        } else {
            ASSERT_TRUE(stored == faults::StateAfter("K", said))
                << "after save " << said << ": " << stored.size() << " products in no saved state";
            done = said;
        }
    }
    EXPECT_GT(done, 5);
}

TEST_F(FaultsTest, KilledWhileMarkingAllOrNoneEveryFlagIsAsTheLastMarkLeftIt)
{
    const std::string db = Path("mark.db");
    {
        TCatalogue create(db);
        TTransaction tx(create.Database());
        TStatement insert(create.Database(), "INSERT INTO Produtos (Referencia, Descricao, Imprimir) VALUES (?, ?, ?)");
        for (int i = 0; i < 3000; ++i) {
            insert.Reset();
            insert.Bind(1, faults::Reference("M", i)).Bind(2, "Produto " + std::to_string(i)).Bind(3, i % 2 ? "True" : "False");
            insert.Execute();
        }
        tx.Commit();
    }
    for (int kill = 0; kill < 5; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        const int said = RunUntilKilled({"mark", QString::fromStdString(db)}, "marked");
        ASSERT_GE(said, 1);
        auto store = Restart(db);
        TStatement flags(store->Database(), "SELECT Imprimir, count(*) FROM Produtos GROUP BY Imprimir");
        ASSERT_TRUE(flags.Step());
        const std::string flag = flags.Text(0);
        EXPECT_EQ(flags.Int(1), 3000) << "some products marked, some not";
        EXPECT_FALSE(flags.Step());
        // Odd marks select all; the one under way may have gone in.
        const bool lastSaid = said % 2 == 1;
        EXPECT_TRUE(flag == (lastSaid ? "True" : "False") || flag == (lastSaid ? "False" : "True")) << flag;
    }
}

// Every file of a reference run, with its bytes.
std::map<QString, QByteArray> Files(const QString& folder, bool hidden)
{
    std::map<QString, QByteArray> files;
    QDir::Filters filter = QDir::Files | (hidden ? QDir::Hidden : QDir::Filter(0));
    for (const QString& name : QDir(folder).entryList(filter)) {
        QFile f(QDir(folder).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files[name] = f.readAll();
    }
    return files;
}

TEST_F(FaultsTest, KilledWhileExportingEachFileIsCompleteOrAbsentAndLeftoversGoNextTime)
{
    const std::string db = Path("export.db");
    QProcess demo;
    demo.start(DEMO_CATALOGUE, {QString::fromStdString(db), "3"});
    ASSERT_TRUE(demo.waitForFinished(60000));
    ASSERT_EQ(demo.exitCode(), 0);
    const QString reference = QString::fromStdString(Path("reference"));
    const QString out = QString::fromStdString(Path("out"));
    QDir().mkpath(reference);
    QDir().mkpath(out);
    RunToEnd({"export", QString::fromStdString(db), reference, "1"});
    const auto expected = Files(reference, false);
    ASSERT_TRUE(expected.count("ficha.pdf") && expected.count("ficha.rtf") && expected.count("ficha0001.htm") &&
                expected.count("marcadas.pdf"));

    // Whole means: the same bytes as the reference, or for PDF (which holds its creation
    // time) the same length and a clean check.
    const auto checkWhole = [&] {
        for (const auto& [name, bytes] : Files(out, false)) {
            ASSERT_TRUE(expected.count(name)) << name.toStdString();
            const QByteArray& want = expected.at(name);
            if (!name.endsWith(".pdf")) {
                EXPECT_TRUE(bytes == want) << name.toStdString() << " is not whole";
                continue;
            }
            EXPECT_EQ(bytes.size(), want.size()) << name.toStdString();
            QProcess qpdf;
            qpdf.start("qpdf", {"--check", QDir(out).filePath(name)});
            ASSERT_TRUE(qpdf.waitForFinished(60000));
            EXPECT_EQ(qpdf.exitCode(), 0) << name.toStdString() << qpdf.readAllStandardOutput().toStdString();
        }
    };
    for (int kill = 0; kill < 4; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        QProcess p;
        Start(p, {"export", QString::fromStdString(db), out, "0"});
        // Any written file will do as the start; the kill then falls anywhere in a pass.
        ASSERT_TRUE(p.waitForReadyRead(60000));
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(rng_)));
        p.kill();
        ASSERT_TRUE(p.waitForFinished(30000));
        checkWhole();
    }
    // A pass to its end replaces every file and takes away what the killed ones left.
    RunToEnd({"export", QString::fromStdString(db), out, "1"});
    checkWhole();
    EXPECT_EQ(Files(out, true).size(), expected.size()) << "hidden leftovers remain";
}

// --- two programs on one catalogue ---

// Another program's connection holding the write lock for a while.
void HoldWriteLock(const std::string& db, const char* begin, std::chrono::milliseconds howLong)
{
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 10000);
    ASSERT_EQ(sqlite3_exec(other, begin, nullptr, nullptr, nullptr), SQLITE_OK);
    std::this_thread::sleep_for(howLong);
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
}

TEST_F(FaultsTest, TwoProgramsSavingOneCatalogueWaitForEachOtherAndEverySaveIsKept)
{
    const std::string db = Path("two.db");
    { TCatalogue create(db); }
    constexpr int kSteps = 24;
    QProcess a, b;
    Start(a, {"save", QString::fromStdString(db), "A", "0", QString::number(kSteps)});
    Start(b, {"save", QString::fromStdString(db), "B", "0", QString::number(kSteps)});
    // A third writer now and then, for less than the busy wait: the saves wait, then go in.
    while (a.state() != QProcess::NotRunning || b.state() != QProcess::NotRunning) {
        HoldWriteLock(db, "BEGIN IMMEDIATE", 200ms);
        a.waitForFinished(150);
        b.waitForFinished(150);
    }
    for (QProcess* p : {&a, &b}) {
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
        const std::string out = p->readAllStandardOutput().toStdString();
        EXPECT_EQ(Last(out, "saved"), kSteps);
        EXPECT_EQ(Last(out, "busy"), -1) << "a wait within the busy time was reported";
    }
    auto store = Restart(db);
    EXPECT_TRUE(Stored(*store, "A") == faults::StateAfter("A", kSteps));
    EXPECT_TRUE(Stored(*store, "B") == faults::StateAfter("B", kSteps));
    EXPECT_EQ(store->Products()->RecordCount(), int(Stored(*store, "A").size() + Stored(*store, "B").size()));
}

TEST_F(FaultsTest, ASaveOutwaitedByAnotherProgramIsToldTheCatalogueIsInUseAndGoesInOnRetry)
{
    const std::string db = Path("held.db");
    { TCatalogue create(db); }
    constexpr int kSteps = 60;
    QProcess p;
    // A busy wait of 100 ms against a lock of 800.
    Start(p, {"save", QString::fromStdString(db), "C", "0", QString::number(kSteps), "100"});
    std::string out;
    while (Last(out, "saved") < 0 && p.waitForReadyRead(30000))
        out += p.readAllStandardOutput().toStdString();
    HoldWriteLock(db, "BEGIN EXCLUSIVE", 800ms);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    out += p.readAllStandardOutput().toStdString();
    // The driver checked after each refusal that the window still held the typed record.
    EXPECT_GE(Last(out, "busy"), 1) << out;
    EXPECT_EQ(Last(out, "saved"), kSteps);
    auto store = Restart(db);
    EXPECT_TRUE(Stored(*store, "C") == faults::StateAfter("C", kSteps));
}

}  // namespace
