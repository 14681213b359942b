// The binary merge encoding of a weighted comparison on its own, with the
// clause count it computes without writing, each merge in its cheaper form or
// held to one.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bindings_support/clause_lists.hpp"
#include "engine/pbct/weighted/binary_merge_encoding.hpp"
#include "engine_test_bindings.hpp"

namespace kelvo::test_bindings {

namespace py = pybind11;
using bindings_support::ClauseLists;

namespace {

MergeForms forms_named(const std::string& name) {
    if (name == "cheapest") return MergeForms::cheapest;
    if (name == "direct") return MergeForms::direct;
    if (name == "odd_even") return MergeForms::odd_even;
    if (name == "mostly_direct") return MergeForms::mostly_direct;
    throw py::value_error("no form of merge is named " + name);
}

// Terms over distinct variables, weights 1..upper, lower in 1..upper when
// set; auxiliaries from next_variable.
std::pair<ClauseLists, std::int64_t> encoded(const std::vector<std::pair<Literal, std::int64_t>>& terms,
                                         std::int64_t upper, std::optional<std::int64_t> lower,
                                         Literal next_variable, const std::string& merges) {
    std::vector<WeightedTerm> weighted;
    for (const auto& [literal, weight] : terms) {
        if (weight < 1 || weight > upper) throw py::value_error("the weights must lie in 1..upper");
        weighted.push_back({literal, weight});
    }
    if (lower && (*lower < 1 || *lower > upper)) throw py::value_error("lower must lie in 1..upper");
    const WeightedComparison comparison{weighted, upper, lower};
    const auto forms = forms_named(merges);
    ClauseWriter writer(AuxVarManager(next_variable), std::numeric_limits<std::int64_t>::max());
    BinaryMergeEncoding encoding(comparison, forms);
    const auto planned = encoding.clause_count();
    encoding.write(writer);
    return {bindings_support::clause_lists(writer.clauses()), planned};
}

}  // namespace

void bind_binary_merge(py::module_& module) {
    module.def("binary_merge", &encoded, py::arg("terms"), py::arg("upper"), py::arg("lower"),
               py::arg("next_variable"), py::arg("merges") = "mostly_direct",
               "(clauses, clause count computed beforehand) of the binary merge encoding of lower <= sum <= upper "
               "over (literal, weight) terms of distinct variables; lower None: no lower bound; merges: direct "
               "where that stays near the cheapest form (mostly_direct, the encoder's), each in its cheaper form "
               "(cheapest), or every one direct or, where it splits, odd_even.");
}

}  // namespace kelvo::test_bindings
