#pragma once
// Merging two sorted unary sequences (sorted[t - 1]: "at least t of them"):
// into one sorted sequence kept to its first outputs, or straight into the
// refusal or the requirement of one count of their union.
//
// A merge is written in one of two forms:
// - directly, one clause a pair of input counts (as in a totalizer node);
// - as Batcher's odd-even merge of the odd and the even positions followed by
//   a row of two-comparators (Batcher, "Sorting networks and their
//   applications", 1968; kept to the top outputs as in Asín, Nieuwenhuis,
//   Oliveras and Rodríguez-Carbonell, "Cardinality networks: a theoretical and
//   empirical study", Constraints 16(2), 2011).
// The plan takes whichever writes fewer clauses of its own, decided by sizes
// alone and memoised (the mixed networks of Abío, Nieuwenhuis, Oliveras and
// Rodríguez-Carbonell, "A parametric approach for smaller and better encodings
// of cardinality constraints", CP 2013), or the form it is held to.
//
// A merge writes only the directions asked of it: the clauses that make a
// count imply its outputs (upward), and those that make an output imply its
// count (downward) up to a given output. Its inputs must hold the same
// directions: upward on every output they keep, downward as far as the merge
// reads them, which for the odd-even form lies past its own outputs (output 2i
// rests on output i + 1 of the odd positions' merge, that is on input 2i + 1,
// and further on each level down). The plan says how far; an input sequence
// built before its merge must be built that far.

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/pbct/cardinality/unary_count.hpp"
#include "engine/pbct/clause_writer.hpp"

namespace kelvo {

using Sorted = std::vector<Literal>;  // Sorted[t - 1]: "at least t"

enum class MergeForm { direct, odd_even };

// The forms a plan may take: the cheaper of the two at each merge, one
// wherever it applies (a single pair and a count of 1 are always direct), or
// the direct form wherever it writes at most direct_allowance times the
// clauses of the cheapest plan of that merge, else the odd-even one.
enum class MergeForms { cheapest, direct, odd_even, mostly_direct };

// A direct merge needs no auxiliaries inside it, and a solver finishes sooner
// on it: the binary merge with mostly direct merges writes 1.13 times the
// clauses of the cheapest (5 rows of 30 items) and takes CaDiCaL 13.3 s on
// the knapsacks and set covers of bench/pb_solving.py against 16.0 s (median
// over 7 renumberings; 1.18 times the clauses and 14.5 s with every merge
// direct). Past a few dozen inputs a direct merge grows with the product of
// its sides, and the allowance keeps the whole within 1.13 times the cheapest
// at 1,000 and 3,000 terms, where every merge direct writes 8 to 12 times.
constexpr double direct_allowance = 1.5;

// What a merge's outputs say: outputs 1..kept of the union (fewer when it is
// smaller), each implied by its count when upward, and outputs 1..downward_to
// each implying its count.
struct MergeOutputs {
    std::size_t kept;
    bool upward;
    std::size_t downward_to;
};

struct MergeChoice {
    std::int64_t clauses;
    MergeForm form;
    // The furthest output of either input the merge reads downward: the
    // inputs must imply their count that far.
    std::size_t inputs_downward_to;
};

// Which way each merge is written and the clauses it writes, without writing
// them; clause for clause what SortedMerger writes.
class MergePlan {
public:
    explicit MergePlan(MergeForms forms = MergeForms::cheapest);

    MergeChoice merge(std::size_t left, std::size_t right, MergeOutputs outputs);
    // "At least count" of the union never holds; the inputs need only be upward.
    MergeChoice refusal(std::size_t left, std::size_t right, std::size_t count);
    // "At least count" of the union holds; the inputs need only be downward.
    MergeChoice requirement(std::size_t left, std::size_t right, std::size_t count);

private:
    using Key = std::tuple<std::size_t, std::size_t, std::size_t, bool, std::size_t>;

    // The direct or the odd-even form, as the plan's forms take them; the
    // cheapest plan's clauses asked only where the forms weigh them.
    template <class CheapestClauses>
    [[nodiscard]] MergeChoice preferred(MergeChoice direct, const MergeChoice& odd_even,
                                        CheapestClauses cheapest_clauses) const;

    MergeForms forms_;
    // The cheapest plan, which mostly direct forms measure a direct merge by.
    std::unique_ptr<MergePlan> cheapest_;
    std::map<Key, MergeChoice> merges_;
    std::map<Key, MergeChoice> refusals_;
    std::map<Key, MergeChoice> requirements_;
};

// Writes the merges a plan chose, every auxiliary drawn from the writer.
class SortedMerger {
public:
    SortedMerger(MergePlan& plan, ClauseWriter& writer) : plan_(plan), writer_(writer) {}

    Sorted merge(const Sorted& left, const Sorted& right, MergeOutputs outputs);
    void refuse(const Sorted& left, const Sorted& right, std::size_t count);
    void require(const Sorted& left, const Sorted& right, std::size_t count);

private:
    Sorted merge_directly(const Sorted& left, const Sorted& right, MergeOutputs outputs);
    Sorted merge_odd_even(const Sorted& left, const Sorted& right, MergeOutputs outputs);
    Literal maximum(Literal a, Literal b, bool upward, bool downward);
    Literal minimum(Literal a, Literal b, bool upward, bool downward);

    MergePlan& plan_;
    ClauseWriter& writer_;
};

}  // namespace kelvo
