#include "engine/model_text/reading/reading_lines.hpp"

#include <vector>

#include "engine/model_text/reading/template_texts.hpp"
#include "engine/support/log.hpp"

namespace kelvo {

namespace {

// A cell by its name, a template occurrence over the index names: x(i + 1,j).
std::string variable_text(std::int64_t number, const model_text::Evaluator& evaluator,
                          std::span<const std::string> index_names) {
    if (number > 0) return cell_text(evaluator.variables(), number);
    const auto& occurrence = evaluator.template_occurrences()[static_cast<std::size_t>(-number - 1)];
    std::string text = evaluator.variables()[occurrence.variable].name + "(";
    for (std::size_t d = 0; d < occurrence.forms.size(); ++d) {
        std::vector<std::int64_t> form(index_names.size() + 1, 0);
        form[0] = occurrence.forms[d].constant;
        for (const auto& [slot, coefficient] : occurrence.forms[d].terms) form[slot + 1] = coefficient;
        if (d > 0) text += ',';
        text += affine_text(form, index_names);
    }
    return text + ")";
}

// "x(0,1) + 2 x(i,1) - 3 y(i)", the entries in the text's order.
std::string term_text(const model_text::Term& term, const model_text::Evaluator& evaluator,
                      std::span<const std::string> index_names) {
    std::string text;
    for (const auto& item : term.items) {
        const auto magnitude = item.coefficient < 0 ? -item.coefficient : item.coefficient;
        text += text.empty() ? (item.coefficient < 0 ? "-" : "") : (item.coefficient < 0 ? " - " : " + ");
        if (magnitude != 1) text += std::to_string(magnitude) + " ";
        text += variable_text(item.number, evaluator, index_names);
    }
    return text.empty() ? "0" : text;
}

const char* comparator_text(Comparator comparator) {
    switch (comparator) {
        case Comparator::at_most: return " <= ";
        case Comparator::at_least: return " >= ";
        case Comparator::both: break;
    }
    return " == ";
}

}  // namespace

bool reading_lines_shown() { return log_threshold() >= LogLevel::debug; }

void write_comparison_lines(const model_text::InstanceContext& instance, const model_text::Evaluator& evaluator,
                            std::span<const std::string> index_names) {
    for (const auto& comparison : instance.comparisons) {
        log_message("FormulaPB before to_bx: " + term_text(comparison.term, evaluator, index_names) +
                        comparator_text(comparison.comparator) + std::to_string(comparison.bound),
                    LogLevel::debug);
    }
}

void write_soft_term_line(const model_text::Term& term, const model_text::Evaluator& evaluator,
                          std::span<const std::string> index_names) {
    log_message("FormulaPB before to_maxsat: " + term_text(term, evaluator, index_names), LogLevel::debug);
}

}  // namespace kelvo
