#pragma once
// Clauses handed to the host as lists of signed variable numbers, made with
// the host's cyclic collector paused.

#include <pybind11/pybind11.h>
#include <pybind11/typing.h>

#include <cstddef>
#include <span>

#include "engine/storage/wcnf_storage.hpp"
#include "engine/support/clause_buffer.hpp"

namespace bindings_support {

// Lists that the stubs name by their elements' types.
using ClauseList = pybind11::typing::List<int>;
using ClauseLists = pybind11::typing::List<ClauseList>;
using WeightedClauseLists = pybind11::typing::List<pybind11::typing::Tuple<ClauseList, int>>;

// Lists of integers make no cycles, yet every 700 new lists start a
// collection, and as they pile up the older ones are walked again and again:
// handing over 3.1 million clauses took 2.04 s with the collector running and
// 0.46 s paused (a full collection afterwards walks them once either way,
// 0.3 s); 15,563 clauses in a fresh interpreter took 23 ms and 2.6 ms. The
// collector is left as the caller had it.
class CollectorPause {
public:
    CollectorPause() : was_enabled_(PyGC_Disable() != 0) {}
    ~CollectorPause() {
        if (was_enabled_) PyGC_Enable();
    }
    CollectorPause(const CollectorPause&) = delete;
    CollectorPause& operator=(const CollectorPause&) = delete;

private:
    bool was_enabled_;
};

inline ClauseList clause_list(std::span<const kelvo::Literal> clause) {
    ClauseList literals(clause.size());
    for (std::size_t i = 0; i < clause.size(); ++i) literals[i] = pybind11::int_(clause[i]);
    return literals;
}

inline ClauseLists clause_lists(const kelvo::ClauseBuffer& clauses) {
    const CollectorPause pause;
    ClauseLists lists(clauses.size());
    for (std::size_t c = 0; c < clauses.size(); ++c) lists[c] = clause_list(clauses.clause(c));
    return lists;
}

// Each clause paired with its weight in a tuple.
inline WeightedClauseLists weighted_clause_lists(const kelvo::ClauseBuffer& clauses,
                                                 std::span<const kelvo::Weight> weights) {
    const CollectorPause pause;
    WeightedClauseLists lists(clauses.size());
    for (std::size_t c = 0; c < clauses.size(); ++c) {
        lists[c] = pybind11::make_tuple(clause_list(clauses.clause(c)), weights[c]);
    }
    return lists;
}

}  // namespace bindings_support
