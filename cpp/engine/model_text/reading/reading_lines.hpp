#pragma once
// The lines a reading writes at debug level, from the engine's own reading of
// a text: each comparison before it is encoded, each soft term before its
// weighted literals are taken. Nothing is formed unless the lines are shown.

#include <span>
#include <string>

#include "engine/model_text/evaluation/evaluator.hpp"

namespace kelvo {

[[nodiscard]] bool reading_lines_shown();

// "FormulaPB before to_bx: ..." for every comparison of the instance.
void write_comparison_lines(const model_text::InstanceContext& instance, const model_text::Evaluator& evaluator,
                            std::span<const std::string> index_names);

// "FormulaPB before to_maxsat: ..." for a soft constraint's term.
void write_soft_term_line(const model_text::Term& term, const model_text::Evaluator& evaluator,
                          std::span<const std::string> index_names);

}  // namespace kelvo
