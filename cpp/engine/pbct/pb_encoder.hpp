#pragma once
// The pseudo-Boolean encoder: one comparison into clauses, every auxiliary
// drawn from the caller's numberer. All or nothing: a constraint that needs
// more clauses than the configuration allows raises ClauseLimitExceeded and
// leaves both the database and the numberer as they were.
//
// Layers, top down:
//   pb_encoder          normalises, then sends a cardinality constraint to
//                       cardinality/ and any other to weighted/
//   pb_normalisation    distinct variables, positive weights, bounds that can
//                       still go either way
//   cardinality/        the choice between the complete encodings
//                       (cardinality_encoding), the totalizer and the merge
//                       network, the merges of sorted unary sequences the
//                       network is made of (sorted_merge), and what they
//                       share (unary_count)
//   weighted/           the choice between the encodings of general weights
//                       (weighted_encoding), the generalised totalizer, the
//                       decision diagram and the binary merge, which sorts
//                       with cardinality/'s merges
//   at_most_one/        pairwise, sequential chain and product grid
//   adder/              binary adders, for a weighted comparison that no
//                       complete encoding fits
//   clause_writer       where one constraint's clauses and auxiliaries are
//                       staged before they reach the database and numberer
// To add a cardinality encoding: see cardinality/cardinality_encoding.hpp; a
// weighted one: weighted/weighted_encoding.cpp.

#include "engine/pbct/aux_var_manager.hpp"
#include "engine/pbct/pb_config.hpp"
#include "engine/pbct/pb_constraint.hpp"
#include "engine/pbct/vector_clause_database.hpp"

namespace kelvo {

class PbEncoder {
public:
    explicit PbEncoder(PBConfig config = {});

    // Input variables must lie below the numberer's next number (the caller
    // drew them from it), so that no auxiliary can coincide with one.
    void encode(const PBConstraint& constraint, VectorClauseDatabase& database, AuxVarManager& variables) const;

private:
    PBConfig config_;
};

}  // namespace kelvo
