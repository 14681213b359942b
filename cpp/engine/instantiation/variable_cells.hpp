#pragma once
// A model variable as every reader and instantiator of templates sees it:
// its cells numbered in row-major order from its first number, the last
// index fastest, as C lays out an array and NumPy's default order does.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kelvo {

// A model variable as the template calls it: cells numbered row-major from first.
struct VariableCells {
    std::string name;
    std::int64_t first = 0;
    std::vector<std::int64_t> sizes;
    std::vector<std::int64_t> strides;

    [[nodiscard]] std::int64_t cell_count() const { return sizes.empty() ? 1 : strides[0] * sizes[0]; }
};

// The row-major strides of a variable's sizes, the last dimension's 1:
// the one place a variable's cells are laid out. Nullopt when a size is
// negative or the cells pass 64 bits.
inline std::optional<std::vector<std::int64_t>> row_major_strides(std::span<const std::int64_t> sizes) {
    std::vector<std::int64_t> strides(sizes.size(), 1);
    std::int64_t stride = 1;
    for (std::size_t d = sizes.size(); d-- > 0;) {
        strides[d] = stride;
        if (sizes[d] < 0 || __builtin_mul_overflow(stride, sizes[d], &stride)) return std::nullopt;
    }
    return strides;
}

// The variable with its row-major strides; nullopt when a size is negative
// or its numbers do not fit 64 bits.
inline std::optional<VariableCells> variable_cells_of(std::string name, std::int64_t first,
                                                      std::vector<std::int64_t> sizes) {
    auto strides = row_major_strides(sizes);
    if (!strides) return std::nullopt;
    VariableCells variable{std::move(name), first, std::move(sizes), std::move(*strides)};
    std::int64_t last = 0;
    if (__builtin_add_overflow(first, variable.cell_count(), &last)) return std::nullopt;
    return variable;
}

}  // namespace kelvo
