#pragma once
// The range an affine form of the indexes takes over every combination of
// their values: the instantiator numbers a template's literals by their
// forms alone when every form stays inside its dimension.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kelvo {

struct Bounds {
    std::int64_t low;
    std::int64_t high;
};

// The exact range of constant + sum of coefficient * index (form[0], then
// one coefficient per index) over the indexes' bounds: each index occurs in
// one term, so the extremes of the terms are reached together. Nullopt when
// a term's extreme or a partial sum passes 64 bits.
inline std::optional<Bounds> bounds_of(std::span<const std::int64_t> form, std::span<const Bounds> index_bounds) {
    Bounds bounds{form[0], form[0]};
    for (std::size_t n = 0; n < index_bounds.size(); ++n) {
        const auto coefficient = form[n + 1];
        if (coefficient == 0) continue;
        std::int64_t at_low = 0;
        std::int64_t at_high = 0;
        if (__builtin_mul_overflow(coefficient, index_bounds[n].low, &at_low) ||
            __builtin_mul_overflow(coefficient, index_bounds[n].high, &at_high) ||
            __builtin_add_overflow(bounds.low, std::min(at_low, at_high), &bounds.low) ||
            __builtin_add_overflow(bounds.high, std::max(at_low, at_high), &bounds.high)) {
            return std::nullopt;
        }
    }
    return bounds;
}

}  // namespace kelvo
