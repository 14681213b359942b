#pragma once
// At most one literal true with a sequential chain: 3n - 4 clauses, n - 2
// auxiliaries; unit propagation sees every conflict. (The sequential counter
// for k = 1: Sinz, "Towards an optimal CNF encoding of Boolean cardinality
// constraints", CP 2005.)

#include <span>

#include "engine/pbct/clause_writer.hpp"

namespace kelvo {

// literals.size() >= 2.
void encode_sequential_at_most_one(std::span<const Literal> literals, ClauseWriter& writer);

}  // namespace kelvo
