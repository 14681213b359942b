#include "engine/pbct/cardinality/merge_network_encoding.hpp"

#include <map>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace kelvo {

namespace {

enum class MergeForm { direct, odd_even };

struct Choice {
    std::int64_t clauses;
    MergeForm form;
};

// Two sorted sequences to merge, keeping the outputs "at least 1" to "at least
// outputs" of their union (fewer when they hold fewer).
struct MergeShape {
    std::size_t left;
    std::size_t right;
    std::size_t outputs;

    [[nodiscard]] std::size_t kept() const { return std::min(left + right, outputs); }
    // Batcher's halves: the odd positions of both sequences, then the even ones.
    [[nodiscard]] MergeShape odd_half(std::size_t outputs_of_half) const {
        return {(left + 1) / 2, (right + 1) / 2, outputs_of_half};
    }
    [[nodiscard]] MergeShape even_half(std::size_t outputs_of_half) const {
        return {left / 2, right / 2, outputs_of_half};
    }
    // A single pair is merged by one comparator, which is its direct merge.
    [[nodiscard]] bool can_split() const { return left + right > 2; }
    [[nodiscard]] auto key() const { return std::tuple(left, right, outputs); }
};

// Sums t of a direct merge whose halves deny output t + 1: the lower bound
// reads outputs up to `down_to` only.
Sums downward_sums(std::size_t kept, std::size_t down_to) {
    const std::size_t read = std::min(kept, down_to);
    return read == 0 ? Sums::none() : Sums{0, read - 1};
}

// The outputs every sort keeps: one past the upper bound, else the lower bound.
std::size_t outputs_kept(CountBounds bounds) {
    return bounds.has_upper() ? *bounds.at_most + 1 : bounds.at_least;
}

// Which way each merge is written, chosen by its size alone and remembered:
// the cheaper of the direct merge and the odd-even one. Clause counts follow
// what NetworkBuilder writes, clause for clause.
class MergePlan {
public:
    explicit MergePlan(CountBounds bounds)
        : up_(bounds.has_upper()), down_to_(bounds.at_least), outputs_(outputs_kept(bounds)) {}

    [[nodiscard]] std::size_t outputs() const { return outputs_; }

    Choice merge(MergeShape shape) {
        if (shape.left == 0 || shape.right == 0 || shape.kept() == 0) return {0, MergeForm::direct};
        if (const auto known = merges_.find(shape.key()); known != merges_.end()) return known->second;
        const std::size_t kept = shape.kept();
        Choice best{(up_ ? pair_count(shape.left, shape.right, {1, kept}) : 0) +
                        pair_count(shape.left, shape.right, downward_sums(kept, down_to_)),
                    MergeForm::direct};
        if (shape.can_split()) {
            const auto odd = shape.odd_half(kept / 2 + 1), even = shape.even_half(kept / 2);
            auto clauses = merge(odd).clauses + merge(even).clauses;
            for (std::size_t position = 2; position <= kept; ++position) {
                if (comparator_needed(odd, even, position)) clauses += comparator_clauses(position);
            }
            if (clauses < best.clauses) best = {clauses, MergeForm::odd_even};
        }
        return merges_[shape.key()] = best;
    }

    // Refusing "at least outputs" of the union, with no outputs kept.
    Choice refusal(MergeShape shape) {
        const std::size_t count = shape.outputs;
        if (shape.left + shape.right < count) return {0, MergeForm::direct};
        if (shape.left == 0 || shape.right == 0) return {1, MergeForm::direct};
        if (const auto known = refusals_.find(shape.key()); known != refusals_.end()) return known->second;
        Choice best{pair_count(shape.left, shape.right, Sums::only(count)), MergeForm::direct};
        if (shape.can_split() && count >= 2) {
            const std::size_t half = count / 2;
            const auto odd = shape.odd_half(half + 1), even = shape.even_half(half);
            // The count's output is max(odd's half + 1, even's half) for an even
            // count, min of the two for an odd one.
            const auto clauses = count % 2 == 0
                                     ? refusal(odd).clauses + refusal(even).clauses
                                     : merge(odd).clauses + merge(even).clauses +
                                           (comparator_needed(odd, even, count) ? 1 : 0);
            if (clauses < best.clauses) best = {clauses, MergeForm::odd_even};
        }
        return refusals_[shape.key()] = best;
    }

