/*
 * Turns a clause template into flat clauses, one copy for each combination of index values. The
 * constructor checks the template's literals once and folds them into distinct_ entries, which are
 * fixed cells, occurrences whose cell follows affine forms of the indexes, and auxiliary slots. It
 * also builds the signed uses_ that point at those entries, and a precomputed base and coefficient
 * row for each occurrence. instantiate counts the combinations, then takes instantiate_affine when
 * affine_fits proves from the index bounds that every number is a valid literal. Otherwise it
 * takes instantiate_checked, which works out and checks each number per instance and throws
 * InstantiationFailure at the first bad one. Both paths give instance k its own block of auxiliary
 * numbers after first_auxiliary and sort each clause's literals.
 */
#include "engine/instantiation/template_instantiator.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

#include "engine/instantiation/affine_bounds.hpp"
#include "engine/reserved_names.hpp"
#include "engine/support/exact_integer.hpp"
#include "engine/support/instance_order.hpp"

namespace kelvo {

namespace {

// This is the largest magnitude a literal may have; is_literal bounds negatives by it too, so
// negating a literal stays within Literal.
constexpr std::int64_t largest_literal = std::numeric_limits<Literal>::max();

// The index values of the current combination, in the order of combinations,
// followed by the parameters every combination shares.
class Combinations {
public:
    // Each value sequence must be non-empty, because current_ starts from each sequence's first
    // value; instantiate builds this only after instance_count found a positive count.
    Combinations(std::span<const std::vector<std::int64_t>> values, std::span<const std::int64_t> parameters)
        : values_(values), counters_(2 * values.size(), 0), current_(values.size() + parameters.size()) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            counters_[values.size() + i] = values[i].size();
            current_[i] = values[i][0];
        }
        std::copy(parameters.begin(), parameters.end(), current_.begin() + static_cast<std::ptrdiff_t>(values.size()));
    }

    [[nodiscard]] std::span<const std::int64_t> current() const { return current_; }

    // Moves the positions on with next_combination, then refreshes only the index part of
    // current_; the parameters copied in the constructor stay as they are.
    void advance() {
        const std::span<std::size_t> counters(counters_);
        const auto positions = counters.first(values_.size());
        next_combination(positions, counters.last(values_.size()));
        for (std::size_t i = 0; i < values_.size(); ++i) current_[i] = values_[i][positions[i]];
    }

private:
    std::span<const std::vector<std::int64_t>> values_;
    // Each index's position, then each index's length: one allocation, not two.
    std::vector<std::size_t> counters_;
    // Index values come first and parameters after them, the order in which the forms list their
    // coefficients.
    std::vector<std::int64_t> current_;
};

// constant + coefficient * value, exactly where a product or a partial sum
// passes 64 bits: nullopt only when the value itself does.
std::optional<std::int64_t> exact_value_of(std::span<const std::int64_t> form, std::span<const std::int64_t> current) {
    ExactInteger value(form[0]);
    for (std::size_t n = 0; n < current.size(); ++n) value = value + ExactInteger(form[n + 1]) * ExactInteger(current[n]);
    return value.to_int64();
}

// Evaluates the form in 64 bits and falls back to exact_value_of when a product or partial sum
// overflows, because the total may still fit: form {max, 1, -1} at current {1, 1} overflows at max
// + 1 yet ends at max.
std::optional<std::int64_t> value_of(std::span<const std::int64_t> form, std::span<const std::int64_t> current) {
    std::int64_t value = form[0];
    for (std::size_t n = 0; n < current.size(); ++n) {
        const auto coefficient = form[n + 1];
        if (coefficient == 0) continue;
        std::int64_t product = 0;
        if (__builtin_mul_overflow(coefficient, current[n], &product) || __builtin_add_overflow(value, product, &value)) {
            return exact_value_of(form, current);
        }
    }
    return value;
}

// Zero names no variable, so it is no literal; the symmetric bound keeps both a number and its
// negation representable.
bool is_literal(std::int64_t number) { return number != 0 && number <= largest_literal && number >= -largest_literal; }

// Writes an auxiliary as a quoted prefix and number, for the messages of distinct_of.
std::string auxiliary_name(bool pseudo_boolean, std::int64_t n) {
    return "'" + std::string(pseudo_boolean ? pbct_auxiliary_prefix : bxpr_auxiliary_prefix) + "_" +
           std::to_string(n) + "'";
}

}  // namespace

