#pragma once
// at_least <= count of true literals <= at_most with a network of merges, the
// smallest of the complete encodings for large sets and bounds away from the
// ends. Each half of the literals is sorted in unary (output t: "at least t of
// them"), and sorted halves are merged, keeping only the outputs a bound can
// read, up to at_most + 1 (or at_least without an upper bound):
// - a merge is written directly, one clause a pair of input counts (as in a
//   totalizer node), or as Batcher's odd-even merge of the odd and the even
//   positions followed by a row of two-comparators (Batcher, "Sorting networks
//   and their applications", 1968; kept to the top outputs as in Asín,
//   Nieuwenhuis, Oliveras and Rodríguez-Carbonell, "Cardinality networks: a
//   theoretical and empirical study", Constraints 16(2), 2011);
// - each merge takes whichever of the two writes fewer clauses, decided by
//   sizes alone and memoised (the mixed networks of Abío, Nieuwenhuis, Oliveras
//   and Rodríguez-Carbonell, "A parametric approach for smaller and better
//   encodings of cardinality constraints", CP 2013);
// - the last merge computes no outputs: it refuses the count at_most + 1 and
//   requires the count at_least through the one comparator that decides each.
// A bound writes only the clauses of its direction (a count implies its
// outputs for the upper bound, an output implies its count for the lower), and
// unit propagation enforces both bounds fully.

#include <cstdint>
#include <span>

#include "engine/pbct/clause_writer.hpp"
#include "engine/pbct/cardinality/totalizer_encoding.hpp"

namespace kelvo {

// Clauses the encoding writes over that many literals, computed without writing them.
std::int64_t merge_network_clause_count(std::size_t literal_count, CountBounds bounds);

// 2 <= literals.size(); 1 <= cap() < literals.size().
void encode_merge_network(std::span<const Literal> literals, CountBounds bounds, ClauseWriter& writer);

}  // namespace kelvo
