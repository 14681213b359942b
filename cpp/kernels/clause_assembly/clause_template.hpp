#pragma once
// A constraint's clauses numbered for every combination of index values: the
// engine's reading compiled for its instantiator, with what is the package's
// added: soft clauses' weights, the auxiliaries' first uses for their names,
// and the errors the host reads.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/instantiation/cell_out_of_range.hpp"
#include "engine/model_text/shapes/read_constraint.hpp"
#include "kernels/clause_assembly/instantiated_clauses.hpp"

namespace vx {

using kelvo::CellOutOfRange;

// The clauses of every instance of the reading, the first index outermost,
// instance k's auxiliaries in the k-th block from first_auxiliary; values
// holds one sequence per index name. Nullopt when the host evaluates its
// texts: their index arithmetic passes 64 bits, or the engine reads them
// only as texts. Throws CellOutOfRange, std::invalid_argument (a reading
// that never holds has no instances).
[[nodiscard]] std::optional<InstantiatedClauses> numbered_instances(const kelvo::ReadConstraint& reading,
                                                                    std::span<const std::vector<std::int64_t>> values,
                                                                    std::int64_t first_auxiliary);

// How many literals numbering the reading over values writes, saturating at the largest count.
[[nodiscard]] std::uint64_t literals_written(const kelvo::ReadConstraint& reading,
                                             std::span<const std::vector<std::int64_t>> values);

}  // namespace vx
