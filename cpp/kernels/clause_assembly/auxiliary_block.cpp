#include "kernels/clause_assembly/auxiliary_block.hpp"

#include <stdexcept>

namespace vx {

std::int64_t AuxiliaryBlock::number(std::int64_t instance, std::int64_t slot) const {
    std::int64_t offset = 0;
    std::int64_t result = 0;
    if (__builtin_mul_overflow(instance, size(), &offset) || __builtin_add_overflow(first, offset, &result) ||
        __builtin_add_overflow(result, slot, &result)) {
        throw std::overflow_error("auxiliary variable number out of range");
    }
    return result;
}

}  // namespace vx
