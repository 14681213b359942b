#include "engine/pbct/cardinality/sorted_merge.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kelvo {

namespace {

// Batcher's halves of a sequence: its positions 1, 3, 5, ... and 2, 4, 6, ...
std::size_t odd_count(std::size_t length) { return (length + 1) / 2; }
std::size_t even_count(std::size_t length) { return length / 2; }

Sorted odd_positions(const Sorted& sorted) {
    Sorted half;
    for (std::size_t i = 0; i < sorted.size(); i += 2) half.push_back(sorted[i]);
    return half;
}

Sorted even_positions(const Sorted& sorted) {
    Sorted half;
    for (std::size_t i = 1; i < sorted.size(); i += 2) half.push_back(sorted[i]);
    return half;
}

// The outputs a merge of sequences of these lengths can keep, and the
// downward ones among them.
MergeOutputs within_union(std::size_t left, std::size_t right, MergeOutputs outputs) {
    const std::size_t kept = std::min(left + right, outputs.kept);
    return {kept, outputs.upward, std::min(outputs.downward_to, kept)};
}

// Output 1 of an odd-even merge is the odd positions' output 1; output p >= 2
// compares the odd positions' output p / 2 + 1 with the even positions' p / 2.
MergeOutputs odd_outputs(MergeOutputs outputs) {
    return {outputs.kept / 2 + 1, outputs.upward, outputs.downward_to == 0 ? 0 : outputs.downward_to / 2 + 1};
}

MergeOutputs even_outputs(MergeOutputs outputs) {
    return {outputs.kept / 2, outputs.upward, outputs.downward_to / 2};
}

// How far an odd-even merge reads its inputs downward, from how far its two
// halves' merges read the odd and the even positions.
std::size_t inputs_downward_to(std::size_t odd_positions_to, std::size_t even_positions_to) {
    return std::max(odd_positions_to > 0 ? 2 * odd_positions_to - 1 : 0, 2 * even_positions_to);
}

// Output `position` (from 2) is a comparator when both halves' outputs exist;
// otherwise an even position passes on the one that does (and an odd one,
// a min with a missing input, never lies within the union).
bool comparator_needed(std::size_t odd_kept, std::size_t even_kept, std::size_t position) {
    return position / 2 + 1 <= odd_kept && position / 2 <= even_kept;
}

// A max (even position) writes two clauses upward and one downward, a min the reverse.
std::int64_t comparator_clauses(std::size_t position, bool upward, bool downward) {
    const bool is_max = position % 2 == 0;
    return (upward ? (is_max ? 2 : 1) : 0) + (downward ? (is_max ? 1 : 2) : 0);
}

// Sums of a direct merge's input counts that imply the output of that sum.
Sums upward_sums(MergeOutputs outputs) { return outputs.upward ? Sums{1, outputs.kept} : Sums::none(); }

// Sums t of a direct merge's input counts that deny output t + 1.
Sums downward_sums(MergeOutputs outputs) {
    return outputs.downward_to == 0 ? Sums::none() : Sums{0, outputs.downward_to - 1};
}

// A single pair is merged by one comparator, which is its direct merge.
bool can_split(std::size_t left, std::size_t right) { return left + right > 2; }

}  // namespace

MergePlan::MergePlan(MergeForms forms)
    : forms_(forms),
      cheapest_(forms == MergeForms::mostly_direct ? std::make_unique<MergePlan>(MergeForms::cheapest) : nullptr) {}

template <class CheapestClauses>
MergeChoice MergePlan::preferred(MergeChoice direct, const MergeChoice& odd_even,
                                 CheapestClauses cheapest_clauses) const {
    switch (forms_) {
        case MergeForms::direct: return direct;
        case MergeForms::odd_even: return odd_even;
        case MergeForms::mostly_direct:
            return static_cast<double>(direct.clauses) <= direct_allowance * static_cast<double>(cheapest_clauses())
                       ? direct
                       : odd_even;
        case MergeForms::cheapest: break;
    }
    return odd_even.clauses < direct.clauses ? odd_even : direct;
}

