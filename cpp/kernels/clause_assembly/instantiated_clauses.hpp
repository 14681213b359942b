#pragma once
// A constraint's clauses numbered for every combination of its index values,
// flat, with what the package adds to them: the soft clauses' weights and the
// auxiliaries' first uses, which name them in the mapping.

#include <cstdint>
#include <vector>

#include "engine/support/clause_buffer.hpp"

namespace vx {

using kelvo::Literal;

// The first occurrence of an auxiliary variable: its instance and its slot in
// the instance's block.
struct AuxiliaryUse {
    std::int64_t instance;
    std::int64_t slot;
};

// A constraint's numbered clauses with what the package adds to them.
struct InstantiatedClauses {
    kelvo::FlatClauses clauses;
    // One weight per clause for a soft constraint; empty for a hard one.
    std::vector<std::uint64_t> weights;
    // In order of first occurrence: instances in order, then literal order.
    std::vector<AuxiliaryUse> auxiliaries;

    [[nodiscard]] std::size_t clause_count() const { return clauses.clause_count(); }
};

}  // namespace vx
