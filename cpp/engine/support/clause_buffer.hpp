#pragma once
// Clauses as one flat array of literals plus clause boundaries, so that
// millions of clauses cost two allocations instead of millions: the layout
// of a compressed sparse row matrix, row c being clause c. FlatClauses is the
// layout itself, which the instantiator writes, the package's queues hold
// and a storage's bulk write takes; ClauseBuffer keeps one for a storage or
// an encoder that grows it clause by clause and removes clauses anywhere.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvo {

using Literal = std::int32_t;

// Clause c is literals[offsets[c] .. offsets[c + 1]).
struct FlatClauses {
    std::vector<Literal> literals;
    std::vector<std::int64_t> offsets{0};

    [[nodiscard]] std::size_t clause_count() const { return offsets.size() - 1; }

    void append(const FlatClauses& other) {
        const auto base = offsets.back();
        literals.insert(literals.end(), other.literals.begin(), other.literals.end());
        for (auto end = other.offsets.begin() + 1; end != other.offsets.end(); ++end) offsets.push_back(base + *end);
    }
};

class ClauseBuffer {
public:
    void append(std::span<const Literal> clause) {
        clauses_.literals.insert(clauses_.literals.end(), clause.begin(), clause.end());
        clauses_.offsets.push_back(literal_end());
    }

    // Clauses given flat: clause c is literals[offsets[c] .. offsets[c + 1]).
    void append_flat(std::span<const Literal> literals, std::span<const std::int64_t> offsets) {
        if (offsets.empty()) return;
        const auto base = literal_end() - offsets.front();
        clauses_.literals.insert(clauses_.literals.end(), literals.begin() + offsets.front(),
                                 literals.begin() + offsets.back());
        grow_offsets(offsets.size() - 1);
        for (std::size_t c = 1; c < offsets.size(); ++c) clauses_.offsets.push_back(base + offsets[c]);
    }

    // The same, the literals taken over instead of copied into an empty buffer.
    void append_flat(std::vector<Literal>&& literals, std::span<const std::int64_t> offsets) {
        if (!empty() || !clauses_.literals.empty() || offsets.empty() || offsets.front() != 0) {
            append_flat(std::span<const Literal>(literals), offsets);
            return;
        }
        literals.resize(static_cast<std::size_t>(offsets.back()));
        clauses_.literals = std::move(literals);
        grow_offsets(offsets.size() - 1);
        clauses_.offsets.insert(clauses_.offsets.end(), offsets.begin() + 1, offsets.end());
    }

    void append_all(const ClauseBuffer& other) {
        if (&other == this) {
            const ClauseBuffer copy = other;
            append_all(copy);
            return;
        }
        grow_offsets(other.size());
        clauses_.append(other.clauses_);
    }

    // Appends other's clauses with every literal beyond `above` in magnitude
    // moved `shift` further from zero: a block of auxiliaries renumbered.
    void append_all_shifted(const ClauseBuffer& other, Literal above, Literal shift) {
        auto& literals = clauses_.literals;
        const auto base = literal_end();
        const auto needed = literals.size() + other.clauses_.literals.size();
        if (needed > literals.capacity()) literals.reserve(std::max(needed, 2 * literals.capacity()));
        for (const auto literal : other.clauses_.literals) {
            literals.push_back(literal > above ? literal + shift : literal < -above ? literal - shift : literal);
        }
        grow_offsets(other.size());
        for (std::size_t c = 1; c < other.clauses_.offsets.size(); ++c) {
            clauses_.offsets.push_back(base + other.clauses_.offsets[c]);
        }
    }

    void reserve(std::size_t clauses, std::size_t literals) {
        clauses_.offsets.reserve(clauses_.offsets.size() + clauses);
        clauses_.literals.reserve(clauses_.literals.size() + literals);
    }

    [[nodiscard]] std::size_t size() const { return clauses_.clause_count(); }
    [[nodiscard]] bool empty() const { return size() == 0; }
    [[nodiscard]] std::size_t literal_count() const { return clauses_.literals.size(); }

    [[nodiscard]] std::span<const Literal> clause(std::size_t index) const {
        const auto begin = clauses_.offsets[index];
        return {clauses_.literals.data() + begin, static_cast<std::size_t>(clauses_.offsets[index + 1] - begin)};
    }

    [[nodiscard]] std::span<const Literal> literals() const { return clauses_.literals; }
    // Where each clause begins among the literals, and after the last, where it ends.
    [[nodiscard]] std::span<const std::int64_t> offsets() const { return clauses_.offsets; }

    // Removes clauses [first, first + count); later clauses move up.
    void erase(std::size_t first, std::size_t count) {
        if (count == 0) return;
        auto& offsets = clauses_.offsets;
        const auto begin = offsets[first];
        const auto end = offsets[first + count];
        clauses_.literals.erase(clauses_.literals.begin() + begin, clauses_.literals.begin() + end);
        offsets.erase(offsets.begin() + static_cast<std::ptrdiff_t>(first + 1),
                      offsets.begin() + static_cast<std::ptrdiff_t>(first + count + 1));
        for (std::size_t c = first + 1; c < offsets.size(); ++c) offsets[c] -= end - begin;
    }

    void clear() {
        clauses_.literals.clear();
        clauses_.offsets.assign(1, 0);
    }

private:
    FlatClauses clauses_;

    [[nodiscard]] std::int64_t literal_end() const { return static_cast<std::int64_t>(clauses_.literals.size()); }

    // Room for more clause boundaries without giving up the vector's
    // doubling: an exact reserve on every append of a small block would copy
    // the whole array each time, quadratic over thousands of merges.
    void grow_offsets(std::size_t more) {
        auto& offsets = clauses_.offsets;
        const std::size_t needed = offsets.size() + more;
        if (needed > offsets.capacity()) offsets.reserve(std::max(needed, 2 * offsets.capacity()));
    }
};

}  // namespace kelvo
