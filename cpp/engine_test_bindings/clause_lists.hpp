#pragma once
// An encoding's clauses as lists of literals, the form the tests hold against
// their oracles.

#include <vector>

#include "engine/support/clause_buffer.hpp"

namespace kelvo::test_bindings {

using Clauses = std::vector<std::vector<Literal>>;

inline Clauses clause_lists(const ClauseBuffer& buffer) {
    Clauses clauses;
    clauses.reserve(buffer.size());
    for (std::size_t c = 0; c < buffer.size(); ++c) {
        const auto clause = buffer.clause(c);
        clauses.emplace_back(clause.begin(), clause.end());
    }
    return clauses;
}

}  // namespace kelvo::test_bindings
