#pragma once
// lower <= weighted sum <= upper by sorting networks over the weights' binary
// digits (Bailleux, Boufkhad and Roussel, "New encodings of pseudo-Boolean
// constraints into CNF", SAT 2009, the global watchdog; with sorting networks
// and merges in place of totalizers as in Manthey, Philipp and Steinke, "A
// more compact translation of pseudo-Boolean constraints into CNF such that
// generalized arc consistency is maintained", KI 2014, the binary merge).
//
// Column b holds the terms whose weight has binary digit b. Each column is
// sorted in unary (merge_sort) and merged with the carries of the column
// below, every second output of its merge (sorted_merge), so that the top
// column, that of the heaviest weight's highest digit 2^p, counts
// floor((sum + offset) / 2^p). The offset lifts a bound to a multiple of 2^p:
// sum <= upper becomes "that count stays below (upper + 1 + offset) / 2^p",
// sum >= lower "it reaches (lower + offset) / 2^p"; its binary digits stand in
// their columns as inputs always true, which shift which outputs carry. Every
// sequence keeps only the outputs the top can read.
//
// Each bound has a structure of its own, counting the true literals or the
// false ones (sum <= upper is "the false ones weigh at least total - upper"),
// whichever writes fewer clauses. Both bounds read from one structure, where
// their offsets agree, never wrote fewer: its lower bound reads the sequences
// the upper bound keeps, past its own outputs (1.18 times the clauses of two
// structures on average over 600 random comparisons whose offsets agree, and
// never fewer).
//
// What unit propagation does on these clauses (tests/engine/test_binary_merge.py
// checks it): with the true terms weighing more than upper, or the false ones
// more than total - lower, it derives a conflict; an open term whose weight's
// highest power of two 2^h would, set true, carry the true terms past upper
// is set false, and one that, set false, would carry the false terms past
// total - lower is set true. A term whose weight is a power of two is thus
// decided as soon as one bound alone decides it; a term of another weight may
// stay open until the bound is closer by up to its weight less 2^h.
//
// The second source makes propagation complete with one more structure for
// each term whose weight is no power of two, over the other terms, bounded by
// upper less that weight and setting the term false when passed. Measured
// with a stand-in that propagates alike (for each such term, a binary merge
// of the others and of the term weighted by a power of two large enough to
// free the others when the term is false), it wrote 25 to 28 times the
// clauses on multi-knapsack decisions (2 and 3 rows of 30 items, at and one
// past the optimum) and took CaDiCaL 9 to 29 times longer (median of five
// renumberings), so it is left out. Order clauses between the outputs of each
// column's merge (as the totalizer has) neither sped nor slowed solves of
// multi-knapsacks of 2 to 5 rows and 25 to 45 items beyond the spread of
// renumberings, and are left out too.
//
// A comparison that no choice of terms satisfies, as far as never_holds
// (weighted_encoding.hpp) shows, writes the empty clause alone.

#include <cstdint>
#include <memory>

#include "engine/pbct/cardinality/sorted_merge.hpp"
#include "engine/pbct/clause_writer.hpp"
#include "engine/pbct/weighted/weighted_encoding.hpp"

namespace kelvo {

// A comparison's binary merge planned without writing, so that the choice
// weighs its size and writes it without planning again.
class BinaryMergeEncoding {
public:
    // Each merge direct where that stays near its cheapest form
    // (sorted_merge.hpp says what that saves the solver), or in other forms
    // for tests. The comparison must outlive the encoding.
    explicit BinaryMergeEncoding(const WeightedComparison& comparison,
                                 MergeForms forms = MergeForms::mostly_direct);
    ~BinaryMergeEncoding();

    [[nodiscard]] std::int64_t clause_count() const;
    // Refused with ClauseLimitExceeded before anything is written where the
    // writer has fewer clauses left.
    void write(ClauseWriter& writer);

private:
    class Plan;
    std::unique_ptr<Plan> plan_;
};

// Plans and writes the comparison's binary merge; one needing more clauses
// than the writer has left is refused with ClauseLimitExceeded before
// anything is written.
void encode_binary_merge(const WeightedComparison& comparison, ClauseWriter& writer,
                         MergeForms forms = MergeForms::mostly_direct);

}  // namespace kelvo
