#pragma once
// How the pseudo-Boolean encoder works and how much it may write.

#include <cstdint>
#include <optional>

namespace kelvo {

enum class PbEncoderType {
    // The engine's one encoder: general weights through the weighted
    // encodings' choice, equal weights through the cardinality encodings
    // unless switched off, binary adders where nothing complete fits.
    adder,
};

// The complete encodings of a weighted comparison, and the adder.
enum class WeightedEncoding {
    adder,
    decision_diagram,
    generalized_totalizer,
    binary_merge,
};

struct PBConfig {
    PbEncoderType pb_encoder = PbEncoderType::adder;
    std::int64_t max_clauses_per_constraint = 1'000'000;
    // Off: cardinality constraints go to the weighted encodings too (for
    // comparison and testing).
    bool cardinality_encodings = true;
    // Unset: the measured choice between the weighted encodings. Set: every
    // weighted comparison takes this one (for tests and benches).
    std::optional<WeightedEncoding> weighted_encoding;
};

}  // namespace kelvo
