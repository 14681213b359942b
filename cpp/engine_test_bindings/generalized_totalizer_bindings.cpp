// The generalised totalizer on a comparison as the encoder hands it over,
// with the size it plans before writing.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "bindings_support/clause_lists.hpp"
#include "engine/pbct/weighted/generalized_totalizer_encoding.hpp"
#include "engine_test_bindings.hpp"

namespace kelvo::test_bindings {

namespace py = pybind11;
using bindings_support::ClauseLists;

namespace {

// (planned clauses, planned auxiliaries, clauses or None past the budget, next free variable).
std::tuple<std::int64_t, std::int64_t, std::optional<ClauseLists>, Literal> planned_and_written(
    const std::vector<std::pair<Literal, std::int64_t>>& terms, std::int64_t upper, std::optional<std::int64_t> lower,
    Literal next_variable, std::int64_t clause_budget) {
    std::vector<WeightedTerm> weighted;
    weighted.reserve(terms.size());
    for (const auto& [literal, weight] : terms) weighted.push_back({literal, weight});
    const GeneralizedTotalizer tree({weighted, upper, lower}, clause_budget);
    if (tree.clause_count() > clause_budget) {
        return {tree.clause_count(), tree.auxiliary_count(), std::nullopt, next_variable};
    }
    ClauseWriter writer(AuxVarManager(next_variable), clause_budget);
    tree.write(writer);
    return {tree.clause_count(), tree.auxiliary_count(), bindings_support::clause_lists(writer.clauses()),
            static_cast<Literal>(writer.variables().next_variable())};
}

}  // namespace

void bind_generalized_totalizer(py::module_& module) {
    module.def("generalized_totalizer", &planned_and_written, py::arg("terms"), py::arg("upper"), py::arg("lower"),
               py::arg("next_variable"), py::arg("clause_budget") = std::numeric_limits<std::int64_t>::max(),
               "(planned clauses, planned auxiliaries, clauses or None past the budget, next free variable) of "
               "lower <= sum <= upper over (literal, weight) terms, weights 1..upper, lower None or above 0.");
}

}  // namespace kelvo::test_bindings
