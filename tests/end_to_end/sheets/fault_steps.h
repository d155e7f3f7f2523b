#pragma once
// The saves the fault driver makes in the product window, step by step, and the products
// the catalogue holds after any number of them: a killed driver must leave one of these
// states, never anything between two.
#include <cstdio>
#include <map>
#include <string>
#include <utility>

namespace faults {

enum class TStepKind { Insert, Edit, Delete };

struct TStep {
    TStepKind Kind;
    std::string Referencia;
    std::string Descricao;
    std::string Obs;
};

inline std::string Reference(const std::string& prefix, int step)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05d", step);
    return prefix + "-" + digits;
}

// Step n (from 1): every fourth inserts a product, the ones between change the latest
// insert, and every eighth deletes the product inserted seven steps before. The remarks
// are long, so that a save writes several pages of the file.
inline TStep StepAt(const std::string& prefix, int n)
{
    const std::string obs(3000 + std::size_t(n % 500), char('a' + n % 26));
    if (n % 8 == 0)
        return {TStepKind::Delete, Reference(prefix, n - 7), "", ""};
    if (n % 4 == 1)
        return {TStepKind::Insert, Reference(prefix, n), "Ação nº " + std::to_string(n), obs};
    return {TStepKind::Edit, Reference(prefix, n - (n - 1) % 4), "Passo nº " + std::to_string(n), obs};
}

// Referencia -> (Descricao, Obs) after steps 1..n.
using TProducts = std::map<std::string, std::pair<std::string, std::string>>;

inline TProducts StateAfter(const std::string& prefix, int n)
{
    TProducts products;
    for (int i = 1; i <= n; ++i) {
        const TStep s = StepAt(prefix, i);
        if (s.Kind == TStepKind::Delete)
            products.erase(s.Referencia);
        else
            products[s.Referencia] = {s.Descricao, s.Obs};
    }
    return products;
}

}  // namespace faults
