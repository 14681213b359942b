#include "kernels/clause_assembly/clause_template.hpp"

#include <limits>

namespace vx {

namespace {

// The instantiator's failure as the package reads it: a cell out of range
// for the host to word, arithmetic past 64 bits for the host to redo.
std::optional<InstantiatedClauses> for_the_host(const kelvo::InstantiationFailure& failure,
                                                std::span<const kelvo::VariableCells> variables) {
    using Reason = kelvo::InstantiationFailure::Reason;
    switch (failure.reason) {
        case Reason::cell_out_of_range: throw CellOutOfRange(variables[failure.variable].name, failure.cell);
        case Reason::index_overflow: return std::nullopt;
        case Reason::numbers_exhausted: break;
    }
    if (!failure.number) throw std::overflow_error("auxiliary variable number out of range");
    if (*failure.number == 0) {
        throw std::invalid_argument("variable number 0 cannot be a literal: clause literals are numbered from 1");
    }
    throw std::invalid_argument("literal " + std::to_string(*failure.number) + " is out of the 32-bit range");
}

}  // namespace

std::uint64_t literals_written(const kelvo::ReadConstraint& reading,
                               std::span<const std::vector<std::int64_t>> values) {
    const auto* instantiator = reading.instantiator();
    if (instantiator == nullptr) return 0;
    auto written = static_cast<std::uint64_t>(instantiator->literal_count());
    for (const auto& sequence : values) {
        if (__builtin_mul_overflow(written, static_cast<std::uint64_t>(sequence.size()), &written)) {
            return std::numeric_limits<std::uint64_t>::max();
        }
    }
    return written;
}

std::optional<InstantiatedClauses> numbered_instances(const kelvo::ReadConstraint& reading,
                                                      std::span<const std::vector<std::int64_t>> values,
                                                      std::int64_t first_auxiliary) {
    if (reading.never_holds()) throw std::invalid_argument("a constraint that never holds has no instances");
    const auto* instantiator = reading.instantiator();
    if (instantiator == nullptr) return std::nullopt;
    const auto& weights = reading.weights();
    if (!weights.empty() && weights.size() != instantiator->clause_count()) {
        throw std::invalid_argument("one weight per template clause is expected");
    }
    const auto bindings = reading.bindings();
    instantiator->check_values(values, bindings);
    kelvo::FlatClauses clauses{{}, {}};
    try {
        clauses = instantiator->instantiate(values, first_auxiliary, false, bindings);
    } catch (const kelvo::InstantiationFailure& failure) {
        return for_the_host(failure, reading.variables());
    }
    InstantiatedClauses result{std::move(clauses), {}, {}};
    const auto instances = kelvo::TemplateInstantiator::instance_count(values);
    if (!weights.empty()) {
        result.weights.reserve(result.clause_count());
        for (std::int64_t k = 0; k < instances; ++k) result.weights.insert(result.weights.end(), weights.begin(), weights.end());
    }
    // Every instance first uses its auxiliaries in the same order.
    const auto order = instantiator->auxiliary_order();
    result.auxiliaries.reserve(static_cast<std::size_t>(instances) * order.size());
    for (std::int64_t k = 0; k < instances; ++k) {
        for (const auto slot : order) result.auxiliaries.push_back({k, slot});
    }
    return result;
}

}  // namespace vx
