#include "data/database.h"

#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <new>

namespace {

// User-facing texts, UTF-8 here and single-byte in the exception.
constexpr const char* kLockedText = "O banco de dados está em uso por outro programa.";
constexpr const char* kDamagedText = "O arquivo do banco de dados está danificado ou não é um banco de dados";
constexpr const char* kNewerText = "O banco de dados foi criado por uma versão mais nova do programa";
constexpr const char* kCannotOpenText = "Não foi possível abrir o banco de dados";
constexpr const char* kErrorText = "Erro no banco de dados";
constexpr const char* kReadOnlyText = "O arquivo do banco de dados é somente para leitura";
constexpr const char* kGoneText = "O arquivo do banco de dados foi apagado ou movido";
constexpr const char* kReplacedText = "O arquivo do banco de dados foi substituído por outro";
constexpr const char* kRetryText = "Nada foi gravado; ponha o arquivo de volta e grave outra vez.";
constexpr const char* kWritableRetryText = "Nada foi gravado; permita a gravação no arquivo e grave outra vez.";
constexpr const char* kRestartText = "Nada foi gravado; feche e abra o programa para usar o novo arquivo.";

AnsiString Ansi(std::string_view utf8) { return Utf8ToAnsi(utf8); }

std::uint64_t NextSerial()
{
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

AnsiString WithDetail(const char* what, std::string_view path, std::string_view detail)
{
    std::string s = what;
    if (!path.empty())
        s += std::string(": ") + std::string(path);
    if (!detail.empty())
        s += std::string(" (") + std::string(detail) + ")";
    return Ansi(s);
}

AnsiString NotSaved(const char* what, std::string_view path, const char* advice)
{
    return Ansi(std::string(what) + ": " + std::string(path) + ". " + advice);
}

// Write-protected for this user, or for everyone: the superuser passes every permission
// check, but a file nobody may write was protected on purpose.
bool WriteProtected(const std::string& path, const struct stat& st)
{
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

}  // namespace

TDatabase::~TDatabase() { Close(); }

void TDatabase::Close()
{
    if (db_) {
        reusable_.clear();
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void TDatabase::Fail(int code, std::string_view context) const
{
    const std::string detail = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw EDatabaseLocked(Ansi(kLockedText));
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        throw EDatabaseDamaged(WithDetail(kDamagedText, path_, detail));
    case SQLITE_READONLY:
        throw EDatabaseError(NotSaved(kReadOnlyText, path_, kWritableRetryText));
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        throw EDatabaseError(WithDetail(kCannotOpenText, path_, detail));
    case SQLITE_CONSTRAINT:
        throw EDatabaseConstraint(Ansi(detail));
    default:
        throw EDatabaseError(WithDetail(kErrorText, context, detail));
    }
}

void TDatabase::Open(const std::string& path, const Options& options)
{
    Close();
    path_ = path;
    readOnly_ = options.ReadOnly;
    ruleViolations_.clear();
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    if (existed && !S_ISREG(st.st_mode))
        throw EDatabaseError(WithDetail(kCannotOpenText, path, "não é um arquivo"));
    if (!existed && options.ReadOnly)
        throw EDatabaseError(WithDetail(kCannotOpenText, path, "o arquivo não existe"));
    // Never create over an existing file: a damaged one must stay as it is. A reader
    // of a file it may write still opens it for writing, with every change refused
    // (query_only below): only then does closing clean up the journal files.
    const bool writable = existed && !WriteProtected(path, st);
    if (existed && !writable && !options.ReadOnly)
        throw EDatabaseError(WithDetail(kReadOnlyText, path, ""));
    const int flags = options.ReadOnly && !writable ? SQLITE_OPEN_READONLY
                                                    : SQLITE_OPEN_READWRITE | (existed ? 0 : SQLITE_OPEN_CREATE);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        if ((rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT)
            throw EDatabaseDamaged(WithDetail(kDamagedText, path, detail));
        throw EDatabaseError(WithDetail(kCannotOpenText, path, detail));
    }
    db_ = db;
    serial_ = NextSerial();
    try {
        // The file as opened, to tell later whether it is still the one at the path.
        struct stat opened {};
        if (::stat(path.c_str(), &opened) != 0)
            throw EDatabaseError(WithDetail(kCannotOpenText, path, "o arquivo não existe"));
        device_ = opened.st_dev;
        inode_ = opened.st_ino;
        // Where SQLite found it, whole: the current folder may change while it is open.
        const char* full = sqlite3_db_filename(db_, "main");
        openedPath_ = full && *full ? full : path;
        // SQLite quietly opens a write-protected file for reading only; every later
        // change would fail, so say it now.
        if (!options.ReadOnly && sqlite3_db_readonly(db_, "main") == 1)
            throw EDatabaseError(WithDetail(kReadOnlyText, path, ""));
        Configure(options, existed);
    } catch (...) {
        Close();
        throw;
    }
}

void TDatabase::Configure(const Options& options, bool existed)
{
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, options.BusyTimeoutMs);
    if (options.ReadOnly)
        Exec("PRAGMA query_only = 1");
    if (existed) {
        // Reads only: a file that is not a database fails here before anything is written.
        TStatement probe(*this, "SELECT count(*) FROM sqlite_master");
        probe.Step();
        if (options.QuickCheck)
            QuickCheck();
    }
    Exec("PRAGMA foreign_keys=ON");
    if (options.Wal && !options.ReadOnly)
        UseWalJournal();
}

namespace {

// The check's lines about a value that breaks a rule of its table, as opposed to damage.
bool IsRuleViolation(const std::string& line)
{
    return line.rfind("CHECK constraint failed in ", 0) == 0 || line.rfind("NULL value in ", 0) == 0;
}

}  // namespace

void TDatabase::QuickCheck()
{
    TStatement check(*this, "PRAGMA quick_check");
    std::vector<std::string> violations;
    while (check.Step()) {
        const std::string line = check.Text(0);
        if (line == "ok")
            break;
        if (!IsRuleViolation(line))
            throw EDatabaseDamaged(WithDetail(kDamagedText, path_, line));
        violations.push_back(line);
    }
    ruleViolations_ = std::move(violations);
}

void TDatabase::RequireFileForWriting() const
{
    // With the write-ahead journal SQLite goes on writing through its open handle into a
    // file that was removed, moved or write-protected since: the save would look done and
    // be lost, or change a file the user protected.
    struct stat st {};
    if (::stat(openedPath_.c_str(), &st) != 0)
        throw EDatabaseError(NotSaved(kGoneText, path_, kRetryText));
    if (st.st_dev != device_ || st.st_ino != inode_)
        throw EDatabaseError(NotSaved(kReplacedText, path_, kRestartText));
    if (WriteProtected(openedPath_, st))
        throw EDatabaseError(NotSaved(kReadOnlyText, path_, kWritableRetryText));
}

void TDatabase::UseWalJournal()
{
    {
        TStatement wal(*this, "PRAGMA journal_mode=WAL");
        while (wal.Step()) {
        }
    }
    Exec("PRAGMA synchronous=FULL");
}

void TDatabase::RequireKnownVersion(int newest)
{
    const int current = SchemaVersion();
    if (current > newest)
        throw EDatabaseVersion(WithDetail(kNewerText, path_, "versão " + std::to_string(current)));
}

int TDatabase::SchemaVersion()
{
    TStatement st(*this, "PRAGMA user_version");
    return st.Step() ? int(st.Int(0)) : 0;
}

void TDatabase::Upgrade(const std::vector<TSchemaStep>& steps)
{
    RequireKnownVersion(steps.empty() ? 0 : steps.back().Version);
    const int current = SchemaVersion();
    for (const TSchemaStep& step : steps) {
        if (step.Version <= current)
            continue;
        TTransaction tx(*this);
        for (const char* sql : step.Statements)
            Exec(sql);
        // The version is our own constant; PRAGMA takes no parameters.
        const std::string setVersion = "PRAGMA user_version = " + std::to_string(step.Version);
        Exec(setVersion.c_str());
        tx.Commit();
    }
}

void TDatabase::Exec(const char* sql)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        Fail(rc, "exec");
}

bool TDatabase::InTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

std::int64_t TDatabase::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

int TDatabase::Changes() const { return sqlite3_changes(db_); }

std::int64_t TDatabase::TotalChanges() const { return db_ ? sqlite3_total_changes64(db_) : 0; }

std::uint64_t TDatabase::ChangeStamp()
{
    if (!db_)
        return stamp_;
    // data_version moves only for commits of other connections; ours count in Commit.
    TReusedStatement st(*this, "PRAGMA data_version");
    if (st->Step() && st->Int(0) != dataVersion_) {
        if (dataVersion_ >= 0)
            ++stamp_;
        dataVersion_ = st->Int(0);
    }
    return stamp_;
}

// --- TStatement ---

TStatement::TStatement(TDatabase& db, const std::string& sql) : db_(db)
{
    if (!db.IsOpen())
        throw EDatabaseError(Ansi("O banco de dados não está aberto."));
    const int rc = sqlite3_prepare_v2(db.Handle(), sql.c_str(), int(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        db.Fail(rc, "prepare");
    }
}

TStatement::~TStatement() { sqlite3_finalize(stmt_); }

TStatement& TStatement::Bind(int index, std::nullptr_t)
{
    if (int rc = sqlite3_bind_null(stmt_, index); rc != SQLITE_OK)
        db_.Fail(rc, "bind");
    return *this;
}

TStatement& TStatement::BindInt(int index, std::int64_t value)
{
    if (int rc = sqlite3_bind_int64(stmt_, index, value); rc != SQLITE_OK)
        db_.Fail(rc, "bind");
    return *this;
}

TStatement& TStatement::Bind(int index, std::string_view text)
{
    if (int rc = sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT,
                                     SQLITE_UTF8);
        rc != SQLITE_OK)
        db_.Fail(rc, "bind");
    return *this;
}

TStatement& TStatement::Bind(int index, const std::optional<std::string>& text)
{
    return text ? Bind(index, std::string_view(*text)) : Bind(index, nullptr);
}

TStatement& TStatement::BindBlob(int index, const std::string& bytes)
{
    if (int rc = sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
        rc != SQLITE_OK)
        db_.Fail(rc, "bind");
    return *this;
}

bool TStatement::Step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(stmt_);
    db_.Fail(rc, "step");
}