    // Requiring "at least outputs" of the union, with no outputs kept.
    Choice requirement(MergeShape shape) {
        const std::size_t count = shape.outputs;
        if (shape.left == 0 || shape.right == 0) return {1, MergeForm::direct};
        if (const auto known = requirements_.find(shape.key()); known != requirements_.end()) return known->second;
        Choice best{pair_count(shape.left, shape.right, Sums::only(count - 1)), MergeForm::direct};
        if (shape.can_split() && count >= 2) {
            const std::size_t half = count / 2;
            const auto odd = shape.odd_half(half + 1), even = shape.even_half(half);
            const auto clauses = count % 2 == 0 ? merge(odd).clauses + merge(even).clauses + 1
                                                : requirement(odd).clauses + requirement(even).clauses;
            if (clauses < best.clauses) best = {clauses, MergeForm::odd_even};
        }
        return requirements_[shape.key()] = best;
    }

    // Sorting `count` literals, keeping outputs(): halves sorted and merged.
    std::int64_t sort(std::size_t count) {
        if (count <= 1) return 0;
        if (const auto known = sorts_.find(count); known != sorts_.end()) return known->second;
        const std::size_t left = count / 2, right = count - left;
        const auto clauses =
            sort(left) + sort(right) + merge({std::min(left, outputs_), std::min(right, outputs_), outputs_}).clauses;
        return sorts_[count] = clauses;
    }

    // Output `position` (from 2) of an odd-even merge is a comparator of the
    // odd half's output position / 2 + 1 and the even half's position / 2; one
    // that is missing passes the other through (or leaves false, for a min,
    // which a position within the union never meets).
    static bool comparator_needed(MergeShape odd, MergeShape even, std::size_t position) {
        return position / 2 + 1 <= odd.kept() && position / 2 <= even.kept();
    }

private:
    // A max (even position) writes two clauses upward and one downward, a min the reverse.
    [[nodiscard]] std::int64_t comparator_clauses(std::size_t position) const {
        const bool is_max = position % 2 == 0;
        return (up_ ? (is_max ? 2 : 1) : 0) + (position <= down_to_ ? (is_max ? 1 : 2) : 0);
    }

    bool up_;
    std::size_t down_to_;
    std::size_t outputs_;
    std::map<std::tuple<std::size_t, std::size_t, std::size_t>, Choice> merges_;
    std::map<std::tuple<std::size_t, std::size_t, std::size_t>, Choice> refusals_;
    std::map<std::tuple<std::size_t, std::size_t, std::size_t>, Choice> requirements_;
    std::map<std::size_t, std::int64_t> sorts_;
};

using Sorted = std::vector<Literal>;  // Sorted[t - 1]: "at least t"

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

class NetworkBuilder {
public:
    NetworkBuilder(CountBounds bounds, ClauseWriter& writer)
        : plan_(bounds), up_(bounds.has_upper()), down_to_(bounds.at_least), writer_(writer) {}

    Sorted sort(std::span<const Literal> literals) {
        if (literals.size() == 1) return {literals[0]};
        const auto half = literals.size() / 2;
        return merge(sort(literals.first(half)), sort(literals.subspan(half)), plan_.outputs());
    }

    Sorted merge(const Sorted& left, const Sorted& right, std::size_t outputs) {
        const MergeShape shape{left.size(), right.size(), outputs};
        if (shape.kept() == 0) return {};
        if (left.empty()) return {right.begin(), right.begin() + static_cast<std::ptrdiff_t>(shape.kept())};
        if (right.empty()) return {left.begin(), left.begin() + static_cast<std::ptrdiff_t>(shape.kept())};
        if (plan_.merge(shape).form == MergeForm::direct) return merge_directly(left, right, shape.kept());
        const std::size_t kept = shape.kept();
        const auto odd = merge(odd_positions(left), odd_positions(right), kept / 2 + 1);
        const auto even = merge(even_positions(left), even_positions(right), kept / 2);
        Sorted merged{odd[0]};
        for (std::size_t position = 2; position <= kept; ++position) {
            const std::size_t half = position / 2;
            const bool has_odd = half < odd.size(), has_even = half <= even.size();
            if (has_odd && has_even) {
                const bool down = position <= down_to_;
                merged.push_back(position % 2 == 0 ? maximum(odd[half], even[half - 1], down)
                                                   : minimum(odd[half], even[half - 1], down));
            } else if (position % 2 == 0 && (has_odd || has_even)) {
                merged.push_back(has_odd ? odd[half] : even[half - 1]);
            } else {
                throw std::logic_error("odd-even merge: an output within the union has no comparator");
            }
        }
        return merged;
    }

