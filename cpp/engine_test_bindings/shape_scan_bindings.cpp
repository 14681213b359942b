// ShapeScanner under the default encoder settings, and the shape it gives.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/instantiation/variable_cells.hpp"
#include "engine/model_text/shapes/text_shape.hpp"
#include "engine_test_bindings.hpp"

namespace kelvo::test_bindings {

namespace py = pybind11;

namespace {

void add_variable(ShapeScanner& scanner, std::string name, std::int64_t first, std::vector<std::int64_t> sizes) {
    auto variable = variable_cells_of(std::move(name), first, std::move(sizes));
    if (!variable) throw py::value_error("a size is negative or the variable's numbers pass 64 bits");
    scanner.add_variable(std::move(*variable));
}

std::optional<TextShape> shape_of(ShapeScanner& scanner, std::string_view text,
                                  const std::vector<std::string>& index_names) {
    TextShape shape;
    if (!scanner.scan(text, index_names, PBConfig{}, shape)) return std::nullopt;
    return shape;
}

}  // namespace

void bind_shape_scan(py::module_& module) {
    py::class_<TextShape>(module, "TextShape", "A text's shape: its key, its cells and its parameters.")
        .def_readonly("key", &TextShape::key)
        .def_readonly("cells", &TextShape::cells)
        .def_readonly("parameters", &TextShape::parameters)
        .def_readonly("parameterized", &TextShape::parameterized);
    py::class_<ShapeScanner>(module, "ShapeScanner", "Scans texts for their shapes under its variables.")
        .def(py::init<>())
        .def("add_variable", &add_variable, py::arg("name"), py::arg("first"), py::arg("sizes"),
             "Adds a variable whose cells are numbered row-major from first.")
        .def("scan", &shape_of, py::arg("text"), py::arg("index_names"),
             "The text's shape, or None when the text is read every time.");
}

}  // namespace kelvo::test_bindings