void TStatement::Execute()
{
    while (Step()) {
    }
}

void TStatement::Reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int TStatement::ColumnCount() const { return sqlite3_column_count(stmt_); }

bool TStatement::IsNull(int column) const
{
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t TStatement::Int(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string TStatement::Text(int column) const
{
    const unsigned char* p = sqlite3_column_text(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p), std::size_t(n)) : std::string();
}

std::optional<std::string> TStatement::OptText(int column) const
{
    if (IsNull(column))
        return std::nullopt;
    return Text(column);
}

std::string TStatement::Blob(int column) const { return std::string(BlobView(column)); }

std::string_view TStatement::BlobView(int column) const
{
    const void* p = sqlite3_column_blob(stmt_, column);
    const int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string_view(static_cast<const char*>(p), std::size_t(n)) : std::string_view();
}

// --- reading apart ---

namespace {

bool IsFile(const TDatabaseFile& file)
{
    struct stat st {};
    return ::stat(file.Path.c_str(), &st) == 0 && st.st_dev == file.Device && st.st_ino == file.Inode;
}

}  // namespace

TBlobReaders::~TBlobReaders()
{
    for (sqlite3* db : idle_)
        sqlite3_close_v2(db);
}

sqlite3* TBlobReaders::Take()
{
    {
        std::lock_guard guard(lock_);
        if (!idle_.empty()) {
            sqlite3* db = idle_.back();
            idle_.pop_back();
            return db;
        }
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file_.Path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return db;
}

void TBlobReaders::Give(sqlite3* db)
{
    std::lock_guard guard(lock_);
    idle_.push_back(db);
}

std::vector<std::optional<std::string>> TBlobReaders::Read(const std::string& sql,
                                                           const std::vector<std::int64_t>& keys,
                                                           std::size_t maxBytes)
{
    std::vector<std::optional<std::string>> out(keys.size());
    // A library built without threads would share its state across them unguarded.
    if (file_.Path.empty() || sqlite3_threadsafe() == 0 || !IsFile(file_))
        return out;
    sqlite3* db = Take();
    if (!db)
        return out;
    sqlite3_stmt* st = nullptr;
    bool sound = false;
    // Checked again once open: the path may have been given to another file meanwhile.
    if (IsFile(file_) && sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) == SQLITE_OK) {
        sound = true;
        std::size_t read = 0;
        for (std::size_t i = 0; i < keys.size() && read <= maxBytes; ++i) {
            if (keys[i] <= 0) {
                out[i].emplace();
                continue;
            }
            sqlite3_bind_int64(st, 1, keys[i]);
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                const void* p = sqlite3_column_blob(st, 0);
                const int n = sqlite3_column_bytes(st, 0);
                out[i] = p ? std::string(static_cast<const char*>(p), std::size_t(n)) : std::string();
                read += out[i]->size();
            } else if (rc == SQLITE_DONE) {
                out[i].emplace();
            } else {
                sound = false;
                break;
            }
            sqlite3_reset(st);
        }
    }
    sqlite3_finalize(st);
    // A connection that met an error, or a file no longer the one opened, is not kept.
    if (sound)
        Give(db);
    else
        sqlite3_close_v2(db);
    return out;
}

