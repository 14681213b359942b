#pragma once
// One constraint as the engine read it, whoever wrote its clauses: its text
// read by the constraint reader (constraint_reader.hpp), or the host's
// clauses in literal texts read by the same reader. Either way it is a
// structured template compiled for the instantiator, with what the text
// binds; or, where the index arithmetic is outside what is read for all
// instances at once, the literal texts alone, which the host evaluates.
//
// Cells are numbered as the reader numbers them, one past the model's
// numbers (the model's placeholder is cell 0): the instantiator writes the
// model's.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/instantiation/template_instantiator.hpp"
#include "engine/instantiation/variable_cells.hpp"
#include "engine/model_text/reading/constraint_template.hpp"

namespace kelvo {

// How far the reader's cell numbers lie from the model's.
inline constexpr std::int64_t reader_number_shift = -1;

// A template compiled for the instantiator: one text's own, or a shape's
// for every text of the shape.
struct CompiledReading {
    // A shape's: each cell's value its slot among a text's cells, the
    // occurrences' forms over the index names and then the parameters.
    StructuredClauseTemplate structure;
    bool per_text = false;            // a shape's, bound per text
    std::size_t index_count = 0;      // the index names'
    std::size_t parameter_count = 0;  // a shape's
    AuxiliarySlots slots;
    // Unless it never holds, or it is a large shape's. One that always holds
    // is compiled too: its instances check the cells the text calls.
    std::optional<TemplateInstantiator> instantiator;
    // The variables it was read with: a reading keeps them when the model adds more.
    std::shared_ptr<const std::vector<VariableCells>> variables;

    // A large shape is compiled for each text instead: its compiling costs
    // little beside its instances, and a model may have one for every length
    // of its lines, which held compiled would double its memory.
    [[nodiscard]] bool compiled_per_text() const { return per_text && !instantiator && !structure.never_holds; }
};

// The host's clauses that the reader cannot read for all instances at once:
// their literal texts, as the host evaluates them.
struct LiteralTexts {
    std::vector<std::vector<std::string>> clauses;
    // Literals no clause keeps (a folded cell, a clause of weight 0) whose
    // cells must lie inside their variables all the same.
    std::vector<std::string> checked;
    AuxiliarySlots slots;
    std::shared_ptr<const std::vector<VariableCells>> variables;
};

class ReadConstraint {
public:
    // A compiled reading; for a shape's, the text's cells (as the reader
    // numbers them) and parameters. weights: a soft constraint's, one per
    // clause; empty for a hard one.
    ReadConstraint(std::shared_ptr<const CompiledReading> reading, std::vector<std::int64_t> cells,
                   std::vector<std::int64_t> parameters, std::vector<std::uint64_t> weights);
    ReadConstraint(LiteralTexts texts, std::vector<std::uint64_t> weights);

    [[nodiscard]] bool never_holds() const;
    [[nodiscard]] bool always_holds() const;
    [[nodiscard]] const AuxiliarySlots& slots() const;
    [[nodiscard]] const std::vector<std::uint64_t>& weights() const { return weights_; }
    [[nodiscard]] std::span<const VariableCells> variables() const;

    // The compiled template, or nullptr: it never holds, or the host
    // evaluates its literal texts.
    [[nodiscard]] const TemplateInstantiator* instantiator() const;
    [[nodiscard]] ShapeBindings bindings() const { return {cells_, parameters_}; }
    [[nodiscard]] std::size_t index_count() const;

    // The clauses as the host evaluates them: calls over the index names,
    // "-" before a negated one, auxiliary names quoted; and the literals no
    // clause keeps, whose cells must lie inside their variables all the same.
    [[nodiscard]] std::vector<std::vector<std::string>> clause_texts(std::span<const std::string> index_names) const;
    [[nodiscard]] std::vector<std::string> checked_texts(std::span<const std::string> index_names) const;

private:
    // This text's template, its cells and parameters in their places.
    [[nodiscard]] StructuredClauseTemplate structure() const;

    std::shared_ptr<const CompiledReading> reading_;
    // A large shape's template compiled for this text alone.
    std::shared_ptr<const TemplateInstantiator> instantiator_for_text_;
    std::vector<std::int64_t> cells_;
    std::vector<std::int64_t> parameters_;
    std::optional<LiteralTexts> texts_;
    std::vector<std::uint64_t> weights_;
};

}  // namespace kelvo
