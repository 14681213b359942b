#include "engine/pbct/cardinality/totalizer_encoding.hpp"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace kelvo {

namespace {

// What one merge of two halves writes, by how many outputs each half has; the
// root keeps no outputs of its own and checks the bounds on its halves' counts.
class Merge {
public:
    Merge(CountBounds bounds, std::size_t left, std::size_t right, bool root)
        : bounds_(bounds), left_(left), right_(right),
          outputs_(root ? 0 : std::min(left + right, bounds.cap())), root_(root) {}

    [[nodiscard]] std::size_t outputs() const { return outputs_; }

    // Sums whose halves imply the output of that sum.
    [[nodiscard]] Sums upward() const {
        if (!bounds_.has_upper()) return Sums::none();
        return {1, std::min(outputs_, *bounds_.at_most)};
    }
    // The sum one past the upper bound, refused.
    [[nodiscard]] Sums overflow() const {
        if (!bounds_.has_upper()) return Sums::none();
        return Sums::only(*bounds_.at_most + 1);
    }
    // Sums t whose halves, counting at most i and j with i + j = t, deny output t + 1.
    [[nodiscard]] Sums downward() const {
        const std::size_t exact = std::min(outputs_, bounds_.at_least);
        if (exact == 0) return Sums::none();
        return {0, exact - 1};
    }
    // At the root, the sum one short of the lower bound, refused.
    [[nodiscard]] Sums underflow() const {
        if (!root_ || !bounds_.has_lower()) return Sums::none();
        return Sums::only(bounds_.at_least - 1);
    }

    [[nodiscard]] std::int64_t clause_count() const {
        const auto pairs = [this](Sums sums) { return pair_count(left_, right_, sums); };
        const auto order = outputs_ > 0 ? static_cast<std::int64_t>(outputs_ - 1) : 0;
        return pairs(upward()) + pairs(overflow()) + pairs(downward()) + pairs(underflow()) + order;
    }

private:
    CountBounds bounds_;
    std::size_t left_;
    std::size_t right_;
    std::size_t outputs_;
    bool root_;
};

// The tree's left subtree holds the largest power of two of leaves below
// their count, so that every left subtree is complete.
std::size_t left_leaves(std::size_t leaves) {
    std::size_t power = 1;
    while (2 * power < leaves) power *= 2;
    return power;
}

class TotalizerBuilder {
public:
    TotalizerBuilder(CountBounds bounds, ClauseWriter& writer) : bounds_(bounds), writer_(writer) {}

    // Outputs of the subtree over `literals`: outputs[t - 1] stands for "at least t".
    std::vector<Literal> count(std::span<const Literal> literals, bool root) {
        if (literals.size() == 1) return {literals[0]};
        const auto left = left_leaves(literals.size());
        return merge(count(literals.first(left), false), count(literals.subspan(left), false), root);
    }

private:
    std::vector<Literal> merge(const std::vector<Literal>& left, const std::vector<Literal>& right, bool root) {
        const Merge rule(bounds_, left.size(), right.size(), root);
        std::vector<Literal> outputs(rule.outputs());
        for (auto& output : outputs) output = writer_.new_variable();
        for_pairs(left.size(), right.size(), rule.upward(), [&](std::size_t i, std::size_t j) {
            writer_.add_present({-at_least(left, i), -at_least(right, j), outputs[i + j - 1]});
        });
        for_pairs(left.size(), right.size(), rule.overflow(), [&](std::size_t i, std::size_t j) {
            writer_.add_present({-at_least(left, i), -at_least(right, j)});
        });
        for_pairs(left.size(), right.size(), rule.downward(), [&](std::size_t i, std::size_t j) {
            writer_.add_present({at_least(left, i + 1), at_least(right, j + 1), -outputs[i + j]});
        });
        for_pairs(left.size(), right.size(), rule.underflow(), [&](std::size_t i, std::size_t j) {
            writer_.add_present({at_least(left, i + 1), at_least(right, j + 1)});
        });
        for (std::size_t t = 1; t < outputs.size(); ++t) writer_.add_present({-outputs[t], outputs[t - 1]});
        return outputs;
    }

    CountBounds bounds_;
    ClauseWriter& writer_;
};

}  // namespace

namespace {

// Clauses of the subtree over `leaves` leaves, and its outputs.
struct SubtreeCount {
    std::int64_t clauses;
    std::size_t outputs;
};

// Counts the tree without writing it; subtrees of one size are alike, and a
// tree has only a few sizes (its left subtrees are powers of two).
class TotalizerCounter {
public:
    explicit TotalizerCounter(CountBounds bounds) : bounds_(bounds) {}

    SubtreeCount subtree(std::size_t leaves, bool root) {
        if (leaves == 1) return {0, 1};
        if (const auto known = memo_.find(leaves); !root && known != memo_.end()) return known->second;
        const auto left_size = left_leaves(leaves);
        const auto left = subtree(left_size, false), right = subtree(leaves - left_size, false);
        const Merge rule(bounds_, left.outputs, right.outputs, root);
        const SubtreeCount counted{left.clauses + right.clauses + rule.clause_count(), rule.outputs()};
        if (!root) memo_[leaves] = counted;
        return counted;
    }

private:
    CountBounds bounds_;
    std::map<std::size_t, SubtreeCount> memo_;
};

}  // namespace

std::int64_t totalizer_clause_count(std::size_t literal_count, CountBounds bounds) {
    return TotalizerCounter(bounds).subtree(literal_count, true).clauses;
}

void encode_totalizer(std::span<const Literal> literals, CountBounds bounds, ClauseWriter& writer) {
    writer.expect(totalizer_clause_count(literals.size(), bounds));
    TotalizerBuilder(bounds, writer).count(literals, true);
}

}  // namespace kelvo
