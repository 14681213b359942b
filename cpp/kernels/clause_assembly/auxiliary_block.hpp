#pragma once
// The block of numbers the auxiliaries of a clause template take per
// instance; their literals are read by the engine
// (engine/model_text/reading/auxiliary_slots.hpp).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/instantiation/template_instantiator.hpp"
#include "engine/model_text/reading/auxiliary_slots.hpp"
#include "engine/reserved_names.hpp"

namespace vx {

inline constexpr std::string_view pbct_prefix = kelvo::pbct_auxiliary_prefix;
inline constexpr std::string_view bxpr_prefix = kelvo::bxpr_auxiliary_prefix;

// Instance k of a constraint owns the numbers first + k * (P + B) on: its P
// pseudo-Boolean auxiliaries (slots 0 .. P-1), then its B Tseytin auxiliaries
// (slots P .. P+B-1), as the engine's slots count them.
struct AuxiliaryBlock {
    std::int64_t first = 0;
    kelvo::AuxiliarySlots slots;

    [[nodiscard]] std::int64_t size() const { return slots.size(); }
    // Throws std::overflow_error when the number does not fit.
    [[nodiscard]] std::int64_t number(std::int64_t instance, std::int64_t slot) const;
};

}  // namespace vx
