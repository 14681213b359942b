#include "engine/pbct/weighted/binary_merge_encoding.hpp"

#include <algorithm>
#include <bit>
#include <memory>
#include <span>
#include <vector>

#include "engine/pbct/cardinality/merge_sort.hpp"
#include "engine/pbct/cardinality/sorted_merge.hpp"

namespace kelvo {

namespace {

int top_digit(std::span<const WeightedTerm> terms) {
    std::int64_t heaviest = 0;
    for (const auto& term : terms) heaviest = std::max(heaviest, term.weight);
    return static_cast<int>(std::bit_width(static_cast<std::uint64_t>(heaviest))) - 1;
}

bool has_digit(std::int64_t value, int digit) { return ((value >> digit) & 1) != 0; }

// What one structure reads of floor((sum of its side + offset) / 2^top): the
// count it refuses (at most) or requires (at least). Refusing, its sequences'
// outputs are implied by their counts; requiring, each output implies its count.
struct Reading {
    bool negated;  // the side of the false literals
    bool at_most;
    std::int64_t offset;
    std::size_t count;
};

// The offset that lifts `value` to the next multiple of 2^top.
std::int64_t offset_to_multiple(std::int64_t value, int top) {
    const std::int64_t below = value & ((std::int64_t{1} << top) - 1);
    return below == 0 ? 0 : (std::int64_t{1} << top) - below;
}

// sum <= bound: the count stays below (bound + 1 + offset) / 2^top.
Reading at_most(bool negated, std::int64_t bound, int top) {
    const auto offset = offset_to_multiple(bound + 1, top);
    return {negated, true, offset, static_cast<std::size_t>((bound + 1 + offset) >> top)};
}

// sum >= bound: the count reaches (bound + offset) / 2^top.
Reading at_least(bool negated, std::int64_t bound, int top) {
    const auto offset = offset_to_multiple(bound, top);
    return {negated, false, offset, static_cast<std::size_t>((bound + offset) >> top)};
}

// How a column's merged sequence is made: the column sorted alone (no carries
// come in), the carries passed on (the column is empty), or the two merged.
enum class ColumnForm { unused, sorted_alone, carried_through, merged };

struct ColumnPlan {
    ColumnForm form = ColumnForm::unused;
    std::size_t kept = 0;         // outputs of the merged sequence
    std::size_t carries_out = 0;  // outputs of its carries the column above reads
};

// One structure over columns of these sizes: planned from the top down (how
// many outputs each sequence keeps: those its reader reads) and written from
// the bottom up. Each sequence holds the structure's one direction on every
// output it keeps; a merge that reads an input past those (the odd-even form
// does) reads a count the truncated input cannot reach.
class DigitNetwork {
public:
    DigitNetwork(std::span<const std::size_t> column_sizes, Reading reading, MergeSort& sorts, MergePlan& merges)
        : sizes_(column_sizes.begin(), column_sizes.end()), reading_(reading), sorts_(sorts), merges_(merges),
          plans_(sizes_.size()) {
        plan();
    }

    [[nodiscard]] std::int64_t clauses() const { return clauses_; }

    void write(const std::vector<std::vector<Literal>>& columns, SortedMerger& merger) {
        Sorted carries;
        for (std::size_t digit = 0; digit < top(); ++digit) {
            carries = carries_of(merged_column(columns[digit], carries, plans_[digit], merger), digit);
        }
        const std::span<const Literal> top_column = columns.back();
        const auto inputs = outputs(reading_.count);
        Sorted left, right;
        if (carries.empty()) {
            const std::size_t half = top_column.size() / 2;
            left = sorts_.sort(top_column.first(half), inputs, merger);
            right = sorts_.sort(top_column.subspan(half), inputs, merger);
        } else {
            left = sorts_.sort(top_column, inputs, merger);
            right = std::move(carries);
        }
        if (reading_.at_most) {
            merger.refuse(left, right, reading_.count);
        } else {
            merger.require(left, right, reading_.count);
        }
    }

private:
    [[nodiscard]] std::size_t top() const { return sizes_.size() - 1; }

