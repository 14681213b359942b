#include "kernels/clause_assembly/constraint_queue.hpp"

#include <stdexcept>
#include <utility>

#include "kernels/clause_assembly/clause_template.hpp"

namespace vx {

namespace {

// Weights are signed 64-bit numbers where the storage writes them.
constexpr std::uint64_t largest_weight = (std::uint64_t{1} << 63) - 1;

// Flushed constraints of at most this many literals together are joined
// into one array, so that a batch of many small ones takes a few writes; a
// larger one stays as the instantiator wrote it, never copied.
constexpr std::size_t joined_literals = std::size_t{1} << 16;

}  // namespace

std::optional<Queued> ConstraintQueue::add(const kelvo::ReadConstraint& reading,
                                           std::span<const std::vector<std::int64_t>> values,
                                           std::int64_t first_auxiliary, std::int64_t formula) {
    auto clauses = numbered_instances(reading, values, first_auxiliary);
    if (!clauses) return std::nullopt;
    return queued(std::move(*clauses), {first_auxiliary, reading.slots()},
                  kelvo::TemplateInstantiator::instance_count(values), formula);
}

Queued ConstraintQueue::add_numbered(InstantiatedClauses clauses, const AuxiliaryBlock& block,
                                     std::int64_t instances, std::int64_t formula) {
    return queued(std::move(clauses), block, instances, formula);
}

Queued ConstraintQueue::queued(InstantiatedClauses clauses, const AuxiliaryBlock& block, std::int64_t instances,
                               std::int64_t formula) {
    if (soft_ ? clauses.weights.size() != clauses.clause_count() : !clauses.weights.empty()) {
        throw std::invalid_argument(soft_ ? "a soft constraint needs one weight per clause"
                                          : "a hard constraint takes no weights");
    }
    Queued result{static_cast<std::int64_t>(clauses.clause_count()), 0};
    if (__builtin_mul_overflow(instances, block.size(), &result.block_end) ||
        __builtin_add_overflow(result.block_end, block.first, &result.block_end)) {
        throw std::overflow_error("the auxiliary blocks pass 64 bits");
    }
    auto weight_limit = weight_limit_;
    for (const auto weight : clauses.weights) {
        if (__builtin_add_overflow(weight_limit, weight, &weight_limit) || weight_limit > largest_weight) {
            throw std::invalid_argument("the weight limit, 1 plus every soft weight, is out of range: it passes 2^63 - 1");
        }
    }
    flush();
    result.batch_full = flushed_clauses_ >= limits_.clauses || flushed_constraints_ >= limits_.constraints;
    weight_limit_ = weight_limit;
    queued_.push_back({std::move(clauses.clauses), std::move(clauses.weights)});
    pending_ = true;
    // A constraint without auxiliaries adds nothing to the mapping.
    if (!clauses.auxiliaries.empty()) pending_names_.emplace(std::move(clauses.auxiliaries), block, formula);
    return result;
}

void ConstraintQueue::flush() {
    if (!pending_) return;
    flushed_clauses_ += queued_.back().clauses.clause_count();
    ++flushed_constraints_;
    pending_ = false;
    join_with_the_one_before();
    if (pending_names_) {
        flushed_names_.push_back(std::move(*pending_names_));
        pending_names_.reset();
    }
}

void ConstraintQueue::join_with_the_one_before() {
    if (queued_.size() < 2) return;
    auto& last = queued_.back();
    auto& before = queued_[queued_.size() - 2];
    if (before.clauses.literals.size() + last.clauses.literals.size() > joined_literals) return;
    before.clauses.append(last.clauses);
    before.weights.insert(before.weights.end(), last.weights.begin(), last.weights.end());
    queued_.pop_back();
}

std::size_t ConstraintQueue::literals_in_batch(bool with_pending) const {
    std::size_t literals = 0;
    for (std::size_t c = 0; c < entries_in_batch(with_pending); ++c) literals += queued_[c].clauses.literals.size();
    return literals;
}

void ConstraintQueue::write_batch(kelvo::WcnfStorage& storage, bool with_pending) const {
    for (std::size_t c = 0; c < entries_in_batch(with_pending); ++c) {
        const auto& [clauses, weights] = queued_[c];
        if (clauses.clause_count() == 0) continue;
        if (soft_) {
            storage.add_soft_clauses(clauses.literals, clauses.offsets, weights);
        } else {
            storage.add_hard_clauses(clauses.literals, clauses.offsets);
        }
    }
}

void ConstraintQueue::forget_batch(bool with_pending) {
    // A pending constraint written is flushed first, so that its names follow the others'.
    if (with_pending) flush();
    queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(entries_in_batch(with_pending)));
    flushed_clauses_ = 0;
    flushed_constraints_ = 0;
}

std::vector<AuxiliaryNames> ConstraintQueue::take_flushed_names() { return std::exchange(flushed_names_, {}); }

}  // namespace vx
