// bounds_of, the range of an affine form over the indexes' bounds.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <utility>
#include <vector>

#include "engine/instantiation/affine_bounds.hpp"
#include "engine_test_bindings.hpp"

namespace kelvo::test_bindings {

namespace py = pybind11;

namespace {

using LowAndHigh = std::pair<std::int64_t, std::int64_t>;

std::optional<LowAndHigh> bounds_of_form(const std::vector<std::int64_t>& form,
                                         const std::vector<LowAndHigh>& index_bounds) {
    if (form.size() != index_bounds.size() + 1) {
        throw py::value_error("a form holds its constant and one coefficient per index");
    }
    std::vector<Bounds> bounds;
    bounds.reserve(index_bounds.size());
    for (const auto& [low, high] : index_bounds) bounds.push_back({low, high});
    const auto found = bounds_of(form, bounds);
    if (!found) return std::nullopt;
    return LowAndHigh{found->low, found->high};
}

}  // namespace

void bind_affine_bounds(py::module_& module) {
    module.def("bounds_of", &bounds_of_form, py::arg("form"), py::arg("index_bounds"),
               "(low, high) of form[0] + sum of form[n + 1] * index n over the indexes' (low, high), or None past "
               "64 bits.");
}

}  // namespace kelvo::test_bindings