TemplateInstantiator::TemplateInstantiator(const StructuredTemplateView& structure,
                                           std::span<const VariableCells> variables, AuxiliarySlots slots,
                                           CellNumbers cells, std::int64_t number_shift)
    : slots_(slots), index_count_(structure.index_count), cell_numbers_(cells), number_shift_(number_shift) {
    structure.check();
    distinct_.reserve(structure.kinds.size());
    std::vector<std::int64_t> called;  // the positions of called_ among the variables
    for (std::size_t l = 0; l < structure.kinds.size(); ++l) {
        distinct_.push_back(distinct_of(structure, l, variables, called));
    }
    uses_.reserve(structure.literals.size());
    // seen is indexed by an auxiliary's value, which distinct_of has made its slot within an
    // instance's block; auxiliary_order_ records each slot once, in the order the clauses first
    // use it.
    std::vector<bool> seen(static_cast<std::size_t>(std::max<std::int64_t>(slots_.size(), 0)), false);
    for (const auto reference : structure.literals) {
        const auto position = distinct_position(reference);
        // The sign of a reference marks a negated use of the distinct literal it refers to.
        uses_.push_back({static_cast<std::uint32_t>(position), reference < 0});
        const auto& literal = distinct_[position];
        const bool auxiliary = literal.kind == TemplateLiteralKind::pbct_auxiliary ||
                               literal.kind == TemplateLiteralKind::bxpr_auxiliary;
        if (auxiliary && !seen[static_cast<std::size_t>(literal.value)]) {
            seen[static_cast<std::size_t>(literal.value)] = true;
            auxiliary_order_.push_back(literal.value);
        }
    }
    // Each entry is the cumulative end of a clause within uses_, so clause c runs from the
    // previous end to clause_ends_[c].
    clause_ends_.assign(structure.ends.begin(), structure.ends.end());
    // Each occurrence's number as a base and a row of coefficients, worked
    // out once however often the clauses use it. The sums wrap: inside the
    // dimensions everywhere, which affine_fits checks per call, the number
    // stays among the variable's cells.
    affine_bases_.assign(distinct_.size(), 0);
    affine_rows_.assign(distinct_.size() * index_count_, 0);
    const auto width = index_count_ + 1;
    for (std::size_t r = 0; r < distinct_.size(); ++r) {
        const auto& literal = distinct_[r];
        if (literal.kind != TemplateLiteralKind::occurrence) continue;
        const auto& variable = called_[literal.called];
        // The arithmetic is unsigned so that the wrap is defined. For example, first 10, strides
        // {4, 1} and forms i and j+1 give base 10 + 0*4 + 1*1 = 11 and row {4, 1}; at i=2, j=2 the
        // number is 11 + 8 + 2 = 21, which equals 10 + 2*4 + 3*1.
        auto base = static_cast<std::uint64_t>(variable.first);
        for (std::size_t d = 0; d < variable.sizes.size(); ++d) {
            const auto* form = forms_.data() + literal.forms_begin + d * width;
            const auto stride = static_cast<std::uint64_t>(variable.strides[d]);
            base += static_cast<std::uint64_t>(form[0]) * stride;
            for (std::size_t n = 0; n < index_count_; ++n) {
                auto& row = affine_rows_[r * index_count_ + n];
                row = static_cast<std::int64_t>(static_cast<std::uint64_t>(row) +
                                                static_cast<std::uint64_t>(form[n + 1]) * stride);
            }
        }
        affine_bases_[r] = static_cast<std::int64_t>(base);
    }
}

