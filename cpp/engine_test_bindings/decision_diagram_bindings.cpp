// The decision diagram encoding of a comparison already in the encoder's
// normal form, with the clause count it computes before writing.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "bindings_support/clause_lists.hpp"
#include "engine/pbct/weighted/decision_diagram_encoding.hpp"
#include "engine_test_bindings.hpp"

namespace kelvo::test_bindings {

namespace py = pybind11;
using bindings_support::ClauseLists;

namespace {

std::vector<WeightedTerm> normalised_terms(const std::vector<std::pair<Literal, std::int64_t>>& terms,
                                           std::int64_t upper, std::optional<std::int64_t> lower) {
    if (lower && (*lower < 1 || *lower > upper)) throw py::value_error("the lower bound must lie in 1..upper");
    std::vector<WeightedTerm> normal;
    for (const auto& [literal, weight] : terms) {
        if (literal == 0 || weight < 1 || weight > upper) {
            throw py::value_error("terms need a literal and a weight in 1..upper");
        }
        normal.push_back({literal, weight});
    }
    return normal;
}

std::optional<std::pair<ClauseLists, std::int64_t>> encoded(const std::vector<std::pair<Literal, std::int64_t>>& terms,
                                                        std::int64_t upper, std::optional<std::int64_t> lower,
                                                        Literal next_variable, std::int64_t clause_budget,
                                                        bool listed) {
    const auto normal = normalised_terms(terms, upper, lower);
    const auto encoding = DecisionDiagramEncoding::within({normal, upper, lower}, clause_budget);
    if (!encoding) return std::nullopt;
    ClauseWriter writer(AuxVarManager(next_variable), std::numeric_limits<std::int64_t>::max());
    encoding->write(writer);
    ClauseLists clauses = listed ? bindings_support::clause_lists(writer.clauses()) : ClauseLists();
    return std::pair{std::move(clauses), encoding->clause_count()};
}

}  // namespace

void bind_decision_diagram(py::module_& module) {
    module.def("decision_diagram", &encoded, py::arg("terms"), py::arg("upper"), py::arg("lower"),
               py::arg("next_variable"), py::arg("clause_budget") = std::numeric_limits<std::int64_t>::max(),
               py::arg("listed") = true,
               "(clauses, clause count computed beforehand) of lower <= sum <= upper through its decision diagram, "
               "over (literal, weight) terms of distinct variables with weights in 1..upper, lower None or in "
               "1..upper, auxiliaries from next_variable on; None when it needs more than clause_budget clauses. "
               "listed False: the clauses are written but not listed (for benches).");
}

}  // namespace kelvo::test_bindings
