// The complete cardinality encodings one by one, whichever the encoder's
// choice would take, with the clause count each computes without writing; the
// merge network also held to one form of merge throughout.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "bindings_support/clause_lists.hpp"
#include "engine/pbct/cardinality/merge_network_encoding.hpp"
#include "engine/pbct/cardinality/totalizer_encoding.hpp"
#include "engine_test_bindings.hpp"

namespace kelvo::test_bindings {

namespace py = pybind11;
using bindings_support::ClauseLists;

namespace {

using Encode = void (*)(std::span<const Literal>, CountBounds, ClauseWriter&);
using Count = std::int64_t (*)(std::size_t, CountBounds);

// Inputs 1..n, auxiliaries from n + 1; the clauses and the count computed beforehand.
std::pair<ClauseLists, std::int64_t> encoded(Encode encode, Count count, std::size_t n,
                                         std::optional<std::size_t> at_most, std::size_t at_least) {
    const CountBounds bounds{at_most, at_least};
    if (n < 2 || bounds.cap() < 1 || bounds.cap() >= n || (at_most && at_least > *at_most)) {
        throw py::value_error("the encodings take 2 <= n and 1 <= the larger bound < n, at_least <= at_most");
    }
    std::vector<Literal> literals;
    for (std::size_t v = 1; v <= n; ++v) literals.push_back(static_cast<Literal>(v));
    ClauseWriter writer(AuxVarManager(static_cast<Literal>(n + 1)), std::numeric_limits<std::int64_t>::max());
    encode(literals, bounds, writer);
    return {bindings_support::clause_lists(writer.clauses()), count(n, bounds)};
}

}  // namespace

void bind_cardinality_encodings(py::module_& module) {
    struct Binding {
        const char* name;
        Encode encode;
        Count count;
        const char* doc;
    };
    const Binding bindings[] = {
        {"totalizer", &encode_totalizer, &totalizer_clause_count,
         "(clauses, clause count computed beforehand) of the totalizer over inputs 1..n; at_most None: no upper "
         "bound, at_least 0: no lower bound."},
        {"merge_network",
         [](std::span<const Literal> literals, CountBounds bounds, ClauseWriter& writer) {
             encode_merge_network(literals, bounds, writer);
         },
         [](std::size_t n, CountBounds bounds) { return merge_network_clause_count(n, bounds); },
         "(clauses, clause count computed beforehand) of the merge network over inputs 1..n, each merge in its "
         "cheaper form; at_most None: no upper bound, at_least 0: no lower bound."},
        {"merge_network_direct",
         [](std::span<const Literal> literals, CountBounds bounds, ClauseWriter& writer) {
             encode_merge_network(literals, bounds, writer, MergeForms::direct);
         },
         [](std::size_t n, CountBounds bounds) { return merge_network_clause_count(n, bounds, MergeForms::direct); },
         "merge_network with every merge written directly."},
        {"merge_network_odd_even",
         [](std::span<const Literal> literals, CountBounds bounds, ClauseWriter& writer) {
             encode_merge_network(literals, bounds, writer, MergeForms::odd_even);
         },
         [](std::size_t n, CountBounds bounds) { return merge_network_clause_count(n, bounds, MergeForms::odd_even); },
         "merge_network with every merge that splits written as an odd-even merge."},
    };
    for (const auto& binding : bindings) {
        module.def(
            binding.name,
            [encode = binding.encode, count = binding.count](std::size_t n, std::optional<std::size_t> at_most,
                                                             std::size_t at_least) {
                return encoded(encode, count, n, at_most, at_least);
            },
            py::arg("n"), py::arg("at_most"), py::arg("at_least"), binding.doc);
    }
}

}  // namespace kelvo::test_bindings
