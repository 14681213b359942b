#include "engine/model_text/shapes/read_constraint.hpp"

#include <utility>

#include "engine/model_text/reading/template_texts.hpp"
#include "engine/model_text/shapes/shape_template.hpp"

namespace kelvo {

ReadConstraint::ReadConstraint(std::shared_ptr<const CompiledReading> reading, std::vector<std::int64_t> cells,
                               std::vector<std::int64_t> parameters, std::vector<std::uint64_t> weights)
    : reading_(std::move(reading)), cells_(std::move(cells)), parameters_(std::move(parameters)),
      weights_(std::move(weights)) {
    if (reading_->compiled_per_text()) {
        const auto& shape = *reading_;
        instantiator_for_text_ = std::make_shared<const TemplateInstantiator>(
            shape.structure.view(shape.index_count + shape.parameter_count), *shape.variables, shape.slots,
            CellNumbers::per_call, reader_number_shift);
    }
}

ReadConstraint::ReadConstraint(LiteralTexts texts, std::vector<std::uint64_t> weights)
    : texts_(std::move(texts)), weights_(std::move(weights)) {}

bool ReadConstraint::never_holds() const { return reading_ && reading_->structure.never_holds; }

bool ReadConstraint::always_holds() const {
    if (texts_) return texts_->clauses.empty();
    return !never_holds() && reading_->structure.ends.empty();
}

const AuxiliarySlots& ReadConstraint::slots() const { return texts_ ? texts_->slots : reading_->slots; }

std::span<const VariableCells> ReadConstraint::variables() const {
    return texts_ ? *texts_->variables : *reading_->variables;
}

const TemplateInstantiator* ReadConstraint::instantiator() const {
    if (instantiator_for_text_) return instantiator_for_text_.get();
    return reading_ && reading_->instantiator ? &*reading_->instantiator : nullptr;
}

std::size_t ReadConstraint::index_count() const {
    return reading_ ? reading_->index_count : 0;
}

StructuredClauseTemplate ReadConstraint::structure() const {
    if (!reading_->per_text) return reading_->structure;
    return served(reading_->structure, cells_, parameters_, reading_->index_count);
}

std::vector<std::vector<std::string>> ReadConstraint::clause_texts(std::span<const std::string> index_names) const {
    if (texts_) return texts_->clauses;
    if (index_names.size() != reading_->index_count) throw std::invalid_argument("one name per index is expected");
    return clause_texts_of(structure().view(reading_->index_count), *reading_->variables, index_names);
}

std::vector<std::string> ReadConstraint::checked_texts(std::span<const std::string> index_names) const {
    if (texts_) return texts_->checked;
    if (index_names.size() != reading_->index_count) throw std::invalid_argument("one name per index is expected");
    return unused_literal_texts_of(structure().view(reading_->index_count), *reading_->variables, index_names);
}

}  // namespace kelvo