// Checks one template literal and turns it into its distinct_ entry. An occurrence also appends
// its forms to forms_ and adds its variable to called_ the first time that variable appears, which
// is why called, the positions already added, is passed through every call.
TemplateInstantiator::Distinct TemplateInstantiator::distinct_of(const StructuredTemplateView& structure,
                                                                 std::size_t literal,
                                                                 std::span<const VariableCells> variables,
                                                                 std::vector<std::int64_t>& called) {
    const auto kind = structure.kind(literal);
    const auto value = structure.values[literal];
    switch (kind) {
        case TemplateLiteralKind::cell: {
            // A per-call cell keeps a slot number to look up in the call's bindings; cell_slots_
            // grows to one past the highest slot so that check_values can demand enough bindings.
            if (cell_numbers_ == CellNumbers::per_call) {
                if (value < 0) throw std::invalid_argument("cell slot " + std::to_string(value) + " is negative");
                cell_slots_ = std::max(cell_slots_, static_cast<std::size_t>(value) + 1);
                return {kind, value, 0, 0};
            }
            // Otherwise the value is a fixed cell number that must fall within some variable's
            // cells; it is then shifted, as each called variable's first number is.
            const bool found = std::any_of(variables.begin(), variables.end(), [value](const VariableCells& v) {
                return value >= v.first && value - v.first < v.cell_count();
            });
            if (!found) throw std::invalid_argument("number " + std::to_string(value) + " is no cell of the variables");
            return {kind, value + number_shift_, 0, 0};
        }
        case TemplateLiteralKind::occurrence: {
            if (value < 0 || static_cast<std::size_t>(value) >= variables.size()) {
                throw std::invalid_argument("variable position " + std::to_string(value) + " names no variable");
            }
            const auto forms = structure.forms_of(literal);
            const auto& variable = variables[static_cast<std::size_t>(value)];
            // Each dimension needs a constant and one coefficient per index: a variable of 2
            // dimensions under 3 indexes needs 2 * 4 = 8 numbers.
            if (forms.size() != variable.sizes.size() * (index_count_ + 1)) {
                throw std::invalid_argument("an occurrence of " + variable.name + " needs one form per dimension");
            }
            const auto begin = forms_.size();
            forms_.insert(forms_.end(), forms.begin(), forms.end());
            // called_ holds each variable once, with first already shifted; the entry records the
            // variable's position there for the affine tables and for number_of.
            auto position = static_cast<std::size_t>(std::find(called.begin(), called.end(), value) - called.begin());
            if (position == called.size()) {
                called.push_back(value);
                called_.push_back(variable);
                called_.back().first += number_shift_;
            }
            return {kind, value, begin, position};
        }
        case TemplateLiteralKind::pbct_auxiliary:
        case TemplateLiteralKind::bxpr_auxiliary: break;
    }
    const bool pseudo_boolean = kind == TemplateLiteralKind::pbct_auxiliary;
    // Auxiliary slots are checked against their own block, pbct or bxpr, so that the message can
    // name the block and its size.
    if (value < 0) throw std::invalid_argument("auxiliary literal " + auxiliary_name(pseudo_boolean, value) + " has a negative number");
    const auto count = pseudo_boolean ? slots_.pbct : slots_.bxpr;
    if (value >= count) {
        throw std::invalid_argument("auxiliary literal " + auxiliary_name(pseudo_boolean, value) +
                                    " is outside its instance's block of " + std::to_string(count) + " " +
                                    std::string(pseudo_boolean ? pbct_auxiliary_prefix : bxpr_auxiliary_prefix) +
                                    " variables");
    }
    // Values are made relative to an instance's block, with the pbct slots first and the bxpr
    // slots after them: with 3 pbct slots, bxpr value 1 becomes 4.
    return {kind, pseudo_boolean ? value : slots_.pbct + value, 0, 0};
}

void TemplateInstantiator::check_values(std::span<const std::vector<std::int64_t>> values,
                                        ShapeBindings bindings) const {
    // Each index is bound either by a value sequence or by a parameter, sequences first, so the
    // two counts must add up to index_count_.
    if (values.size() + bindings.parameters.size() != index_count_) {
        throw std::invalid_argument("one value sequence per index name is expected");
    }
    if (cell_numbers_ == CellNumbers::per_call && bindings.cells.size() < cell_slots_) {
        throw std::invalid_argument("the call binds fewer cells than the template's slots");
    }
}

// Multiplies the sequence lengths and gives 0 when any sequence is empty; a product past 64 bits
// throws instead of wrapping.
std::int64_t TemplateInstantiator::instance_count(std::span<const std::vector<std::int64_t>> values) {
    std::int64_t count = 1;
    for (const auto& sequence : values) {
        if (__builtin_mul_overflow(count, static_cast<std::int64_t>(sequence.size()), &count)) {
            throw std::length_error("the index ranges have too many combinations");
        }
    }
    return count;
}

FlatClauses TemplateInstantiator::instantiate(std::span<const std::vector<std::int64_t>> values,
                                              std::int64_t first_auxiliary, bool whole_blocks,
                                              ShapeBindings bindings) const {
    check_values(values, bindings);
    const auto count = instance_count(values);
    // With no instance there are no clauses, but literals whose cells depend on no ranged index
    // are still checked, so a cell placed out of range by parameters alone is reported.
    if (count == 0) {
        check_cells_named_by_no_index(values.size(), bindings);
        return {};
    }
    // The fast path is taken only when every number of every instance is proven a valid literal in
    // advance.
    if (affine_fits(values, count, first_auxiliary, bindings)) {
        return instantiate_affine(values, count, first_auxiliary, bindings);
    }
    return instantiate_checked(values, count, first_auxiliary, whole_blocks, bindings);
}

