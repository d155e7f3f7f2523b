// The database file itself: creation, upgrade steps, damaged and locked files, and a
// process that dies inside a transaction.
#include "data/database.h"
#include "records/catalogue.h"
#include "store_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Written in UTF-8, while exception messages come back in the ANSI code page, so the lock tests
// pass it through Utf8ToAnsi and compare the whole text, not just a part of it.
constexpr const char* kLockedMessage = "O banco de dados está em uso por outro programa.";

// A raw connection of "another program".
struct OtherProgram {
    // sqlite3_open creates a missing file, which the tests that start from a bare path rely on. A
    // constructor cannot use ASSERT_EQ, because that macro returns, so a failed open is only
    // recorded and the test goes on.
    explicit OtherProgram(const std::string& path)
    {
        EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    }
    // Closing the connection also rolls back a transaction it still has open.
    ~OtherProgram() { sqlite3_close(db); }
    // Runs statements separated by semicolons in order, stops at the first that fails and returns
    // its SQLite code. No busy timeout is set on this connection, so a lock held elsewhere gives
    // SQLITE_BUSY at once.
    int Exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
    sqlite3* db = nullptr;
};

// Gives -1 when the query yields no row at all, so that case cannot be mistaken for a count of 0.
int Count(TDatabase& db, const char* sql)
{
    TStatement st(db, sql);
    return st.Step() ? int(st.Int(0)) : -1;
}

TEST(DatabaseFile, NewFileIsCreatedWithWalJournalAndForeignKeys)
{
    StoreFolder dir;
    TDatabase db;
    db.Open(dir.Path("new.db"));
    TStatement mode(db, "PRAGMA journal_mode");
    ASSERT_TRUE(mode.Step());
    EXPECT_EQ(mode.Text(0), "wal");
    EXPECT_EQ(Count(db, "PRAGMA foreign_keys"), 1);
    // The version is SQLite's user_version, which is 0 in a fresh file. Opening therefore creates
    // no schema; that is left to Upgrade.
    EXPECT_EQ(db.SchemaVersion(), 0);
}

TEST(DatabaseFile, MissingFolderIsAClearError)
{
    StoreFolder dir;
    TDatabase db;
    // SQLite creates a missing file but not a missing folder, so the path cannot be opened. The
    // failed call must leave the object closed, not half open.
    EXPECT_THROW(db.Open(dir.Path("no/such/folder/x.db")), EDatabaseError);
    EXPECT_FALSE(db.IsOpen());
}

TEST(DatabaseFile, AWriteProtectedFileIsReportedOnOpening)
{
    StoreFolder dir;
    const std::string path = dir.Path("ro.db");
    { TCatalogue create(path); }
    // The block above has already built the schema and closed the store, so the opening below
    // meets a complete catalogue whose only obstacle is its permissions.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    if (::geteuid() != 0) {
        EXPECT_THROW(TCatalogue store(path), EDatabaseError);
        return;
    }
    // File permissions do not bind the superuser: the opening is tried by an ordinary
    // user in a child process (CI runs as root).
    const std::string folder = path.substr(0, path.rfind('/'));
    // The other user must be able to enter the folder. Otherwise the opening would fail for want
    // of access to the path, and the test would pass without having tried the file's own
    // permissions.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    // Giving up superuser rights cannot be undone within a process, so it happens in a child and
    // the test runner keeps its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // The group goes first: once the user has changed, the process no longer has the right to
        // change its group.
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(3);
        // The outcome travels back as the exit code. _exit is used so that the child does not run
        // the exit handlers and buffered output copied from the test runner.
        try {
            TCatalogue store(path);
        } catch (const EDatabaseError&) {
            ::_exit(0);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: opened without an error; 2: another error; 3: no ordinary user";
}

