#include "kernels/clause_assembly/constraint_queue.hpp"

#include <stdexcept>
#include <utility>

#include "kernels/clause_assembly/clause_template.hpp"

namespace vx {

namespace {

// Weights are signed 64-bit numbers where the storage writes them.
constexpr std::uint64_t largest_weight = (std::uint64_t{1} << 63) - 1;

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
    result.batch_full = pending_from_ >= limits_.clauses || flushed_constraints_ >= limits_.constraints;
    weight_limit_ = weight_limit;
    queued_.append(clauses.clauses);
    weights_.insert(weights_.end(), clauses.weights.begin(), clauses.weights.end());
    pending_ = true;
    // A constraint without auxiliaries adds nothing to the mapping.
    if (!clauses.auxiliaries.empty()) pending_names_.emplace(std::move(clauses.auxiliaries), block, formula);
    return result;
}

void ConstraintQueue::flush() {
    if (!pending_) return;
    pending_from_ = clause_count();
    ++flushed_constraints_;
    pending_ = false;
    if (pending_names_) {
        flushed_names_.push_back(std::move(*pending_names_));
        pending_names_.reset();
    }
}

ConstraintQueue::Batch ConstraintQueue::batch(bool with_pending) const {
    const auto clauses = with_pending ? clause_count() : pending_from_;
    return {std::span<const Literal>(queued_.literals.data(), static_cast<std::size_t>(queued_.offsets[clauses])),
            std::span<const std::int64_t>(queued_.offsets.data(), clauses + 1),
            std::span<const std::uint64_t>(weights_.data(), soft_ ? clauses : 0)};
}

void ConstraintQueue::forget_batch(bool with_pending) {
    const auto written = with_pending ? clause_count() : pending_from_;
    queued_.forget_first(written);
    if (soft_) weights_.erase(weights_.begin(), weights_.begin() + static_cast<std::ptrdiff_t>(written));
    if (with_pending) flush();
    pending_from_ = 0;
    flushed_constraints_ = 0;
}

std::vector<AuxiliaryNames> ConstraintQueue::take_flushed_names() { return std::exchange(flushed_names_, {}); }

}  // namespace vx
