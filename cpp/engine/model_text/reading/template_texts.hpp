#pragma once
// The literal texts of a structured clause template, the inverse of
// literal_template.hpp: printed only where the host evaluates a template
// itself (index values past 64 bits, arithmetic the reader does not read for
// all instances at once). The instantiator numbers a template without text.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/instantiation/structured_template_view.hpp"
#include "engine/instantiation/variable_cells.hpp"

namespace kelvo {

// An index value's affine form (a constant, then one coefficient per index
// name) as the host reads it back: "i", "2 * i - j + 1", "0".
std::string affine_text(std::span<const std::int64_t> form, std::span<const std::string> index_names);

// A cell by its number as the variables number them: "x(2,3)". Throws
// std::invalid_argument for a number no variable has.
std::string cell_text(std::span<const VariableCells> variables, std::int64_t number);

// The template's clauses as literal texts ("x(2 * i - j + 1,0)", "-x(3,4)",
// "'_pbct_aux_0'"), variables named by position, cells by their number as
// the variables number them.
std::vector<std::vector<std::string>> clause_texts_of(const StructuredTemplateView& structure,
                                                      std::span<const VariableCells> variables,
                                                      std::span<const std::string> index_names);

// The positive texts of the cells no clause uses: those the template checks
// without writing them.
std::vector<std::string> unused_literal_texts_of(const StructuredTemplateView& structure,
                                                 std::span<const VariableCells> variables,
                                                 std::span<const std::string> index_names);

}  // namespace kelvo
