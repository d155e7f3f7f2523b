#pragma once
// The catalogue store: one SQLite file in the user's data folder holding the company
// record, the products and the representatives. Opening creates the file with its schema
// on first start and upgrades an older one; a damaged, locked or foreign file is
// reported (EDatabaseError and its kinds) and left as it is.
//
//   TCatalogue store;                         // the user's file
//   auto products = store.Products();         // open, ordered by Referencia
//   TDataSource source(products.get());       // for bound controls
//   auto sheets = store.PrintedProducts();    // Imprimir = "True", for the sheets
#include "data/database.h"
#include "data/dataset.h"
#include "records/catalogue_schema.h"

#include <memory>
#include <string>

class TCatalogue {
public:
    // <AppDataLocation of "Mercalis">/mercalis.db; the folder is created when missing.
    static std::string DefaultPath();
    static constexpr const char* kFileName = "mercalis.db";

    TCatalogue();
    explicit TCatalogue(const std::string& path, const TDatabase::Options& options = {});

    // With Options::ReadOnly the file is read as it is: nothing is created or upgraded,
    // and a file that is not a catalogue (an empty one too) is refused.
    TDatabase& Database() { return db_; }
    // Stored values that break the tables' rules, one sentence each naming the table,
    // the column and the record; the file opens, and the values read as they are.
    const std::vector<AnsiString>& Warnings() const { return warnings_; }
    const std::string& Path() const { return db_.Path(); }

    // Open data sets over the tables. They refer to this store and must not outlive it.
    std::unique_ptr<TDataSet> Company();
    std::unique_ptr<TDataSet> Products();
    std::unique_ptr<TDataSet> Representatives();
    // The products whose print flag is "True", by reference.
    std::unique_ptr<TDataSet> PrintedProducts();

    // Sets the print flag of every product in one transaction ("Selecionar Tudo" /
    // "Limpar Tudo").
    void SetAllPrintFlags(bool print);

private:
    void OpenFile(const std::string& path, const TDatabase::Options& options);
    void NameRuleViolations();
    TDatabase db_;
    std::vector<AnsiString> warnings_;
};

// The program's catalogue, which the windows and the report forms work on: set once at
// start-up (null while none is open). The store must outlive its use as current.
TCatalogue* CurrentCatalogue();
void SetCurrentCatalogue(TCatalogue* store);
