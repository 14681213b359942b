// ExactInteger with its operators; ExactIntegerTooLarge reaches Python as
// OverflowError, a refused decimal text as ValueError.

#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "engine/support/exact_integer.hpp"
#include "engine_test_bindings.hpp"

namespace kelvo::test_bindings {

namespace py = pybind11;

void bind_exact_integer(py::module_& module) {
    py::class_<ExactInteger>(module, "ExactInteger", "An integer of any size up to ExactInteger.largest_bits bits.")
        .def(py::init<std::int64_t>(), py::arg("value"))
        .def_static("from_decimal", &ExactInteger::from_decimal, py::arg("digits"),
                    "The value of decimal digits without sign.")
        .def("to_int64", &ExactInteger::to_int64, "The value when it fits in 64 bits, else None.")
        .def("__str__", &ExactInteger::to_string)
        .def_property_readonly("is_negative", &ExactInteger::is_negative)
        .def("power", &ExactInteger::power, py::arg("exponent"))
        .def(py::self + py::self)
        .def(py::self - py::self)
        .def(py::self * py::self)
        .def(-py::self)
        .def(~py::self)
        .def(py::self & py::self)
        .def(py::self | py::self)
        .def(py::self ^ py::self)
        .def(py::self == py::self)
        .def_readonly_static("largest_bits", &ExactInteger::largest_bits);
}

}  // namespace kelvo::test_bindings