MergeChoice MergePlan::merge(std::size_t left, std::size_t right, MergeOutputs requested) {
    const auto outputs = within_union(left, right, requested);
    if (outputs.kept == 0) return {0, MergeForm::direct, 0};
    if (left == 0 || right == 0) return {0, MergeForm::direct, outputs.downward_to};
    const Key key{left, right, outputs.kept, outputs.upward, outputs.downward_to};
    if (const auto known = merges_.find(key); known != merges_.end()) return known->second;
    MergeChoice choice{pair_count(left, right, upward_sums(outputs)) + pair_count(left, right, downward_sums(outputs)),
                       MergeForm::direct, outputs.downward_to};
    if (can_split(left, right)) {
        const auto odd_inputs = std::pair(odd_count(left), odd_count(right));
        const auto even_inputs = std::pair(even_count(left), even_count(right));
        const auto odd = merge(odd_inputs.first, odd_inputs.second, odd_outputs(outputs));
        const auto even = merge(even_inputs.first, even_inputs.second, even_outputs(outputs));
        const std::size_t odd_kept = within_union(odd_inputs.first, odd_inputs.second, odd_outputs(outputs)).kept;
        const std::size_t even_kept = within_union(even_inputs.first, even_inputs.second, even_outputs(outputs)).kept;
        auto clauses = odd.clauses + even.clauses;
        for (std::size_t position = 2; position <= outputs.kept; ++position) {
            if (comparator_needed(odd_kept, even_kept, position)) {
                clauses += comparator_clauses(position, outputs.upward, position <= outputs.downward_to);
            }
        }
        choice = preferred(choice, {clauses, MergeForm::odd_even,
                                    inputs_downward_to(odd.inputs_downward_to, even.inputs_downward_to)},
                           [&] { return cheapest_->merge(left, right, requested).clauses; });
    }
    return merges_[key] = choice;
}

MergeChoice MergePlan::refusal(std::size_t left, std::size_t right, std::size_t count) {
    if (left + right < count) return {0, MergeForm::direct, 0};
    if (left == 0 || right == 0) return {1, MergeForm::direct, 0};
    const Key key{left, right, count, true, 0};
    if (const auto known = refusals_.find(key); known != refusals_.end()) return known->second;
    MergeChoice choice{pair_count(left, right, Sums::only(count)), MergeForm::direct, 0};
    if (can_split(left, right) && count >= 2) {
        // The union reaches an even count 2h when its odd positions reach h + 1
        // or its even ones h; an odd count 2h + 1 when both do.
        const std::size_t half = count / 2;
        std::int64_t clauses = 0;
        if (count % 2 == 0) {
            clauses = refusal(odd_count(left), odd_count(right), half + 1).clauses +
                      refusal(even_count(left), even_count(right), half).clauses;
        } else {
            const MergeOutputs odd_outputs{half + 1, true, 0}, even_outputs{half, true, 0};
            clauses = merge(odd_count(left), odd_count(right), odd_outputs).clauses +
                      merge(even_count(left), even_count(right), even_outputs).clauses;
            const std::size_t odd_kept = within_union(odd_count(left), odd_count(right), odd_outputs).kept;
            const std::size_t even_kept = within_union(even_count(left), even_count(right), even_outputs).kept;
            if (comparator_needed(odd_kept, even_kept, count)) clauses += 1;
        }
        choice = preferred(choice, {clauses, MergeForm::odd_even, 0},
                           [&] { return cheapest_->refusal(left, right, count).clauses; });
    }
    return refusals_[key] = choice;
}

MergeChoice MergePlan::requirement(std::size_t left, std::size_t right, std::size_t count) {
    if (left + right < count) return {1, MergeForm::direct, 0};
    if (left == 0 || right == 0) return {1, MergeForm::direct, count};
    const Key key{left, right, count, false, count};
    if (const auto known = requirements_.find(key); known != requirements_.end()) return known->second;
    MergeChoice choice{pair_count(left, right, Sums::only(count - 1)), MergeForm::direct, count};
    if (can_split(left, right) && count >= 2) {
        const std::size_t half = count / 2;
        MergeChoice odd{}, even{};
        if (count % 2 == 0) {
            odd = merge(odd_count(left), odd_count(right), {half + 1, false, half + 1});
            even = merge(even_count(left), even_count(right), {half, false, half});
            odd.clauses += 1;  // the clause of the two outputs, one of which must hold
        } else {
            odd = requirement(odd_count(left), odd_count(right), half + 1);
            even = requirement(even_count(left), even_count(right), half);
        }
        choice = preferred(choice, {odd.clauses + even.clauses, MergeForm::odd_even,
                                    inputs_downward_to(odd.inputs_downward_to, even.inputs_downward_to)},
                           [&] { return cheapest_->requirement(left, right, count).clauses; });
    }
    return requirements_[key] = choice;
}

Sorted SortedMerger::merge(const Sorted& left, const Sorted& right, MergeOutputs requested) {
    const auto outputs = within_union(left.size(), right.size(), requested);
    if (outputs.kept == 0) return {};
    if (left.empty() || right.empty()) {
        const auto& side = left.empty() ? right : left;
        return {side.begin(), side.begin() + static_cast<std::ptrdiff_t>(outputs.kept)};
    }
    if (plan_.merge(left.size(), right.size(), outputs).form == MergeForm::direct) {
        return merge_directly(left, right, outputs);
    }
    return merge_odd_even(left, right, outputs);
}