    [[nodiscard]] std::size_t offset_digit(std::size_t digit) const {
        return has_digit(reading_.offset, static_cast<int>(digit)) ? 1 : 0;
    }

    [[nodiscard]] MergeOutputs outputs(std::size_t kept) const {
        return {kept, reading_.at_most, reading_.at_most ? 0 : kept};
    }

    // The carries each column passes up at most: half its count with the offset's digit.
    [[nodiscard]] std::vector<std::size_t> carry_lengths() const {
        std::vector<std::size_t> lengths(sizes_.size(), 0);
        std::size_t carried = 0;
        for (std::size_t digit = 0; digit < top(); ++digit) {
            carried = (sizes_[digit] + carried + offset_digit(digit)) / 2;
            lengths[digit] = carried;
        }
        return lengths;
    }

    // The top column's own terms and the carries into it (or the halves of
    // its terms, where none come) decide the count; every column below keeps
    // what the one above reads of its carries.
    void plan() {
        const auto carries = carry_lengths();
        const std::size_t carried_in = top() > 0 ? carries[top() - 1] : 0;
        const std::size_t count = reading_.count;
        const std::size_t top_size = sizes_[top()];
        const std::size_t left = carried_in > 0 ? top_size : top_size / 2;
        const std::size_t right = carried_in > 0 ? carried_in : top_size - top_size / 2;
        const std::size_t left_kept = std::min(left, count), right_kept = std::min(right, count);
        clauses_ += reading_.at_most ? merges_.refusal(left_kept, right_kept, count).clauses
                                     : merges_.requirement(left_kept, right_kept, count).clauses;
        clauses_ += sorts_.clauses(left, outputs(count));
        if (carried_in == 0) clauses_ += sorts_.clauses(right, outputs(count));
        std::size_t read = carried_in > 0 ? right_kept : 0;
        for (std::size_t digit = top(); digit-- > 0;) {
            read = plan_column(digit, read, digit > 0 ? carries[digit - 1] : 0);
        }
    }

    // Plans the column whose carries are read up to `read` and returns how far it reads the carries below.
    std::size_t plan_column(std::size_t digit, std::size_t read, std::size_t carried_in) {
        if (read == 0) return 0;
        auto& plan = plans_[digit];
        const std::size_t kept = std::min(sizes_[digit] + carried_in, 2 * read - offset_digit(digit));
        plan.kept = kept;
        plan.carries_out = read;
        if (carried_in == 0) {
            plan.form = ColumnForm::sorted_alone;
            clauses_ += sorts_.clauses(sizes_[digit], outputs(kept));
            return 0;
        }
        if (sizes_[digit] == 0) {
            plan.form = ColumnForm::carried_through;
            return kept;
        }
        plan.form = ColumnForm::merged;
        clauses_ += merges_.merge(std::min(sizes_[digit], kept), std::min(carried_in, kept), outputs(kept)).clauses +
                    sorts_.clauses(sizes_[digit], outputs(kept));
        return std::min(carried_in, kept);
    }

    Sorted merged_column(const std::vector<Literal>& column, const Sorted& carries, const ColumnPlan& plan,
                         SortedMerger& merger) {
        switch (plan.form) {
            case ColumnForm::unused: return {};
            case ColumnForm::sorted_alone: return sorts_.sort(column, outputs(plan.kept), merger);
            case ColumnForm::carried_through: return carries;
            case ColumnForm::merged:
                return merger.merge(sorts_.sort(column, outputs(plan.kept), merger), carries, outputs(plan.kept));
        }
        return {};
    }

