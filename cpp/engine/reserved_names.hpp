#pragma once
// The names the package and its engine agree on, in one place: the prefixes
// of auxiliary variables ("_pbct_aux_3", mapping key "_pbct_aux[f,k,n]") and
// the names the modelling layer's text relies on, which no model variable may
// take. The package's side is vx_encoder/core/pseudo_boolean/engine_assumptions.py.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvo {

// The encoder's auxiliaries, numbered per constraint from 0.
inline constexpr std::string_view pbct_auxiliary_prefix = "_pbct_aux";
// The Tseytin conversion's auxiliaries, numbered per constraint from 0.
inline constexpr std::string_view bxpr_auxiliary_prefix = "_bxpr_aux";

// The names of the modelling layer's text and the constants of the language.
inline constexpr std::string_view text_names[] = {"bx", "pb", "FormulaPB", "Sum", "manager", "range",
                                                  "True", "False", "None"};

inline bool is_text_name(std::string_view name) {
    return std::find(std::begin(text_names), std::end(text_names), name) != std::end(text_names);
}

// An auxiliary literal as every reader of the engine's names reads it: a
// name that holds a prefix is an auxiliary, the encoder's when it holds both,
// numbered n by the decimal number after its last underscore; a "~" in it
// marks the negation, which stands first.
struct AuxiliaryLiteral {
    bool negated = false;
    bool pseudo_boolean = false;
    std::int64_t n = 0;
};

// Nullopt for a name without a prefix. Throws std::invalid_argument for one
// with a prefix that does not end in a decimal number of at most 18 digits.
inline std::optional<AuxiliaryLiteral> auxiliary_literal(std::string_view text) {
    AuxiliaryLiteral literal;
    literal.negated = text.find('~') != std::string_view::npos;
    const auto name = literal.negated ? text.substr(1) : text;
    literal.pseudo_boolean = name.find(pbct_auxiliary_prefix) != std::string_view::npos;
    if (!literal.pseudo_boolean && name.find(bxpr_auxiliary_prefix) == std::string_view::npos) return std::nullopt;
    const auto underscore = name.rfind('_');
    const auto digits = name.substr(underscore == std::string_view::npos ? 0 : underscore + 1);
    if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        throw std::invalid_argument("auxiliary literal '" + std::string(text) + "' does not end in a decimal number");
    }
    for (const char digit : digits) literal.n = literal.n * 10 + (digit - '0');
    return literal;
}

inline bool has_auxiliary_prefix(std::string_view name) {
    return name.starts_with(pbct_auxiliary_prefix) || name.starts_with(bxpr_auxiliary_prefix);
}

}  // namespace kelvo