// --- TReusedStatement ---

TReusedStatement::TReusedStatement(TDatabase& db, const std::string& sql)
    : db_(db), handle_(db.Handle()), sql_(sql)
{
    if (auto it = db.reusable_.find(sql); it != db.reusable_.end()) {
        st_ = std::move(it->second);
        db.reusable_.erase(it);
    } else {
        st_ = std::make_unique<TStatement>(db, sql);
    }
}

TReusedStatement::~TReusedStatement()
{
    st_->Reset();
    // Kept only for the connection it belongs to, once per SQL.
    if (db_.Handle() != handle_ || !handle_)
        return;
    try {
        db_.reusable_.try_emplace(std::move(sql_), std::move(st_));
    } catch (const std::bad_alloc&) {
        // Not kept: the next use prepares it again.
    }
}

// --- TTransaction ---

TTransaction::TTransaction(TDatabase& db) : db_(db)
{
    // Inside an open transaction, a savepoint keeps the inner work undoable on its own.
    nested_ = db.InTransaction();
    if (nested_) {
        db.Exec("SAVEPOINT mercalis_tx");
    } else {
        if (!db.ReadOnly())
            db.RequireFileForWriting();
        db.Exec("BEGIN IMMEDIATE");
    }
}

TTransaction::~TTransaction()
{
    if (done_ || !db_.IsOpen())
        return;
    sqlite3* h = db_.Handle();
    // What was read inside may be gone again: ids taken meanwhile must not stand for it.
    ++db_.stamp_;
    if (nested_)
        sqlite3_exec(h, "ROLLBACK TO mercalis_tx; RELEASE mercalis_tx", nullptr, nullptr, nullptr);
    else if (sqlite3_get_autocommit(h) == 0)
        sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
}

void TTransaction::Commit()
{
    db_.Exec(nested_ ? "RELEASE mercalis_tx" : "COMMIT");
    done_ = true;
    if (!nested_)
        ++db_.stamp_;
}
