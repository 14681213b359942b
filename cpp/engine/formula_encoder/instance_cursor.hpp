#pragma once
// Where the reading of a constraint stands among its instances: the
// combinations of its index values in instance order, each instance's values,
// plain or exact, and the place a message names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/model_text/evaluation/evaluator.hpp"
#include "engine/model_text/evaluation/foralls_text.hpp"
#include "engine/support/instance_order.hpp"

namespace kelvo {

class InstanceCursor {
public:
    std::vector<model_text::IndexRange> ranges;
    std::vector<std::int64_t> values;  // of the instance being read; 0 where a value passes 64 bits
    bool in_instance = false;          // while an instance is read, messages name it

    // At the first combination; the ranges are read.
    void start();
    [[nodiscard]] std::vector<std::string> index_names() const;
    [[nodiscard]] bool has_an_empty_range() const;
    // Indexes to leave symbolic, some instance, and every value within 64
    // bits; past them every instance is read on its own, exactly.
    [[nodiscard]] bool may_be_read_once() const { return !ranges.empty() && !has_an_empty_range() && !exactly_; }
    [[nodiscard]] std::vector<std::vector<std::int64_t>> values_of_every_range() const;
    // " for i=1, j=2" while an instance is read, else nothing.
    [[nodiscard]] std::string instance_text() const;
    // The text's value at the current instance, read exactly when a value passes 64 bits.
    model_text::Value value_at_the_instance(model_text::Evaluator& evaluator,
                                            model_text::InstanceContext* instance) const;

    // Calls `read` at every combination of index values, first index
    // outermost, the cursor standing at it; once when there are no ranges.
    template <typename Read>
    void visit_every_instance(const Read& read) {
        const auto range_lengths = lengths();
        for (bool more = true; more;) {
            for (std::size_t i = 0; i < ranges.size(); ++i) values[i] = ranges[i].values[positions_[i]];
            in_instance = true;
            read();
            in_instance = false;
            more = next_combination(positions_, range_lengths);
        }
    }

private:
    std::vector<std::size_t> positions_;
    bool exactly_ = false;

    [[nodiscard]] std::vector<std::size_t> lengths() const;
};

}  // namespace kelvo
