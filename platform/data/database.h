#pragma once
// One SQLite database file: opened with checks (a damaged file is reported, never
// replaced), WAL journal, foreign keys on, a short busy wait, prepared statements with
// bound parameters and transactions. SQL text comes only from our own schema constants;
// values always travel as bound parameters.
#include "base/ansistring.h"
#include "base/errors.h"

#include <sys/types.h>

#include <concepts>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Any failure of the store. Messages are the user's (Portuguese), in the report text's
// single-byte encoding like every platform error.
class EDatabaseError : public Exception { using Exception::Exception; };
// Another program holds the database longer than the busy wait.
class EDatabaseLocked : public EDatabaseError { using EDatabaseError::EDatabaseError; };
// The file is not a database or fails its integrity check; it is left as it is.
class EDatabaseDamaged : public EDatabaseError { using EDatabaseError::EDatabaseError; };
// The file's schema is newer than this program knows.
class EDatabaseVersion : public EDatabaseError { using EDatabaseError::EDatabaseError; };
// A record breaks a rule of its table (required, unique, single row).
class EDatabaseConstraint : public EDatabaseError { using EDatabaseError::EDatabaseError; };

// One schema step: the statements that take the file from version N-1 to N.
struct TSchemaStep {
    int Version;
    std::vector<const char*> Statements;
};

class TStatement;

// The file a connection opened, for a job that reads it on a connection of its own.
struct TDatabaseFile {
    std::string Path;
    dev_t Device = 0;
    ino_t Inode = 0;
    bool operator==(const TDatabaseFile&) const = default;
};

// Read-only connections of their own to one file, for jobs that read it beside the
// user-interface thread: they share nothing with the connection the file came from, and
// are kept open between jobs while someone holds the set (opening one and reading the
// schema costs as much as reading a few photos). Any thread may use it.
class TBlobReaders {
public:
    explicit TBlobReaders(TDatabaseFile file) : file_(std::move(file)) {}
    ~TBlobReaders();
    TBlobReaders(const TBlobReaders&) = delete;
    TBlobReaders& operator=(const TBlobReaders&) = delete;

    // Runs `sql` (one parameter, the key) for each key and gives the first column's bytes
    // of each ("" where no row, a null value or a key of 0), in order, until `maxBytes`
    // have been read. Keys it did not read (the limit reached, an error, the file moved or
    // replaced) are nullopt; the caller reads those on its own connection.
    std::vector<std::optional<std::string>> Read(const std::string& sql, const std::vector<std::int64_t>& keys,
                                                 std::size_t maxBytes);
    const TDatabaseFile& File() const { return file_; }

private:
    sqlite3* Take();
    void Give(sqlite3* db);

    const TDatabaseFile file_;
    std::mutex lock_;
    std::vector<sqlite3*> idle_;
};

class TDatabase {
public:
    static constexpr int kDefaultBusyTimeoutMs = 3000;

    struct Options {
        int BusyTimeoutMs = kDefaultBusyTimeoutMs;
        // Run PRAGMA quick_check on opening an existing file.
        bool QuickCheck = true;
        // Switch to the WAL journal on opening; false leaves it to UseWalJournal, so that
        // a file can be checked before anything is written to it.
        bool Wal = true;
        // For reading only: an existing file is opened without any write (no journal
        // switch, no upgrade), so a write-protected file can be read; a missing one raises.
        bool ReadOnly = false;
    };

    TDatabase() = default;
    ~TDatabase();
    TDatabase(const TDatabase&) = delete;
    TDatabase& operator=(const TDatabase&) = delete;

    // Opens `path` (UTF-8), creating an empty database when the file does not exist.
    // An existing file that is not a sound SQLite database raises EDatabaseDamaged and is
    // not written to. Values that break a table's rules in a sound file do not make it
    // damaged: the check's lines about them are kept in RuleViolations().
    void Open(const std::string& path, const Options& options);
    void Open(const std::string& path) { Open(path, Options()); }
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    bool ReadOnly() const { return readOnly_; }
    const std::string& Path() const { return path_; }
    TDatabaseFile File() const { return {openedPath_, device_, inode_}; }
    // The integrity check's lines about stored values that break a rule ("CHECK
    // constraint failed in Produtos", "NULL value in Produtos.Referencia").
    const std::vector<std::string>& RuleViolations() const { return ruleViolations_; }

