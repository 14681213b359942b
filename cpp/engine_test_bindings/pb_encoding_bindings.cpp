// The whole pseudo-Boolean encoder with a weighted encoding forced, whatever
// its choice would take, for the tests and benches that hold each encoding
// against an oracle or against the others.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings_support/clause_lists.hpp"
#include "engine/pbct/pb_encoder.hpp"
#include "engine_test_bindings.hpp"

namespace kelvo::test_bindings {

namespace py = pybind11;
using bindings_support::ClauseLists;

namespace {

std::optional<WeightedEncoding> weighted_encoding_named(const std::optional<std::string>& name) {
    if (!name) return std::nullopt;
    if (*name == "adder") return WeightedEncoding::adder;
    if (*name == "decision_diagram") return WeightedEncoding::decision_diagram;
    if (*name == "generalized_totalizer") return WeightedEncoding::generalized_totalizer;
    if (*name == "binary_merge") return WeightedEncoding::binary_merge;
    throw py::value_error("no weighted encoding is named " + *name);
}

PBConstraint constraint_of(const std::vector<std::pair<Literal, std::int64_t>>& terms, std::optional<std::int64_t> at_most,
                           std::optional<std::int64_t> at_least) {
    std::vector<WeightedLiteral> literals;
    literals.reserve(terms.size());
    for (const auto& [literal, coefficient] : terms) literals.push_back({literal, coefficient});
    if (at_most && at_least) return PBConstraint(std::move(literals), *at_most, *at_least);
    if (at_most) return PBConstraint(std::move(literals), Comparator::at_most, *at_most);
    if (at_least) return PBConstraint(std::move(literals), Comparator::at_least, *at_least);
    throw py::value_error("a comparison needs at_most, at_least or both");
}

std::pair<ClauseLists, Literal> encoded(const std::vector<std::pair<Literal, std::int64_t>>& terms,
                                    std::optional<std::int64_t> at_most, std::optional<std::int64_t> at_least,
                                    Literal next_variable, const std::optional<std::string>& encoding,
                                    bool cardinality_encodings, std::int64_t max_clauses) {
    PBConfig config;
    config.cardinality_encodings = cardinality_encodings;
    config.weighted_encoding = weighted_encoding_named(encoding);
    config.max_clauses_per_constraint = max_clauses;
    VectorClauseDatabase database;
    AuxVarManager variables(next_variable);
    PbEncoder(config).encode(constraint_of(terms, at_most, at_least), database, variables);
    return {bindings_support::clause_lists(database.clauses()), static_cast<Literal>(variables.next_variable())};
}

}  // namespace

void bind_pb_encoding(py::module_& module) {
    module.def("encode_pb", &encoded, py::arg("terms"), py::arg("at_most"), py::arg("at_least"), py::arg("next_variable"),
               py::arg("encoding") = std::nullopt, py::arg("cardinality_encodings") = true,
               py::arg("max_clauses") = std::numeric_limits<std::int64_t>::max(),
               "(clauses, next free variable) of lower <= sum <= upper over the (literal, coefficient) terms, "
               "auxiliaries from next_variable on; encoding None: the encoder's choice, else the weighted "
               "encoding named (adder, decision_diagram, generalized_totalizer, binary_merge); "
               "cardinality_encodings False sends equal weights to the weighted encodings too.");
}

}  // namespace kelvo::test_bindings