bool TemplateInstantiator::affine_fits(std::span<const std::vector<std::int64_t>> values, std::int64_t count,
                                       std::int64_t first_auxiliary, ShapeBindings bindings) const {
    // A template of few indexes, the usual one, takes its bounds without allocating.
    constexpr std::size_t few_indexes = 8;
    std::array<Bounds, few_indexes> few_bounds{};
    std::vector<Bounds> many_bounds(index_count_ > few_indexes ? index_count_ : 0);
    const std::span<Bounds> index_bounds =
        index_count_ > few_indexes ? std::span<Bounds>(many_bounds) : std::span<Bounds>(few_bounds).first(index_count_);
    std::size_t bounded = 0;
    for (const auto& sequence : values) {
        // count is positive here, so each sequence is non-empty and minmax_element gives valid
        // iterators; parameters follow as single-point bounds, in the order current uses.
        const auto [low, high] = std::minmax_element(sequence.begin(), sequence.end());
        index_bounds[bounded++] = {*low, *high};
    }
    for (const auto parameter : bindings.parameters) index_bounds[bounded++] = {parameter, parameter};
    // Auxiliary numbers of the last instance must fit as literals.
    std::int64_t last_auxiliary = 0;
    // first_auxiliary + count * slots is one past the last instance's block: first 100, 5 slots
    // and 3 instances give 115 after blocks 100-104, 105-109 and 110-114.
    if (first_auxiliary < 1 || __builtin_mul_overflow(count, slots_.size(), &last_auxiliary) ||
        __builtin_add_overflow(last_auxiliary, first_auxiliary, &last_auxiliary) || last_auxiliary > largest_literal) {
        return false;
    }
    // Every distinct literal, used or not, must stay inside its variable in every instance.
    for (const auto& literal : distinct_) {
        if (literal.kind == TemplateLiteralKind::pbct_auxiliary || literal.kind == TemplateLiteralKind::bxpr_auxiliary) {
            continue;
        }
        if (literal.kind == TemplateLiteralKind::cell) {
            // A cell's number is the same in every instance, so one check covers all of them.
            const auto number = cell_number(literal, bindings);
            if (!is_literal(number) || number < 1) return false;
            continue;
        }
        const auto& variable = called_[literal.called];
        // The variable's whole span of numbers must be positive literals; once bounds_of keeps
        // each dimension's form within its size, every occurrence number falls inside that span.
        if (variable.first < 1 || variable.first + variable.cell_count() - 1 > largest_literal) return false;
        const auto width = index_count_ + 1;
        for (std::size_t d = 0; d < variable.sizes.size(); ++d) {
            const std::span<const std::int64_t> form(forms_.data() + literal.forms_begin + d * width, width);
            const auto bounds = bounds_of(form, index_bounds);
            if (!bounds || bounds->low < 0 || bounds->high >= variable.sizes[d]) return false;
        }
    }
    return true;
}

