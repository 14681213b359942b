#pragma once
// The numbered clauses of one kind of constraint, hard or soft, on their way
// into the model's storage. A constraint is numbered when it arrives, so that
// a bad one is refused by the call that adds it; it stays pending until the
// next one arrives (the flush), and the flushed clauses go into the storage
// in one call, however many constraints they hold. The storage and the
// mapping a model shows are those of the flushed constraints. Each
// constraint's clauses wait as the instantiator wrote them, never copied
// into a queue-wide array: a constraint of millions of clauses costs its
// memory once, and none is held after its write.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/model_text/shapes/read_constraint.hpp"
#include "engine/storage/wcnf_storage.hpp"
#include "kernels/clause_assembly/auxiliary_block.hpp"
#include "kernels/clause_assembly/auxiliary_names.hpp"
#include "kernels/clause_assembly/instantiated_clauses.hpp"

namespace vx {

// What one constraint queued: its clauses, the end of its auxiliary blocks,
// and whether the flushed clauses fill a batch now.
struct Queued {
    std::int64_t clauses = 0;
    std::int64_t block_end = 0;
    bool batch_full = false;
};

// How many flushed clauses, or flushed constraints, fill a batch.
struct BatchLimits {
    std::size_t clauses = std::size_t{1} << 16;
    std::size_t constraints = std::size_t{1} << 12;
};

class ConstraintQueue {
public:
    ConstraintQueue(bool soft, BatchLimits limits) : soft_(soft), limits_(limits) {}

    // The reading numbered over values (one sequence per index name),
    // instance k's auxiliaries in the k-th block from first_auxiliary,
    // after the pending constraint is flushed; it is pending then. Nullopt,
    // and nothing changed, when the host evaluates its texts. A throw
    // (CellOutOfRange, std::invalid_argument, also for soft weights that
    // take the weight limit past 2^63 - 1) changes nothing either.
    [[nodiscard]] std::optional<Queued> add(const kelvo::ReadConstraint& reading,
                                            std::span<const std::vector<std::int64_t>> values,
                                            std::int64_t first_auxiliary, std::int64_t formula);
    // The host's evaluated instances, numbered by a HostInstanceWriter, queued alike.
    Queued add_numbered(InstantiatedClauses clauses, const AuxiliaryBlock& block, std::int64_t instances,
                        std::int64_t formula);

    // The pending constraint joins the flushed ones.
    void flush();
    [[nodiscard]] std::size_t flushed_clauses() const { return flushed_clauses_; }
    [[nodiscard]] std::size_t flushed_constraints() const { return flushed_constraints_; }
    [[nodiscard]] std::size_t pending_clauses() const { return pending_ ? queued_.back().clauses.clause_count() : 0; }
    [[nodiscard]] std::size_t literals_in_batch(bool with_pending) const;

    // Writes the flushed clauses, and the pending ones too with_pending, into
    // the storage in order. A throw may leave some written: the caller
    // removes them, as it removes a failed write of the other kind's queue.
    void write_batch(kelvo::WcnfStorage& storage, bool with_pending) const;
    // Forgets the clauses of the batch, once they are written.
    void forget_batch(bool with_pending);

    // A soft queue's: 1 plus every weight its constraints write, which a
    // storage takes as the weight of a hard clause.
    [[nodiscard]] std::uint64_t weight_limit() const { return weight_limit_; }

    // The auxiliary names of the constraints flushed since the last call, in flush order.
    [[nodiscard]] std::vector<AuxiliaryNames> take_flushed_names();

private:
    // A constraint's clauses, or several small flushed ones' joined, with a soft queue's weights.
    struct Numbered {
        kelvo::FlatClauses clauses;
        std::vector<std::uint64_t> weights;
    };

    Queued queued(InstantiatedClauses clauses, const AuxiliaryBlock& block, std::int64_t instances,
                  std::int64_t formula);
    // The constraint just flushed joins the flushed ones before it where both are small.
    void join_with_the_one_before();
    [[nodiscard]] std::size_t entries_in_batch(bool with_pending) const {
        return queued_.size() - (pending_ && !with_pending ? 1 : 0);
    }

    bool soft_;
    BatchLimits limits_;
    // The flushed constraints', a few small ones joined, then the pending one's.
    std::vector<Numbered> queued_;
    std::uint64_t weight_limit_ = 1;
    std::size_t flushed_clauses_ = 0;  // since the last write
    bool pending_ = false;
    std::size_t flushed_constraints_ = 0;  // since the last write
    std::optional<AuxiliaryNames> pending_names_;
    std::vector<AuxiliaryNames> flushed_names_;
};

}  // namespace vx
