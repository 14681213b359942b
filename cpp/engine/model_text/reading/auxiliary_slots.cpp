#include "engine/model_text/reading/auxiliary_slots.hpp"

#include <optional>
#include <stdexcept>

#include "engine/reserved_names.hpp"

namespace kelvo {

namespace {

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

void check_in_block(std::int64_t n, std::int64_t count, std::string_view prefix, std::string_view text) {
    if (n >= count) {
        throw std::invalid_argument("auxiliary literal " + quoted(text) + " is outside its instance's block of " +
                                    std::to_string(count) + " " + std::string(prefix) + " variables");
    }
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The name between apostrophes, when the text is a plain quoted name (no
// escapes, no inner quotes).
std::optional<std::string_view> quoted_name(std::string_view text) {
    if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return std::nullopt;
    const auto inner = text.substr(1, text.size() - 2);
    if (inner.find_first_of("'\\") != std::string_view::npos) return std::nullopt;
    return inner;
}

}  // namespace

AuxiliarySlot auxiliary_slot(std::string_view text, std::int64_t pbct_count, std::int64_t bxpr_count) {
    const auto literal = auxiliary_literal(text);
    if (!literal) {
        throw std::invalid_argument("literal " + quoted(text) +
                                    " is neither a variable call nor an auxiliary name (_pbct_aux_N, _bxpr_aux_N)");
    }
    if (literal->pseudo_boolean) {
        check_in_block(literal->n, pbct_count, pbct_auxiliary_prefix, text);
        return {literal->negated, literal->n};
    }
    check_in_block(literal->n, bxpr_count, bxpr_auxiliary_prefix, text);
    return {literal->negated, pbct_count + literal->n};
}

void check_auxiliary_literals(std::span<const std::vector<std::string>> clauses, std::int64_t pbct_count,
                              std::int64_t bxpr_count) {
    for (const auto& clause : clauses) {
        for (const auto& text : clause) {
            if (const auto name = quoted_name(trimmed(text))) static_cast<void>(auxiliary_slot(*name, pbct_count, bxpr_count));
        }
    }
}

}  // namespace kelvo