// Writes straight into presized buffers with no check on each number, relying on affine_fits. An
// occurrence's number is its base plus its row multiplied by the current values, the same sum that
// number_of builds from cells and strides.
FlatClauses TemplateInstantiator::instantiate_affine(std::span<const std::vector<std::int64_t>> values,
                                                     std::int64_t count, std::int64_t first_auxiliary,
                                                     ShapeBindings bindings) const {
    const auto instances = static_cast<std::size_t>(count);
    const auto clause_count = clause_ends_.size();
    const auto literal_count = uses_.size();
    // Sized once: the offsets' zero-filled first entry is the first clause's start.
    FlatClauses result{std::vector<Literal>(instances * literal_count),
                       std::vector<std::int64_t>(instances * clause_count + 1)};

    Literal* out = result.literals.data();
    std::int64_t* offset = result.offsets.data() + 1;
    Combinations combinations(values, bindings.parameters);
    for (std::size_t k = 0; k < instances; ++k) {
        const auto current = combinations.current();
        // Instance k's block starts at first_auxiliary + k * slots, so blocks of different
        // instances do not overlap.
        const auto auxiliary_base = first_auxiliary + static_cast<std::int64_t>(k) * slots_.size();
        Literal* clause_begin = out;
        std::size_t l = 0;
        for (std::size_t c = 0; c < clause_count; ++c) {
            for (; l < clause_ends_[c]; ++l) {
                const auto& use = uses_[l];
                const auto& literal = distinct_[use.distinct];
                std::int64_t number = 0;
                switch (literal.kind) {
                    case TemplateLiteralKind::cell: number = cell_number(literal, bindings); break;
                    case TemplateLiteralKind::occurrence: {
                        number = affine_bases_[use.distinct];
                        const std::int64_t* row = affine_rows_.data() + use.distinct * index_count_;
                        for (std::size_t n = 0; n < index_count_; ++n) number += row[n] * current[n];
                        break;
                    }
                    case TemplateLiteralKind::pbct_auxiliary:
                    case TemplateLiteralKind::bxpr_auxiliary: number = literal.value + auxiliary_base; break;
                }
                *out++ = static_cast<Literal>(use.negated ? -number : number);
            }
            // Each clause is sorted once its literals are written; the offset stored after it is
            // where the next clause begins.
            sort_by_variable(std::span<Literal>(clause_begin, out));
            clause_begin = out;
            *offset++ = out - result.literals.data();
        }
        // The combinations advance after each instance, so combination k pairs with auxiliary
        // block k.
        combinations.advance();
    }
    return result;
}

// Evaluates at instance 0 with each ranged index at 0 and the parameters in place. An occurrence
// with no nonzero coefficient on a ranged index gets the same cell at any index values, so this
// finds its out-of-range cells even when a range is empty.
void TemplateInstantiator::check_cells_named_by_no_index(std::size_t named, ShapeBindings bindings) const {
    std::vector<std::int64_t> current(index_count_, 0);
    std::copy(bindings.parameters.begin(), bindings.parameters.end(),
              current.begin() + static_cast<std::ptrdiff_t>(named));
    std::size_t widest = 0;
    for (const auto& variable : called_) widest = std::max(widest, variable.sizes.size());
    std::vector<std::int64_t> cell(widest);
    const auto width = index_count_ + 1;
    for (std::size_t d = 0; d < distinct_.size(); ++d) {
        const auto& literal = distinct_[d];
        if (literal.kind != TemplateLiteralKind::occurrence) continue;
        const auto& variable = called_[literal.called];
        bool named_by_no_index = true;
        for (std::size_t dimension = 0; dimension < variable.sizes.size() && named_by_no_index; ++dimension) {
            const auto* coefficients = forms_.data() + literal.forms_begin + dimension * width + 1;
            named_by_no_index = std::all_of(coefficients, coefficients + named, [](std::int64_t c) { return c == 0; });
        }
        // start is nullopt, which only auxiliary literals read, and those are skipped here;
        // number_of throws when the cell is outside or overflows.
        if (named_by_no_index) static_cast<void>(number_of(d, current, 0, std::nullopt, cell, 0, bindings));
    }
}

