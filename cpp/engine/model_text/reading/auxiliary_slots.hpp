#pragma once
// Where an auxiliary literal of a clause template stands in its instance's
// block: the encoder's auxiliaries first, then the Tseytin conversion's. A
// name numbered past its kind's count would share a number with the next
// instance's, so it is refused, however many instances there are.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

struct AuxiliarySlot {
    bool negated = false;
    std::int64_t slot = 0;
};

// The slot of an auxiliary literal ("_pbct_aux_N", "~_bxpr_aux_N"). Throws
// std::invalid_argument naming the text when it is no auxiliary name, or when
// its number lies outside the block (N >= pbct_count for _pbct_aux, N >=
// bxpr_count for _bxpr_aux).
AuxiliarySlot auxiliary_slot(std::string_view text, std::int64_t pbct_count, std::int64_t bxpr_count);

// Reads every quoted auxiliary literal of a template of literal texts
// ("'_pbct_aux_0'"), refused as auxiliary_slot refuses it.
void check_auxiliary_literals(std::span<const std::vector<std::string>> clauses, std::int64_t pbct_count,
                              std::int64_t bxpr_count);

}  // namespace kelvo
