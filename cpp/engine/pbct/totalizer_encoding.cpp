#include "engine/pbct/totalizer_encoding.hpp"

#include <algorithm>
#include <deque>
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

// Merges the two oldest subtrees until two are left for the root: `merge`
// takes (left, right, root) and returns the merged subtree.
template <typename Node, typename MergeNodes>
void merge_in_queue_order(std::deque<Node> queue, MergeNodes merge) {
    while (queue.size() > 2) {
        Node left = std::move(queue.front());
        queue.pop_front();
        Node right = std::move(queue.front());
        queue.pop_front();
        queue.push_back(merge(std::move(left), std::move(right), false));
    }
    merge(std::move(queue.front()), std::move(queue.back()), true);
}

class TotalizerBuilder {
public:
    TotalizerBuilder(CountBounds bounds, ClauseWriter& writer) : bounds_(bounds), writer_(writer) {}

    // Outputs of the merged subtree: outputs[t - 1] stands for "at least t".
    std::vector<Literal> merge(const std::vector<Literal>& left, const std::vector<Literal>& right, bool root) {
        const Merge rule(bounds_, left.size(), right.size(), root);
        std::vector<Literal> outputs(rule.outputs());
        for (auto& output : outputs) output = writer_.new_variable();
        for_pairs(left.size(), right.size(), rule.upward(), [&](std::size_t i, std::size_t j) {
            write({-at_least(left, i), -at_least(right, j), outputs[i + j - 1]});
        });
        for_pairs(left.size(), right.size(), rule.overflow(), [&](std::size_t i, std::size_t j) {
            write({-at_least(left, i), -at_least(right, j)});
        });
        for_pairs(left.size(), right.size(), rule.downward(), [&](std::size_t i, std::size_t j) {
            write({at_least(left, i + 1), at_least(right, j + 1), -outputs[i + j]});
        });
        for_pairs(left.size(), right.size(), rule.underflow(), [&](std::size_t i, std::size_t j) {
            write({at_least(left, i + 1), at_least(right, j + 1)});
        });
        for (std::size_t t = 1; t < outputs.size(); ++t) write({-outputs[t], outputs[t - 1]});
        return outputs;
    }

private:
    // The output "at least t" of a subtree; 0 (left out of its clause) for t = 0,
    // which always holds, and past the subtree's leaves, which never holds.
    static Literal at_least(const std::vector<Literal>& outputs, std::size_t t) {
        return t > 0 && t <= outputs.size() ? outputs[t - 1] : 0;
    }

    void write(std::initializer_list<Literal> literals) {
        clause_.clear();
        for (const auto literal : literals) {
            if (literal != 0) clause_.push_back(literal);
        }
        writer_.add(clause_);
    }

    CountBounds bounds_;
    ClauseWriter& writer_;
    std::vector<Literal> clause_;
};

}  // namespace

std::int64_t totalizer_clause_count(std::size_t literal_count, CountBounds bounds) {
    std::int64_t count = 0;
    merge_in_queue_order(std::deque<std::size_t>(literal_count, 1),
                         [&](std::size_t left, std::size_t right, bool root) {
                             const Merge rule(bounds, left, right, root);
                             count += rule.clause_count();
                             return rule.outputs();
                         });
    return count;
}

void encode_totalizer(std::span<const Literal> literals, CountBounds bounds, ClauseWriter& writer) {
    writer.expect(totalizer_clause_count(literals.size(), bounds));
    std::deque<std::vector<Literal>> leaves;
    for (const auto literal : literals) leaves.push_back({literal});
    TotalizerBuilder builder(bounds, writer);
    merge_in_queue_order(std::move(leaves), [&](std::vector<Literal> left, std::vector<Literal> right, bool root) {
        return builder.merge(left, right, root);
    });
}

}  // namespace kelvo