// Works out one distinct literal's number for the instance at current. It throws
// InstantiationFailure at the first problem, naming the instance and its first named index values,
// with the parameters left out.
std::int64_t TemplateInstantiator::number_of(std::size_t literal, std::span<const std::int64_t> current,
                                             std::size_t named, std::optional<std::int64_t> start,
                                             std::vector<std::int64_t>& cell, std::int64_t instance,
                                             ShapeBindings bindings) const {
    const auto& distinct = distinct_[literal];
    const auto failure = [&](InstantiationFailure::Reason reason) {
        const auto values = current.first(named);
        return InstantiationFailure(reason, instance, {values.begin(), values.end()});
    };
    std::int64_t number = distinct.value;
    switch (distinct.kind) {
        case TemplateLiteralKind::cell: number = cell_number(distinct, bindings); break;
        case TemplateLiteralKind::occurrence: {
            const auto& variable = called_[distinct.called];
            const auto width = index_count_ + 1;
            bool inside = true;
            for (std::size_t d = 0; d < variable.sizes.size(); ++d) {
                const auto value =
                    value_of(std::span<const std::int64_t>(forms_.data() + distinct.forms_begin + d * width, width),
                             current);
                // A form whose value passes 64 bits even when computed exactly is reported as
                // index_overflow, with the literal and the variable's position.
                if (!value) {
                    auto overflow = failure(InstantiationFailure::Reason::index_overflow);
                    overflow.literal = literal;
                    overflow.variable = static_cast<std::size_t>(distinct.value);
                    throw overflow;
                }
                cell[d] = *value;
                // Every dimension is evaluated before an outside cell is reported, so the failure
                // carries the whole cell: sizes {3, 4} with cell {1, 5} fails on the second
                // coordinate, and both coordinates are kept.
                inside = inside && *value >= 0 && *value < variable.sizes[d];
            }
            if (!inside) {
                auto outside = failure(InstantiationFailure::Reason::cell_out_of_range);
                outside.literal = literal;
                outside.variable = static_cast<std::size_t>(distinct.value);
                outside.cell.assign(cell.begin(), cell.begin() + static_cast<std::ptrdiff_t>(variable.sizes.size()));
                throw outside;
            }
            // Inside every dimension, the number is the variable's shifted first number plus each
            // coordinate times its stride.
            number = variable.first;
            for (std::size_t d = 0; d < variable.sizes.size(); ++d) number += cell[d] * variable.strides[d];
            break;
        }
        case TemplateLiteralKind::pbct_auxiliary:
        case TemplateLiteralKind::bxpr_auxiliary:
            // start is nullopt when the block start itself overflowed; either way the instance has
            // run out of numbers.
            if (!start || __builtin_add_overflow(*start, distinct.value, &number)) {
                throw failure(InstantiationFailure::Reason::numbers_exhausted);
            }
            break;
    }
    // Zero, or a magnitude past largest_literal, cannot be a literal, and the failure carries the
    // number itself.
    if (!is_literal(number)) {
        auto exhausted = failure(InstantiationFailure::Reason::numbers_exhausted);
        exhausted.number = number;
        throw exhausted;
    }
    return number;
}

// Builds clauses instance by instance in growing buffers, numbering every distinct literal before
// it emits any clause of that instance.
FlatClauses TemplateInstantiator::instantiate_checked(std::span<const std::vector<std::int64_t>> values,
                                                      std::int64_t count, std::int64_t first_auxiliary,
                                                      bool whole_blocks, ShapeBindings bindings) const {
    const auto instances = static_cast<std::size_t>(count);
    FlatClauses result{{}, {}};
    result.offsets.reserve(instances * clause_ends_.size() + 1);
    result.offsets.push_back(0);
    result.literals.reserve(instances * uses_.size());
    std::size_t widest = 0;
    for (const auto& variable : called_) widest = std::max(widest, variable.sizes.size());
    std::vector<std::int64_t> cell(widest);
    std::vector<std::int64_t> numbers(distinct_.size());
    Combinations combinations(values, bindings.parameters);
    for (std::int64_t k = 0; k < count; ++k) {
        const auto current = combinations.current();
        std::optional<std::int64_t> start;
        std::int64_t offset = 0;
        std::int64_t first = 0;
        // The block start is left empty when k * slots or its sum with first_auxiliary overflows,
        // so the failure waits for the first auxiliary literal that needs it.
        if (!__builtin_mul_overflow(k, slots_.size(), &offset) && !__builtin_add_overflow(first_auxiliary, offset, &first)) {
            start = first;
        }
        // Every distinct literal in its order, so that the first failure is
        // that of the first literal the clauses use.
        for (std::size_t d = 0; d < distinct_.size(); ++d) {
            numbers[d] = number_of(d, current, values.size(), start, cell, k, bindings);
        }
        // With whole_blocks the instance's entire block must be literals, even for slots no clause
        // uses: with 4 slots the start may be at most largest_literal - 3. This check runs after
        // the literal numbering, so a literal's own failure is reported first.
        if (whole_blocks && slots_.size() > 0 && (!start || *start > largest_literal - slots_.size() + 1)) {
            const auto named = current.first(values.size());
            throw InstantiationFailure(InstantiationFailure::Reason::numbers_exhausted, k, {named.begin(), named.end()});
        }
        std::size_t begin = 0;
        // begin carries the previous clause's end forward, because clause_ends_ are cumulative.
        for (const auto end : clause_ends_) {
            const auto clause_begin = result.literals.size();
            for (std::size_t l = begin; l < end; ++l) {
                const auto number = numbers[uses_[l].distinct];
                result.literals.push_back(static_cast<Literal>(uses_[l].negated ? -number : number));
            }
            sort_by_variable(std::span<Literal>(result.literals.data() + clause_begin, result.literals.size() - clause_begin));
            result.offsets.push_back(static_cast<std::int64_t>(result.literals.size()));
            begin = end;
        }
        combinations.advance();
    }
    return result;
}

}  // namespace kelvo
