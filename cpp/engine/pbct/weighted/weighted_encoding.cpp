#include "engine/pbct/weighted/weighted_encoding.hpp"

#include <algorithm>
#include <cstdint>

#include "engine/pbct/adder/adder_encoding.hpp"
#include "engine/pbct/weighted/binary_merge_encoding.hpp"
#include "engine/pbct/weighted/decision_diagram.hpp"
#include "engine/pbct/weighted/decision_diagram_encoding.hpp"
#include "engine/pbct/weighted/generalized_totalizer_encoding.hpp"

namespace kelvo {

// Under both bounds every sum the terms reach may miss the range between them
// (3x + 3y + 2z == 4), which normalising does not see; the empty clause then
// says so whichever encoding is chosen. An upper bound alone holds for the
// empty sum. Deciding it is a subset-sum problem, so the search through the
// decision diagram stops after 1,024 key intervals and 2 a term: enough to
// decide every comparison of up to 10 terms (position i holds at most 2^i
// intervals). Where it finds no sum within that, it costs a fifth of the
// adder's writing at 300 terms of weights up to 10^6 under an equality, and a
// sixteenth at 1,000 terms of weights up to 10^9.
bool never_holds(const WeightedComparison& comparison) {
    return comparison.lower && shown_never_to_hold(comparison, 1024 + 2 * comparison.terms.size());
}

namespace {

// The choice between the complete encodings, measured with CaDiCaL 1.5.3 on
// bench/pb_solving.py (processor seconds, median over 11 renumberings, each
// encoding forced on every weighted comparison of the instance; sizes from
// bench/pb_shapes.py):
// - Under one bound the binary merge is fastest where the weights reach many
//   sums below the bound: multi-knapsacks of 5 rows and 30 items at and one
//   past the optimum take 0.29 to 3.10 s on it, against 0.74 to 7.37 s on a
//   decision diagram and 0.79 to 9.29 s on the generalised totalizer, which
//   writes 3 to 10 times its clauses there; the border searches alike (set
//   cover 60x120: 0.56 s against 1.76 and 3.59 s).
// - The generalised totalizer is fastest where the bound is a small part of
//   the total and few sums lie below it, and there it writes fewer clauses
//   than the binary merge: bin packing one bin short 1.84 s against 7.23 s on
//   the binary merge and past 60 s on a decision diagram, exact triplets
//   0.74 s against 7.93 s. Its size against the binary merge's tells the two
//   shapes apart (0.52 to 0.68 times on every bin packing, 2.07 to 10.35 times
//   on every knapsack row and objective), so the totalizer is taken while it
//   writes at most totalizer_preference times the binary merge's clauses.
// - Under both bounds (market split equalities) the decision diagram solves
//   fastest or within the spread of renumberings (0.02 to 2.93 s, against up to
//   2.71 s on the totalizer and 7.58 s on the binary merge, which needs a
//   structure a bound), and it is the smaller of the diagram and the totalizer.
// The adders solved one unsatisfiable market split faster (1.09 s), but
// propagate weakly everywhere else (bin packing one bin short 17.5 s), so they
// are written only where no complete encoding fits the clause limit.
constexpr double totalizer_preference = 1.5;

bool fits(std::int64_t clauses, const ClauseWriter& writer) { return clauses <= writer.clause_budget(); }

// The decision diagram, where it fits.
bool wrote_diagram(const WeightedComparison& comparison, ClauseWriter& writer) {
    const auto diagram = DecisionDiagramEncoding::within(comparison, writer.clause_budget());
    if (!diagram) return false;
    diagram->write(writer);
    return true;
}

// Under one bound: the binary merge or the generalised totalizer, the one the
// shape prefers first, else the diagram; false where none fits.
bool wrote_one_bound(const WeightedComparison& comparison, ClauseWriter& writer) {
    BinaryMergeEncoding merge(comparison);
    // The totalizer is planned no further than it could be taken: past the
    // preference the merge is written, and where the merge does not fit the
    // larger totalizer does not either.
    const auto totalizer_budget = static_cast<std::int64_t>(std::min(
        static_cast<double>(writer.clause_budget()), totalizer_preference * static_cast<double>(merge.clause_count())));
    const GeneralizedTotalizer totalizer(comparison, totalizer_budget);
    if (totalizer.clause_count() <= totalizer_budget) {
        totalizer.write(writer);
        return true;
    }
    if (fits(merge.clause_count(), writer)) {
        merge.write(writer);
        return true;
    }
    return wrote_diagram(comparison, writer);
}

// Under both bounds: the decision diagram, else the totalizer, else the merge.
bool wrote_both_bounds(const WeightedComparison& comparison, ClauseWriter& writer) {
    if (wrote_diagram(comparison, writer)) return true;
    const GeneralizedTotalizer totalizer(comparison, writer.clause_budget());
    if (fits(totalizer.clause_count(), writer)) {
        totalizer.write(writer);
        return true;
    }
    BinaryMergeEncoding merge(comparison);
    if (!fits(merge.clause_count(), writer)) return false;
    merge.write(writer);
    return true;
}

}  // namespace

void encode_weighted(const WeightedComparison& comparison, ClauseWriter& writer) {
    if (never_holds(comparison)) {
        writer.add(std::span<const Literal>{});
        return;
    }
    const bool written = comparison.lower ? wrote_both_bounds(comparison, writer) : wrote_one_bound(comparison, writer);
    if (!written) encode_weighted_as(WeightedEncoding::adder, comparison, writer);
}

void encode_weighted_as(WeightedEncoding encoding, const WeightedComparison& comparison, ClauseWriter& writer) {
    switch (encoding) {
        case WeightedEncoding::adder:
            encode_with_adders(comparison.terms, comparison.upper, comparison.lower, writer);
            return;
        case WeightedEncoding::binary_merge:
            encode_binary_merge(comparison, writer);
            return;
        case WeightedEncoding::decision_diagram:
            encode_decision_diagram(comparison, writer);
            return;
        case WeightedEncoding::generalized_totalizer:
            encode_generalized_totalizer(comparison, writer);
            return;
    }
}

}  // namespace kelvo