    // "At least count" of the union never holds.
    void refuse(const Sorted& left, const Sorted& right, std::size_t count) {
        const MergeShape shape{left.size(), right.size(), count};
        if (left.size() + right.size() < count) return;
        if (left.empty() || right.empty()) return writer_.add_present({-(left.empty() ? right : left)[count - 1]});
        if (plan_.refusal(shape).form == MergeForm::direct) {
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
        } else {
            const auto odd = merge(odd_left, odd_right, half + 1), even = merge(even_left, even_right, half);
            if (half < odd.size() && half <= even.size()) writer_.add_present({-odd[half], -even[half - 1]});
        }
    }

    // "At least count" of the union holds.
    void require(const Sorted& left, const Sorted& right, std::size_t count) {
        const MergeShape shape{left.size(), right.size(), count};
        if (left.empty() || right.empty()) return writer_.add_present({(left.empty() ? right : left)[count - 1]});
        if (plan_.requirement(shape).form == MergeForm::direct) {
            for_pairs(left.size(), right.size(), Sums::only(count - 1), [&](std::size_t i, std::size_t j) {
                writer_.add_present({at_least(left, i + 1), at_least(right, j + 1)});
            });
            return;
        }
        const std::size_t half = count / 2;
        const auto odd_left = odd_positions(left), odd_right = odd_positions(right);
        const auto even_left = even_positions(left), even_right = even_positions(right);
        if (count % 2 == 0) {
            const auto odd = merge(odd_left, odd_right, half + 1), even = merge(even_left, even_right, half);
            writer_.add_present({at_least(odd, half + 1), at_least(even, half)});
        } else {
            require(odd_left, odd_right, half + 1);
            require(even_left, even_right, half);
        }
    }

private:
    Sorted merge_directly(const Sorted& left, const Sorted& right, std::size_t kept) {
        Sorted merged(kept);
        for (auto& output : merged) output = writer_.new_variable();
        if (up_) {
            for_pairs(left.size(), right.size(), {1, kept}, [&](std::size_t i, std::size_t j) {
                writer_.add_present({-at_least(left, i), -at_least(right, j), merged[i + j - 1]});
            });
        }
        for_pairs(left.size(), right.size(), downward_sums(kept, down_to_), [&](std::size_t i, std::size_t j) {
            writer_.add_present({at_least(left, i + 1), at_least(right, j + 1), -merged[i + j]});
        });
        return merged;
    }

    Literal maximum(Literal a, Literal b, bool down) {
        const Literal output = writer_.new_variable();
        if (up_) {
            writer_.add_present({-a, output});
            writer_.add_present({-b, output});
        }
        if (down) writer_.add_present({-output, a, b});
        return output;
    }

    Literal minimum(Literal a, Literal b, bool down) {
        const Literal output = writer_.new_variable();
        if (up_) writer_.add_present({-a, -b, output});
        if (down) {
            writer_.add_present({-output, a});
            writer_.add_present({-output, b});
        }
        return output;
    }

    MergePlan plan_;
    bool up_;
    std::size_t down_to_;
    ClauseWriter& writer_;
};

// The last merge keeps no outputs: it refuses the count past the upper bound
// and requires the lower bound, each through the comparators that decide it.
std::int64_t last_merge_clauses(MergePlan& plan, MergeShape halves, CountBounds bounds) {
    std::int64_t clauses = 0;
    if (bounds.has_upper()) clauses += plan.refusal({halves.left, halves.right, *bounds.at_most + 1}).clauses;
    if (bounds.has_lower()) clauses += plan.requirement({halves.left, halves.right, bounds.at_least}).clauses;
    return clauses;
}

}  // namespace

std::int64_t merge_network_clause_count(std::size_t literal_count, CountBounds bounds) {
    MergePlan plan(bounds);
    const std::size_t outputs = plan.outputs();
    const std::size_t left = literal_count / 2, right = literal_count - left;
    return plan.sort(left) + plan.sort(right) +
           last_merge_clauses(plan, {std::min(left, outputs), std::min(right, outputs), outputs}, bounds);
}

void encode_merge_network(std::span<const Literal> literals, CountBounds bounds, ClauseWriter& writer) {
    writer.expect(merge_network_clause_count(literals.size(), bounds));
    NetworkBuilder builder(bounds, writer);
    const auto half = literals.size() / 2;
    const auto left = builder.sort(literals.first(half));
    const auto right = builder.sort(literals.subspan(half));
    if (bounds.has_upper()) builder.refuse(left, right, *bounds.at_most + 1);
    if (bounds.has_lower()) builder.require(left, right, bounds.at_least);
}

}  // namespace kelvo