    void UseWalJournal();
    // Raises EDatabaseError, before anything is written, when the file at Path() is gone,
    // is another file than the one opened, or has been write-protected since.
    void RequireFileForWriting() const;

    // PRAGMA user_version.
    int SchemaVersion();
    // EDatabaseVersion when the file's version is above `newest`.
    void RequireKnownVersion(int newest);
    // Applies the steps above the file's version in order, each in its own transaction
    // together with its new version number. A file newer than the last step raises
    // EDatabaseVersion and stays untouched.
    void Upgrade(const std::vector<TSchemaStep>& steps);

    // Runs constant SQL without parameters (schema text only).
    void Exec(const char* sql);

    sqlite3* Handle() const { return db_; }
    bool InTransaction() const;
    // The row id of the last insert and the rows changed by the last statement.
    std::int64_t LastInsertId() const;
    int Changes() const;

    // A number that changes whenever a write has been committed to the file since it was
    // last read, through this connection or by another program, so that data sets over
    // the same file can tell that what they hold is stale.
    std::uint64_t ChangeStamp();
    // Rows changed through this connection so far, committed or not.
    std::int64_t TotalChanges() const;
    // Tells this opening from every other of any database in this run.
    std::uint64_t Serial() const { return serial_; }

    // Raises the right EDatabaseError for an SQLite result code.
    [[noreturn]] void Fail(int code, std::string_view context) const;

private:
    void Configure(const Options& options, bool existed);
    void QuickCheck();

    friend class TTransaction;
    friend class TReusedStatement;
    sqlite3* db_ = nullptr;
    // Statements of TReusedStatement not in use, by their SQL; finalized on closing.
    std::unordered_map<std::string, std::unique_ptr<TStatement>> reusable_;
    std::uint64_t stamp_ = 0;
    std::uint64_t serial_ = 0;
    std::int64_t dataVersion_ = -1;
    std::string path_;
    std::string openedPath_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool readOnly_ = false;
    std::vector<std::string> ruleViolations_;
};

// A prepared statement. Parameters are numbered from 1, columns from 0.
class TStatement {
public:
    TStatement(TDatabase& db, const std::string& sql);
    ~TStatement();
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    TStatement& Bind(int index, std::nullptr_t);
    TStatement& BindInt(int index, std::int64_t value);
    template <std::integral T>
    TStatement& Bind(int index, T value) { return BindInt(index, std::int64_t(value)); }
    TStatement& Bind(int index, std::string_view text);
    TStatement& Bind(int index, const char* text) { return Bind(index, std::string_view(text)); }
    TStatement& Bind(int index, const std::string& text) { return Bind(index, std::string_view(text)); }
    TStatement& Bind(int index, const std::optional<std::string>& text);
    TStatement& BindBlob(int index, const std::string& bytes);

    // True while a row is available; false when done.
    bool Step();
    // Runs a statement that returns no rows.
    void Execute();
    void Reset();

    int ColumnCount() const;
    bool IsNull(int column) const;
    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::optional<std::string> OptText(int column) const;
    std::string Blob(int column) const;
    // The column's bytes where SQLite holds them: valid until the next Step or Reset.
    std::string_view BlobView(int column) const;

private:
    TDatabase& db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// A statement of constant SQL that runs again and again (a record's photo, the change
// check), prepared on its first use and kept by the database until it closes: parsing
// the SQL costs as much as running it. The use ends with the statement reset and its
// bindings cleared, so no read stays open between uses; a use that overlaps another of
// the same SQL prepares a statement of its own.
class TReusedStatement {
public:
    TReusedStatement(TDatabase& db, const std::string& sql);
    ~TReusedStatement();
    TReusedStatement(const TReusedStatement&) = delete;
    TReusedStatement& operator=(const TReusedStatement&) = delete;

    TStatement& operator*() const { return *st_; }
    TStatement* operator->() const { return st_.get(); }

private:
    TDatabase& db_;
    sqlite3* handle_;  // the connection it was prepared on: a reopened file gets new ones
    std::string sql_;
    std::unique_ptr<TStatement> st_;
};

// BEGIN IMMEDIATE ... COMMIT; rolls back when left without Commit (an exception). The
// file is checked and the write lock taken at the start, so a file gone or protected and
// a busy database fail here, before any change.
class TTransaction {
public:
    explicit TTransaction(TDatabase& db);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;
    void Commit();

private:
    TDatabase& db_;
    bool nested_ = false;
    bool done_ = false;
};