Sorted SortedMerger::merge_directly(const Sorted& left, const Sorted& right, MergeOutputs outputs) {
    Sorted merged(outputs.kept);
    for (auto& output : merged) output = writer_.new_variable();
    for_pairs(left.size(), right.size(), upward_sums(outputs), [&](std::size_t i, std::size_t j) {
        writer_.add_present({-at_least(left, i), -at_least(right, j), merged[i + j - 1]});
    });
    for_pairs(left.size(), right.size(), downward_sums(outputs), [&](std::size_t i, std::size_t j) {
        writer_.add_present({at_least(left, i + 1), at_least(right, j + 1), -merged[i + j]});
    });
    return merged;
}

Sorted SortedMerger::merge_odd_even(const Sorted& left, const Sorted& right, MergeOutputs outputs) {
    const auto odd = merge(odd_positions(left), odd_positions(right), odd_outputs(outputs));
    const auto even = merge(even_positions(left), even_positions(right), even_outputs(outputs));
    Sorted merged{odd[0]};
    for (std::size_t position = 2; position <= outputs.kept; ++position) {
        const std::size_t half = position / 2;
        if (comparator_needed(odd.size(), even.size(), position)) {
            const bool downward = position <= outputs.downward_to;
            merged.push_back(position % 2 == 0 ? maximum(odd[half], even[half - 1], outputs.upward, downward)
                                               : minimum(odd[half], even[half - 1], outputs.upward, downward));
        } else if (position % 2 == 0 && (half < odd.size() || half <= even.size())) {
            merged.push_back(half < odd.size() ? odd[half] : even[half - 1]);
        } else {
            throw std::logic_error("odd-even merge: an output within the union has no comparator");
        }
    }
    return merged;
}

void SortedMerger::refuse(const Sorted& left, const Sorted& right, std::size_t count) {
    if (left.size() + right.size() < count) return;
    if (left.empty() || right.empty()) return writer_.add_present({-at_least(left.empty() ? right : left, count)});
    if (plan_.refusal(left.size(), right.size(), count).form == MergeForm::direct) {
        for_pairs(left.size(), right.size(), Sums::only(count), [&](std::size_t i, std::size_t j) {
            writer_.add_present({-at_least(left, i), -at_least(right, j)});
        });
        return;
    }
    const std::size_t half = count / 2;
    const auto odd_left = odd_positions(left), odd_right = odd_positions(right);
    const auto even_left = even_positions(left), even_right = even_positions(right);
    if (count % 2 == 0) {
        refuse(odd_left, odd_right, half + 1);
        refuse(even_left, even_right, half);
        return;
    }
    const auto odd = merge(odd_left, odd_right, {half + 1, true, 0});
    const auto even = merge(even_left, even_right, {half, true, 0});
    if (comparator_needed(odd.size(), even.size(), count)) writer_.add_present({-odd[half], -even[half - 1]});
}

void SortedMerger::require(const Sorted& left, const Sorted& right, std::size_t count) {
    if (left.size() + right.size() < count) return writer_.add_present({});
    if (left.empty() || right.empty()) return writer_.add_present({at_least(left.empty() ? right : left, count)});
    if (plan_.requirement(left.size(), right.size(), count).form == MergeForm::direct) {
        for_pairs(left.size(), right.size(), Sums::only(count - 1), [&](std::size_t i, std::size_t j) {
            writer_.add_present({at_least(left, i + 1), at_least(right, j + 1)});
        });
        return;
    }
    const std::size_t half = count / 2;
    const auto odd_left = odd_positions(left), odd_right = odd_positions(right);
    const auto even_left = even_positions(left), even_right = even_positions(right);
    if (count % 2 == 0) {
        const auto odd = merge(odd_left, odd_right, {half + 1, false, half + 1});
        const auto even = merge(even_left, even_right, {half, false, half});
        writer_.add_present({at_least(odd, half + 1), at_least(even, half)});
        return;
    }
    require(odd_left, odd_right, half + 1);
    require(even_left, even_right, half);
}

Literal SortedMerger::maximum(Literal a, Literal b, bool upward, bool downward) {
    const Literal output = writer_.new_variable();
    if (upward) {
        writer_.add_present({-a, output});
        writer_.add_present({-b, output});
    }
    if (downward) writer_.add_present({-output, a, b});
    return output;
}

Literal SortedMerger::minimum(Literal a, Literal b, bool upward, bool downward) {
    const Literal output = writer_.new_variable();
    if (upward) writer_.add_present({-a, -b, output});
    if (downward) {
        writer_.add_present({-output, a});
        writer_.add_present({-output, b});
    }
    return output;
}

}  // namespace kelvo
