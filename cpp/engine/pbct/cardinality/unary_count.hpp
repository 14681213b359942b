#pragma once
// What the cardinality encodings share: the bounds on a count, and how many
// pairs of counts of two halves make a sum in a range (each pair is a clause).

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/support/clause_buffer.hpp"

namespace kelvo {

// The count's bounds: at_least <= at_most when both are set; at least one is.
struct CountBounds {
    std::optional<std::size_t> at_most;
    std::size_t at_least = 0;  // 0: no lower bound

    // The largest count any part of an encoding needs to tell apart.
    [[nodiscard]] std::size_t cap() const { return at_most.value_or(at_least); }
    [[nodiscard]] bool has_upper() const { return at_most.has_value(); }
    [[nodiscard]] bool has_lower() const { return at_least > 0; }
};

// Sums first..last, both ends included; empty when first > last.
struct Sums {
    std::size_t first;
    std::size_t last;

    static constexpr Sums none() { return {1, 0}; }
    static constexpr Sums only(std::size_t sum) { return {sum, sum}; }
};

// Pairs (i, j), 0 <= i <= left, 0 <= j <= right, whose sum lies in `sums`.
inline std::int64_t pair_count(std::size_t left, std::size_t right, Sums sums) {
    std::int64_t count = 0;
    for (std::size_t total = sums.first; total <= std::min(sums.last, left + right); ++total) {
        const std::size_t lowest = total > right ? total - right : 0;
        count += static_cast<std::int64_t>(std::min(total, left) - lowest + 1);
    }
    return count;
}

// Output "at least t" of a unary count (outputs[t - 1]); 0, a constant left
// out of its clause, for t = 0 (always true) and past the outputs (false).
inline Literal at_least(std::span<const Literal> outputs, std::size_t t) {
    return t > 0 && t <= outputs.size() ? outputs[t - 1] : 0;
}

// Calls visit(i, j) for those pairs, i ascending, then j ascending.
template <typename Visit>
void for_pairs(std::size_t left, std::size_t right, Sums sums, Visit visit) {
    for (std::size_t i = 0; i <= left && i <= sums.last; ++i) {
        const std::size_t lowest = sums.first > i ? sums.first - i : 0;
        for (std::size_t j = lowest; j <= right && i + j <= sums.last; ++j) visit(i, j);
    }
}

}  // namespace kelvo