    // Carry j is "the column with the offset's digit counts at least 2j".
    [[nodiscard]] Sorted carries_of(const Sorted& merged, std::size_t digit) const {
        Sorted carries;
        const std::size_t odd = offset_digit(digit);
        for (std::size_t j = 1; j <= plans_[digit].carries_out; ++j) carries.push_back(merged[2 * j - odd - 1]);
        return carries;
    }

    std::vector<std::size_t> sizes_;
    Reading reading_;
    MergeSort& sorts_;
    MergePlan& merges_;
    std::vector<ColumnPlan> plans_;
    std::int64_t clauses_ = 0;
};

}  // namespace

// One structure a bound, each on the side where it writes fewer clauses.
class BinaryMergeEncoding::Plan {
public:
    Plan(const WeightedComparison& comparison, MergeForms forms)
        : comparison_(comparison), top_(top_digit(comparison.terms)), sizes_(top_ + 1, 0), merges_(forms) {
        for (const auto& term : comparison.terms) {
            total_ += term.weight;
            for (int digit = 0; digit <= top_; ++digit) sizes_[digit] += has_digit(term.weight, digit) ? 1 : 0;
        }
        if (never_holds(comparison)) {
            contradiction_ = true;
            return;
        }
        choose(at_most(false, comparison.upper, top_), at_least(true, total_ - comparison.upper, top_));
        if (comparison.lower) {
            choose(at_least(false, *comparison.lower, top_), at_most(true, total_ - *comparison.lower, top_));
        }
    }

    [[nodiscard]] std::int64_t clauses() const { return contradiction_ ? 1 : clauses_; }

    void write(ClauseWriter& writer) {
        if (contradiction_) return writer.add(std::span<const Literal>{});
        SortedMerger merger(merges_, writer);
        for (const auto& reading : readings_) {
            DigitNetwork(sizes_, reading, sorts_, merges_).write(columns(reading.negated), merger);
        }
    }

private:
    std::int64_t cost(const Reading& reading) { return DigitNetwork(sizes_, reading, sorts_, merges_).clauses(); }

    // The cheaper of one bound read on the true literals and on the false ones.
    void choose(const Reading& of_true, const Reading& of_false) {
        const auto true_cost = cost(of_true), false_cost = cost(of_false);
        readings_.push_back(false_cost < true_cost ? of_false : of_true);
        clauses_ += std::min(true_cost, false_cost);
    }

    // Column b: the literals of one side whose weight has digit b.
    [[nodiscard]] std::vector<std::vector<Literal>> columns(bool negated) const {
        std::vector<std::vector<Literal>> columns(top_ + 1);
        for (int digit = 0; digit <= top_; ++digit) columns[digit].reserve(sizes_[digit]);
        for (const auto& term : comparison_.terms) {
            for (int digit = 0; digit <= top_; ++digit) {
                if (has_digit(term.weight, digit)) columns[digit].push_back(negated ? -term.literal : term.literal);
            }
        }
        return columns;
    }

    const WeightedComparison& comparison_;
    int top_;
    std::vector<std::size_t> sizes_;
    std::int64_t total_ = 0;
    bool contradiction_ = false;
    MergePlan merges_;
    MergeSort sorts_{merges_};
    std::vector<Reading> readings_;
    std::int64_t clauses_ = 0;
};

BinaryMergeEncoding::BinaryMergeEncoding(const WeightedComparison& comparison, MergeForms forms)
    : plan_(std::make_unique<Plan>(comparison, forms)) {}

BinaryMergeEncoding::~BinaryMergeEncoding() = default;

std::int64_t BinaryMergeEncoding::clause_count() const { return plan_->clauses(); }

void BinaryMergeEncoding::write(ClauseWriter& writer) {
    writer.expect(plan_->clauses());
    plan_->write(writer);
}

void encode_binary_merge(const WeightedComparison& comparison, ClauseWriter& writer, MergeForms forms) {
    BinaryMergeEncoding(comparison, forms).write(writer);
}

}  // namespace kelvo
