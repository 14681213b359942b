#pragma once
// at_least <= count of true literals <= at_most with a totalizer (Bailleux and
// Boufkhad, "Efficient CNF encoding of Boolean cardinality constraints", CP
// 2003): a tree whose nodes count their leaves in unary, output t meaning "at
// least t of my leaves", for t up to a cap. An upper bound writes the clauses
// that make a count imply its outputs, a lower bound those that make an output
// imply its count; a sum one past the upper bound is refused where two halves
// first reach it, and the root refuses halves that leave the lower bound out of
// reach, so no node counts past the bound.
//
// Every node also writes the order clauses "at least t + 1" => "at least t"
// between its outputs. They cost one binary clause an output and keep unit
// propagation complete with outputs capped at the bound; without them a CDCL
// solver refutes capacity pigeonhole many times slower under every numbering.
// A subtree's left part holds the largest power of two of its leaves below
// their count: on the same instances that solves about twice as fast as
// halving the literals.

#include <cstdint>
#include <span>

#include "engine/pbct/clause_writer.hpp"
#include "engine/pbct/cardinality/unary_count.hpp"

namespace kelvo {

// Clauses the encoding writes over that many literals, computed without writing them.
std::int64_t totalizer_clause_count(std::size_t literal_count, CountBounds bounds);

// 2 <= literals.size(); 1 <= cap() < literals.size().
void encode_totalizer(std::span<const Literal> literals, CountBounds bounds, ClauseWriter& writer);

}  // namespace kelvo
