#pragma once
// The catalogue's tables: the one company record, the products and the representatives,
// with the field names the windows and reports bind to, and the schema steps that build
// and upgrade the database file.
#include "data/database.h"
#include "data/tabledef.h"

#include <vector>

namespace catalogue {

constexpr int kSchemaVersion = 1;

// Table names.
constexpr const char* kEmpresa = "Empresa";
constexpr const char* kProdutos = "Produtos";
constexpr const char* kRepresentantes = "Representantes";

const TTableDef& EmpresaTable();
const TTableDef& ProdutosTable();
const TTableDef& RepresentantesTable();

// Steps from an empty file (version 0) to kSchemaVersion.
const std::vector<TSchemaStep>& SchemaSteps();

}  // namespace catalogue
