/*
 * Opens the SQLite file of the catalogue and hands out open data sets over its tables. Both
 * constructors go through OpenFile, which checks that the file is a catalogue before it switches
 * the journal, upgrades the schema and gathers warnings about stored values. The data sets all
 * work on the one connection db_. The current catalogue is a bare pointer that this code neither
 * creates nor deletes.
 */
#include "records/catalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

constexpr const char* kApplicationName = "Mercalis";
TCatalogue* g_current = nullptr;

}  // namespace

std::string TCatalogue::DefaultPath()
{
    // The data folder follows the application's name; make sure it is ours.
    if (QCoreApplication::applicationName() != kApplicationName)
        QCoreApplication::setApplicationName(kApplicationName);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // mkpath also succeeds when the folder is already there, so only a real failure ends here.
    if (dir.isEmpty() || !QDir().mkpath(dir))
        throw EDatabaseError(Utf8ToAnsi("Não foi possível criar a pasta de dados: " +
                                        dir.toStdString()));
    return QDir(dir).filePath(kFileName).toStdString();
}

TCatalogue::TCatalogue() { OpenFile(DefaultPath(), {}); }

TCatalogue::TCatalogue(const std::string& path, const TDatabase::Options& options)
{
    OpenFile(path, options);
}

void TCatalogue::OpenFile(const std::string& path, const TDatabase::Options& options)
{
    // Checked before the journal is switched, so that a file we refuse stays as it was.
    TDatabase::Options checkFirst = options;
    // SQLite records WAL mode in the file itself, where it outlasts the connection. The first open
    // therefore leaves it off, and UseWalJournal applies the caller's choice after the checks.
    checkFirst.Wal = false;
    db_.Open(path, checkFirst);
    try {
        if (db_.SchemaVersion() == 0) {
            // A file without our version but with tables belongs to something else; an
            // empty one (a new file) becomes a catalogue, unless it is only to be read.
            TStatement objects(db_, "SELECT count(*) FROM sqlite_master");
            // With ReadOnly the tables are not even counted: a file at version 0 is refused, empty
            // or not, since nothing may be created in it.
            if (options.ReadOnly || (objects.Step() && objects.Int(0) > 0))
                throw EDatabaseError(
                    Utf8ToAnsi("O arquivo não é um banco de dados do Mercalis: " + path));
        }
        db_.RequireKnownVersion(catalogue::kSchemaVersion);
        if (options.ReadOnly) {
            if (db_.SchemaVersion() < catalogue::kOldestReadableVersion)
                throw EDatabaseVersion(Utf8ToAnsi("O banco de dados é de uma versão antiga demais para ser lido sem "
                                                  "ser atualizado: " + path));
        } else {
            if (options.Wal)
                db_.UseWalJournal();
            db_.Upgrade(catalogue::SchemaSteps());
        }
        if (!db_.RuleViolations().empty())
            NameRuleViolations();
    } catch (...) {
        // A failure in any step above closes the file first. The bare throw keeps the exception's
        // type, so a caller can still tell EDatabaseVersion from other errors.
        db_.Close();
        throw;
    }
}

// Turns rule violations into sentences a user can act on, by running one query for each entry of
// ColumnRules(). The database's own report only decides whether this runs, and serves as the
// fallback at the end.
void TCatalogue::NameRuleViolations()
{
    constexpr int kNamedPerRule = 10;
    for (const catalogue::TColumnRule& rule : catalogue::ColumnRules()) {
        // Names and conditions are the schema's own constants.
        const std::string name = rule.RecordName ? rule.RecordName : "id";
        // Column 0 is the id, 1 the record's name and 2 the offending value; without a RecordName
        // the id is selected twice to keep these positions. The limit is 11, one more than is
        // named, to learn whether there are more: 25 broken rows give ten sentences and a closing
        // one.
        TStatement st(db_, "SELECT id, " + name + ", " + rule.Shown +
                               " FROM " + rule.Table + " WHERE " + rule.Broken + " ORDER BY id LIMIT " +
                               std::to_string(kNamedPerRule + 1));
        int n = 0;
        while (st.Step()) {
            if (++n > kNamedPerRule) {
                warnings_.push_back(Utf8ToAnsi("A tabela " + std::string(rule.Table) + ", coluna " + rule.Column +
                                               ", tem mais registros com valores fora das regras."));
                break;
            }
            // A record without a name, or whose name is null, is identified by its id, as in
            // "registro 7".
            const std::string record = rule.RecordName && !st.IsNull(1)
                                           ? std::string(rule.RecordLabel) + " \"" + st.Text(1) + "\""
                                           : "registro " + std::to_string(st.Int(0));
            const std::string value = st.IsNull(2) ? "vazio" : "\"" + st.Text(2) + "\"";
            warnings_.push_back(Utf8ToAnsi("A tabela " + std::string(rule.Table) + ", coluna " + rule.Column +
                                           ", tem um valor fora das regras no " + record + ": " + value + "."));
        }
    }
    // The rules do not cover every constraint, so the queries may find nothing although the
    // database reported something. Its raw lines are then passed on, so that the report is not
    // lost.
    if (warnings_.empty())
        for (const std::string& line : db_.RuleViolations())
            warnings_.push_back(Utf8ToAnsi("Valor fora das regras no banco de dados (" + line + ")."));
}

std::unique_ptr<TDataSet> TCatalogue::Company()
{
    auto ds = std::make_unique<TDataSet>(db_, catalogue::EmpresaTable());
    ds->Open();
    return ds;
}

std::unique_ptr<TDataSet> TCatalogue::Products()
{
    auto ds = std::make_unique<TDataSet>(db_, catalogue::ProdutosTable());
    ds->Open();
    return ds;
}

std::unique_ptr<TDataSet> TCatalogue::Representatives()
{
    auto ds = std::make_unique<TDataSet>(db_, catalogue::RepresentantesTable());
    ds->Open();
    return ds;
}

std::unique_ptr<TDataSet> TCatalogue::PrintedProducts()
{
    auto ds = std::make_unique<TDataSet>(db_, catalogue::ProdutosTable());
    ds->SetFilter("Imprimir", "True");
    ds->Open();
    return ds;
}

void TCatalogue::SetAllPrintFlags(bool print)
{
    TTransaction tx(db_);
    TStatement st(db_, "UPDATE Produtos SET Imprimir = ?");
    // The CHECK on Imprimir takes exactly these two spellings; "true" or 1 would make the update
    // fail.
    st.Bind(1, print ? "True" : "False");
    st.Execute();
    tx.Commit();
}

TCatalogue* CurrentCatalogue() { return g_current; }
// Only the pointer changes: the previous store is neither closed nor deleted. Pass null before
// destroying the current store.
void SetCurrentCatalogue(TCatalogue* store) { g_current = store; }
