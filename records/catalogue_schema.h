#pragma once
// The catalogue's tables: the one company record, the products and the representatives,
// with the field names the windows and reports bind to, and the schema steps that build
// and upgrade the database file.
#include "data/database.h"
#include "data/tabledef.h"

#include <vector>

namespace catalogue {

constexpr int kSchemaVersion = 2;

// Table names.
constexpr const char* kEmpresa = "Empresa";
constexpr const char* kProdutos = "Produtos";
constexpr const char* kRepresentantes = "Representantes";

const TTableDef& EmpresaTable();
const TTableDef& ProdutosTable();
const TTableDef& RepresentantesTable();

// Steps from an empty file (version 0) to kSchemaVersion.
const std::vector<TSchemaStep>& SchemaSteps();
// The oldest version this program reads as it is: the steps since add only rules for
// changes, so a file that cannot be upgraded (one opened for reading only) still reads.
constexpr int kOldestReadableVersion = 1;

// A rule of the schema on one column, for naming the records that break it when a file
// holds such values (written by another program with the rules switched off).
struct TColumnRule {
    const char* Table;
    const char* Column;      // the column named to the user
    const char* Shown;       // the column whose value the message quotes
    const char* Broken;      // SQL condition true for a row that breaks the rule
    const char* RecordName;  // column that names the record to the user, or null
    const char* RecordLabel; // UTF-8, as in "produto de referência"
};
const std::vector<TColumnRule>& ColumnRules();

}  // namespace catalogue
