/*
 * Carries out the cursor's bookkeeping over its index ranges. start must run first: it sizes
 * positions_ and values to the ranges and decides once, in exactly_, whether any range holds
 * values past 64 bits. visit_every_instance then moves positions_ and fills values. instance_text
 * and value_at_the_instance read the current positions, and they take exact values only from the
 * ranges that pass 64 bits.
 */
#include "engine/formula_encoder/instance_cursor.hpp"

#include <algorithm>

namespace kelvo {

using model_text::Value;

void InstanceCursor::start() {
    positions_.assign(ranges.size(), 0);
    // This is set once per start, so a single wide range sends every instance through the exact
    // evaluator.
    exactly_ = std::any_of(ranges.begin(), ranges.end(), [](const auto& r) { return r.passes_64_bits(); });
    values.assign(ranges.size(), 0);
}

std::vector<std::string> InstanceCursor::index_names() const {
    std::vector<std::string> names;
    names.reserve(ranges.size());
    for (const auto& range : ranges) names.push_back(range.name);
    return names;
}

bool InstanceCursor::has_an_empty_range() const {
    return std::any_of(ranges.begin(), ranges.end(), [](const auto& r) { return r.values.empty(); });
}

std::vector<std::size_t> InstanceCursor::lengths() const {
    std::vector<std::size_t> range_lengths(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) range_lengths[i] = ranges[i].values.size();
    return range_lengths;
}

std::vector<std::vector<std::int64_t>> InstanceCursor::values_of_every_range() const {
    std::vector<std::vector<std::int64_t>> every;
    every.reserve(ranges.size());
    for (const auto& range : ranges) every.push_back(range.values);
    return every;
}

std::string InstanceCursor::instance_text() const {
    std::string text;
    if (!in_instance) return text;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        text += i > 0 ? ", " : " for ";
        text += ranges[i].name;
        text += '=';
        // A range past 64 bits prints its exact value at its position; any other range prints the
        // plain value held in values.
        text += exactly_ && ranges[i].passes_64_bits() ? ranges[i].exact_values[positions_[i]].to_string()
                                                        : std::to_string(values[i]);
    }
    return text;
}

Value InstanceCursor::value_at_the_instance(model_text::Evaluator& evaluator,
                                            model_text::InstanceContext* instance) const {
    if (!exactly_) return evaluator.evaluate(values, instance);
    std::vector<Value> exact;
    exact.reserve(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        if (!ranges[i].passes_64_bits()) {
            exact.push_back(Value{ranges[i].values[positions_[i]]});
        } else if (const auto small = ranges[i].exact_values[positions_[i]].to_int64()) {
            exact.push_back(Value{*small});
        } else {
            exact.push_back(Value{model_text::WideInteger{ranges[i].exact_values[positions_[i]]}});
        }
    }
    return evaluator.evaluate_exactly(exact, instance);
}

}  // namespace kelvo