TEST(DatabaseFile, AWriteProtectedCatalogueOpensForReadingOnly)
{
    StoreFolder dir;
    const std::string path = dir.Path("ro.db");
    {
        // One posted record gives the child something to count: an opening that succeeds but shows
        // no rows ends with code 1. The block closes the store before the permissions change.
        TCatalogue create(path);
        auto products = create.Products();
        products->Insert();
        products->FieldByName("Referencia").SetAsString("A-1");
        products->Post();
    }
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // The folder stays writable: the reader's shared-memory file of the journal goes there.
    const std::string folder = path.substr(0, path.rfind('/'));
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    // As an ordinary user: file permissions do not bind the superuser (CI runs as root).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // An ordinary user skips the switch and runs the same check as itself, so both kinds of
        // run go through this child.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(3);
        try {
            TDatabase::Options readOnly;
            readOnly.ReadOnly = true;
            TCatalogue store(path, readOnly);
            ::_exit(store.Products()->RecordCount() == 1 ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong records; 2: refused; 3: no ordinary user";
}

// Versions 1..3 of a small schema.
const std::vector<TSchemaStep> kSteps = {
    {1, {"CREATE TABLE A (id INTEGER PRIMARY KEY, x TEXT)"}},
    {2, {"ALTER TABLE A ADD COLUMN y TEXT"}},
    {3, {"CREATE TABLE B (id INTEGER PRIMARY KEY, a INTEGER REFERENCES A(id))"}},
};

// A file with the rows 1..n in table T.
void Numbers(TDatabase& db, const std::string& path, int n)
{
    // Opens the file itself, so db must be closed on entry, and the path must be new or CREATE
    // TABLE fails. The sum of the rows is n(n+1)/2, which tells the files apart later: 3 rows give
    // 6, 5 give 15, 2 give 3.
    db.Open(path);
    db.Exec("CREATE TABLE T (x INTEGER)");
    TTransaction tx(db);
    TStatement insert(db, "INSERT INTO T (x) VALUES (?)");
    for (int i = 1; i <= n; ++i) {
        // SQLite refuses new bindings on a statement that has run and not been reset, hence the
        // Reset before the next round.
        insert.Bind(1, i).Execute();
        insert.Reset();
    }
    tx.Commit();
}

// Uses the same SQL text through TReusedStatement on every call, so repeated calls also test
// whether a kept statement still reads the right file.
int Sum(TDatabase& db)
{
    TReusedStatement st(db, "SELECT sum(x) FROM T");
    return st->Step() ? int(st->Int(0)) : -1;
}

TEST(ReusedStatement, IsPreparedOnceAndKeepsNoReadOpenBetweenUses)
{
    StoreFolder dir;
    const std::string path = dir.Path("r.db");
    TDatabase db;
    Numbers(db, path, 3);
    const TStatement* first = nullptr;
    {
        TReusedStatement st(db, "SELECT x FROM T ORDER BY x");
        // Kept only to compare addresses: the same address in the next block shows that the
        // statement was handed out again and not prepared anew.
        first = &*st;
        ASSERT_TRUE(st->Step());  // left in the middle of its rows
    }
    {
        TReusedStatement again(db, "SELECT x FROM T ORDER BY x");
        EXPECT_EQ(&*again, first);
        ASSERT_TRUE(again->Step());
        EXPECT_EQ(again->Int(0), 1);  // from the start, not where the last use stopped
        // An overlapping use of the same SQL runs on a statement of its own.
        TReusedStatement inner(db, "SELECT x FROM T ORDER BY x");
        // While again stands on row 1, sharing its statement would move it. The two advance
        // separately: inner goes on to 2, and again still finds 2 as its next row.
        EXPECT_NE(&*inner, first);
        ASSERT_TRUE(inner->Step());
        ASSERT_TRUE(inner->Step());
        EXPECT_EQ(inner->Int(0), 2);
        ASSERT_TRUE(again->Step());
        EXPECT_EQ(again->Int(0), 2);
    }
    // No snapshot is held: another program's write is seen, and its checkpoint can empty
    // the journal, which a reader still open would prevent.
    OtherProgram other(path);
    ASSERT_EQ(other.Exec("INSERT INTO T (x) VALUES (10)"), SQLITE_OK);
    EXPECT_EQ(sqlite3_wal_checkpoint_v2(other.db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr), SQLITE_OK);
    // 1 + 2 + 3 from this connection and 10 from the other program.
    EXPECT_EQ(Sum(db), 16);
}

TEST(ReusedStatement, BindingsDoNotCarryOverAndAReopenedFileIsReadAfresh)
{
    StoreFolder dir;
    TDatabase db;
    Numbers(db, dir.Path("a.db"), 3);
    // IS compares with NULL as with a value. Bound to 2 it counts one row; left unbound it counts
    // the NULL rows, of which there are none. A binding left over from the first use would give 1
    // again in the second.
    const std::string sql = "SELECT count(*) FROM T WHERE x IS ?";
    {
        TReusedStatement st(db, sql);
        st->Bind(1, 2);
        ASSERT_TRUE(st->Step());
        EXPECT_EQ(st->Int(0), 1);
    }
    {
        TReusedStatement st(db, sql);  // unbound: NULL, which no row holds
        ASSERT_TRUE(st->Step());
        EXPECT_EQ(st->Int(0), 0);
    }
    // Besides checking the sum, this leaves a kept statement for this SQL behind, which the
    // reopening below must not use again.
    EXPECT_EQ(Sum(db), 6);
    // The kept statements belong to the file closed; the one opened gets its own.
    db.Close();
    Numbers(db, dir.Path("b.db"), 5);
    EXPECT_EQ(Sum(db), 15);
    // Even while a use of the old file's statement was out when it closed.
    {
        // Same SQL as in Sum. This use ends only after c.db has been opened, so its statement
        // comes back late; if it were then kept for the new file, the Sum below would not read the
        // rows 1 and 2.
        TReusedStatement held(db, "SELECT sum(x) FROM T");
        db.Close();
        Numbers(db, dir.Path("c.db"), 2);
    }
    EXPECT_EQ(Sum(db), 3);
}

TEST(DatabaseUpgrade, RunsOnlyTheStepsAboveTheFileVersion)
{
    struct Case { int from; };
    // The start version doubles as the number of steps applied first, since the steps are numbered
    // from 1 without gaps. 0 passes an empty list, which must leave the version at 0; 3 passes
    // them all, so the second Upgrade has nothing to do.
    for (const Case c : {Case{0}, Case{1}, Case{2}, Case{3}}) {
        StoreFolder dir;
        const std::string path = dir.Path("u.db");
        {
            TDatabase db;
            db.Open(path);
            db.Upgrade(std::vector<TSchemaStep>(kSteps.begin(), kSteps.begin() + c.from));
            EXPECT_EQ(db.SchemaVersion(), c.from);
        }
        // A second object reads the version back from the file, not from anything the first one
        // remembered.
        TDatabase db;
        db.Open(path);
        db.Upgrade(kSteps);  // a step run twice would fail: its table already exists
        EXPECT_EQ(db.SchemaVersion(), 3) << "from " << c.from;
        EXPECT_EQ(Count(db, "SELECT count(*) FROM pragma_table_info('A') WHERE name = 'y'"), 1);
        EXPECT_EQ(Count(db, "SELECT count(*) FROM sqlite_master WHERE name = 'B'"), 1);
    }
}

TEST(DatabaseUpgrade, AFailingStepLeavesTheFileAtTheVersionBefore)
{
    StoreFolder dir;
    TDatabase db;
    db.Open(dir.Path("f.db"));
    // Step 2 fails halfway: its first statement adds the column, its second creates a table that
    // already exists.
    const std::vector<TSchemaStep> steps = {
        kSteps[0],
        {2, {"ALTER TABLE A ADD COLUMN y TEXT", "CREATE TABLE A (z)"}},
    };
    EXPECT_THROW(db.Upgrade(steps), EDatabaseError);
    // Step 1 stays although a later step failed, so steps are committed one at a time. The column
    // y must be gone, since the failed step is undone as a whole, including the statement that
    // worked.
    EXPECT_EQ(db.SchemaVersion(), 1);
    EXPECT_EQ(Count(db, "SELECT count(*) FROM pragma_table_info('A') WHERE name = 'y'"), 0);
}

TEST(DatabaseUpgrade, AFileFromANewerProgramIsRefused)
{
    StoreFolder dir;
    const std::string path = dir.Path("newer.db");
    {
        OtherProgram other(path);
        // 9 lies above the highest version in kSteps, which is 3. The refusal must leave that
        // number in the file as it was.
        other.Exec("CREATE TABLE A (id INTEGER PRIMARY KEY); PRAGMA user_version = 9");
    }
    TDatabase db;
    db.Open(path);
    EXPECT_THROW(db.Upgrade(kSteps), EDatabaseVersion);
    EXPECT_EQ(db.SchemaVersion(), 9);
}

// --- damaged files ---

std::string RealDatabaseBytes(const StoreFolder& dir)
{
    // Builds a real catalogue large enough to damage in the middle: 40 records with 3000
    // characters of text come to about 120,000 bytes.
    const std::string path = dir.Path("real.db");
    {
        TCatalogue store(path);
        auto products = store.Products();
        for (int i = 0; i < 40; ++i) {
            products->Insert();
            products->FieldByName("Referencia").SetAsString("R" + std::to_string(i));
            products->FieldByName("Obs").SetAsString(std::string(3000, char('a' + i % 26)));
            products->Post();
        }
    }
    return ReadBytes(path);  // closed: the journal is checkpointed into the file
}

TEST(DatabaseFile, ADamagedFileIsReportedAndLeftUntouched)
{
    StoreFolder dir;
    const std::string real = RealDatabaseBytes(dir);
    // The overwriting below ends at byte 4096 * 3 + 2048 = 14336, so a file above 40960 bytes
    // surely contains the whole range. The header at the start stays intact, and the file still
    // looks like a database at first sight.
    ASSERT_GT(real.size(), 40u * 1024);
    std::string overwritten = real;
    for (std::size_t i = 4096 * 3; i < 4096 * 3 + 2048; ++i)
        overwritten[i] = char(0xA5);
    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        {"garbage", std::string(8192, 'x') + "not a database"},
        {"text file", "Referencia;Descricao\r\nA1;Caneca\r\n"},
        {"truncated", real.substr(0, real.size() / 2)},
        {"overwritten page", overwritten},
    };
    for (const Case& c : cases) {
        const std::string path = dir.Path(std::string(c.name) + ".db");
        WriteBytes(path, c.bytes);
        try {
            TCatalogue store(path);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const EDatabaseDamaged& e) {
            // Messages are in the ANSI code page, so the word is converted before the search. The
            // path must appear too, so that the user learns which file is meant.
            EXPECT_NE(e.Message().find(Utf8ToAnsi("danificado")), std::string::npos) << c.name;
            EXPECT_NE(e.Message().find(path), std::string::npos) << c.name;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
        // Compared inside EXPECT_TRUE, so that a difference does not print both files' bytes into
        // the log.
        EXPECT_TRUE(ReadBytes(path) == c.bytes) << c.name << ": the file was changed";
    }
}

// --- locks ---

TEST(DatabaseLock, APostWaitsThenReportsTheLockAndKeepsTheEdit)
{
    StoreFolder dir;
    const std::string path = dir.Path("lock.db");
    TCatalogue store(path, {.BusyTimeoutMs = 150});
    auto products = store.Products();
    products->Insert();
    products->FieldByName("Referencia").SetAsString("A1");
    products->Post();

    OtherProgram other(path);
    // With a write-ahead journal an exclusive transaction stops other writers but not readers, so
    // the edit can begin and only the Post runs into the lock.
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    products->Edit();
    products->FieldByName("Descricao").SetAsString("Caneca");
    try {
        products->Post();
        ADD_FAILURE() << "posted under another program's lock";
    } catch (const EDatabaseLocked& e) {
        EXPECT_EQ(e.Message(), Utf8ToAnsi(kLockedMessage));
    }
    // The data set stays in edit mode with the typed value, which lets the second Post below
    // succeed without entering anything again.
    EXPECT_EQ(products->State(), TDataSetState::dsEdit);
    EXPECT_EQ(products->FieldByName("Descricao").AsString(), "Caneca");

    ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
    products->Post();
    // A second store reads from the file, so it shows that the value was saved and not merely held
    // by the first data set.
    TCatalogue again(path);
    EXPECT_EQ(again.Products()->FieldByName("Descricao").AsString(), "Caneca");
}

TEST(DatabaseLock, OpeningWhileAnotherProgramWritesWaitsThenReportsTheLock)
{
    StoreFolder dir;
    const std::string path = dir.Path("writing.db");
    { TCatalogue create(path); }
    // The creating store is already closed: SQLite can leave the write-ahead journal only while no
    // other connection has the file open.
    OtherProgram other(path);
    // A program with the older rollback journal keeps readers out while it writes.
    ASSERT_EQ(other.Exec("PRAGMA journal_mode=DELETE; BEGIN EXCLUSIVE; "
                         "UPDATE Empresa SET Nome = 'outro'"), SQLITE_OK);
    try {
        TCatalogue store(path, {.BusyTimeoutMs = 100});
        ADD_FAILURE() << "opened under another program's write";
    } catch (const EDatabaseLocked& e) {
        EXPECT_EQ(e.Message(), Utf8ToAnsi(kLockedMessage));
    }
    ASSERT_EQ(other.Exec("COMMIT"), SQLITE_OK);
    TCatalogue store(path);
    EXPECT_EQ(store.Company()->FieldByName("Nome").AsString(), "outro");
}

TEST(DatabaseLock, CreatingTheSchemaUnderAnotherProgramsLockIsReported)
{
    StoreFolder dir;
    const std::string path = dir.Path("busy.db");
    OtherProgram other(path);
    // The file has no tables yet, so the store has to write its schema while the lock is held,
    // unlike in the test above, where the schema already exists.
    ASSERT_EQ(other.Exec("PRAGMA journal_mode=WAL; BEGIN EXCLUSIVE"), SQLITE_OK);
    EXPECT_THROW(TCatalogue(path, {.BusyTimeoutMs = 100}), EDatabaseLocked);
    other.Exec("ROLLBACK");
    // The same path must now take the full schema, which shows that the refused attempt left
    // nothing in its way.
    TCatalogue store(path);
    EXPECT_EQ(store.Database().SchemaVersion(), catalogue::kSchemaVersion);
}

// --- the file changing under an open store ---

// What happens to the catalogue file while the program has it open, and how it is put back.
struct FileChange {
    const char* name;
    // Both get the catalogue's path and a spare path beside it, where the original waits if it is
    // moved. An ASSERT inside them leaves only the function itself, not the test that calls it.
    std::function<void(const std::string& path, const std::string& aside)> apply, undo;
    const char* message;  // the start of what a save says meanwhile
};

const FileChange kFileChanges[] = {
    {"made read-only", [](const std::string& p, const std::string&) { ASSERT_EQ(::chmod(p.c_str(), 0444), 0); },
     [](const std::string& p, const std::string&) { ASSERT_EQ(::chmod(p.c_str(), 0644), 0); },
     "O arquivo do banco de dados é somente para leitura"},
    // Moved to the trash and restored from it: the same file leaves and comes back.
    {"removed", [](const std::string& p, const std::string& a) { ASSERT_EQ(::rename(p.c_str(), a.c_str()), 0); },
     [](const std::string& p, const std::string& a) { ASSERT_EQ(::rename(a.c_str(), p.c_str()), 0); },
     "O arquivo do banco de dados foi apagado ou movido"},
    // Another file put in its place is not ours to write into unchecked.
    {"replaced by another file",
     [](const std::string& p, const std::string& a) {
         // Renaming keeps the original file, while the copy written in its place is a new file
         // with the same bytes. Only the file's identity differs, so comparing contents would not
         // notice the change.
         ASSERT_EQ(::rename(p.c_str(), a.c_str()), 0);
         WriteBytes(p, ReadBytes(a));
     },
     [](const std::string& p, const std::string& a) { ASSERT_EQ(::rename(a.c_str(), p.c_str()), 0); },
     "O arquivo do banco de dados foi substituído por outro"},
};

TEST(DatabaseFileChanged, ASaveIsRefusedClearlyKeepsTheEditAndSucceedsOnceTheFileIsBack)
{
    for (const FileChange& change : kFileChanges) {
        SCOPED_TRACE(change.name);
        StoreFolder dir;
        const std::string path = dir.Path("cat.db");
        const std::string aside = dir.Path("aside.db");
        TCatalogue store(path);
        auto products = store.Products();
        products->Insert();
        products->FieldByName("Referencia").SetAsString("A1");
        products->Post();

        // A descriptor that is already open keeps its write access after chmod and follows the
        // file through a rename. The refusals expected below therefore cannot rest on a write
        // failing by itself.
        change.apply(path, aside);
        products->Edit();
        products->FieldByName("Descricao").SetAsString("Caneca");
        try {
            products->Post();
            ADD_FAILURE() << "saved";
        } catch (const EDatabaseError& e) {
            // rfind from position 0 matches only at the very start, so this is a test for the
            // prefix; the rest of the message is free.
            EXPECT_EQ(AnsiToUtf8(e.Message()).rfind(change.message, 0), 0u) << AnsiToUtf8(e.Message());
        }
        EXPECT_EQ(products->State(), TDataSetState::dsEdit);
        EXPECT_EQ(products->FieldByName("Descricao").AsString(), "Caneca");
        // Nor does the all-at-once print flag reach the file.
        EXPECT_THROW(store.SetAllPrintFlags(false), EDatabaseError);

        change.undo(path, aside);
        // Posts the edit that was refused, with no new Edit call, so the pending values must have
        // survived the whole change.
        products->Post();
        EXPECT_EQ(products->State(), TDataSetState::dsBrowse);
        store.SetAllPrintFlags(false);
        TCatalogue again(path);
        auto stored = again.Products();
        EXPECT_EQ(stored->FieldByName("Descricao").AsString(), "Caneca");
        EXPECT_EQ(stored->FieldByName("Imprimir").AsString(), "False");
    }
}

TEST(DatabaseFileChanged, AFileOpenedByARelativeNameIsStillFoundAfterTheCurrentFolderChanges)
{
    StoreFolder dir;
    const std::string folder = dir.Path("");
    // The current folder belongs to the whole process, so it is remembered here and restored below
    // for the tests that follow.
    char before[PATH_MAX];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(folder.c_str()), 0);
    TCatalogue store("relative.db");
    // The HTML writer changes the current folder for its pictures.
    ASSERT_EQ(::chdir("/"), 0);
    auto products = store.Products();
    products->Insert();
    products->FieldByName("Referencia").SetAsString("A1");
    // By now the bare name would mean /relative.db, so the save works only if the store still
    // knows the folder it was opened in.
    EXPECT_NO_THROW(products->Post());
    ASSERT_EQ(::chdir(before), 0);
    // Opened by its full path, to show that the record went into the original file.
    EXPECT_EQ(TCatalogue(dir.Path("relative.db")).Products()->RecordCount(), 1);
}

// --- a process dying inside a transaction ---

enum class Death { Exit, Kill, Abort };

// The child commits `committed` products one by one, then dies in the middle of a large
// transaction whose pages have already gone to the journal.
void ChildCommitsThenDies(const std::string& path, int committed, Death death)
{
    // Does not return normally: whichever death is chosen, the process ends here with the
    // transaction still open.
    TCatalogue store(path);
    auto products = store.Products();
    for (int i = 0; i < committed; ++i) {
        products->Insert();
        products->FieldByName("Referencia").SetAsString("OK" + std::to_string(i));
        products->FieldByName("CustoUnidade").SetAsString("0.10");
        products->Post();
    }
    TTransaction tx(store.Database());
    TStatement st(store.Database(), "INSERT INTO Produtos (Referencia, Obs) VALUES (?, ?)");
    for (int i = 0; i < 3000; ++i) {
        st.Reset();
        // 3000 rows of 1000 characters make about 3 MB, more than SQLite's default page cache of
        // about 2 MB, so pages are written out before any commit.
        st.Bind(1, "LOST" + std::to_string(i)).Bind(2, std::string(1000, 'z'));
        st.Execute();
    }
    switch (death) {
    // _exit runs no destructors, so neither the transaction nor the store gets a chance to tidy
    // up.
    case Death::Exit: ::_exit(0);
    case Death::Kill: ::kill(::getpid(), SIGKILL); break;
    // The default action is restored first, so that a handler inherited from the parent cannot
    // step in and the parent sees a death by signal.
    case Death::Abort: std::signal(SIGABRT, SIG_DFL); std::abort();
    }
    ::_exit(1);
}

TEST(DatabaseCrash, CommittedRecordsSurviveAProcessKilledInATransaction)
{
    for (Death death : {Death::Exit, Death::Kill, Death::Abort}) {
        StoreFolder dir;
        const std::string path = dir.Path("crash.db");
        constexpr int kCommitted = 25;
        // The child opens the store on its own and the parent only after waitpid, because an
        // SQLite connection must not be carried across a fork.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // An exception must not escape into the child's copy of the test runner. Code 2 fails
            // both checks below, as it is neither a clean exit nor a signal.
            try {
                ChildCommitsThenDies(path, kCommitted, death);
            } catch (...) {
            }
            ::_exit(2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (death == Death::Exit)
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        else
            ASSERT_TRUE(WIFSIGNALED(status));

        // This opening does the recovery: SQLite ignores journal pages that no commit follows, so
        // the unfinished rows vanish and the 25 committed ones remain.
        TCatalogue store(path);
        auto products = store.Products();
        EXPECT_EQ(products->RecordCount(), kCommitted);
        EXPECT_FALSE(products->Locate("Referencia", "LOST0"));
        // The last of the committed records, numbered from 0, and so the one closest to the crash.
        ASSERT_TRUE(products->Locate("Referencia", "OK24"));
        EXPECT_EQ(products->FieldByName("CustoUnidade").AsString(), "0.10");
        // SQLite answers with the single row "ok" when it finds no damage, and with descriptions
        // of the problems otherwise.
        TStatement check(store.Database(), "PRAGMA integrity_check");
        ASSERT_TRUE(check.Step());
        EXPECT_EQ(check.Text(0), "ok");
    }
}

}  // namespace
