"""Native parts that models reach only as a whole, tested where they live
through the engine's private test module: the exact integer against Python's
int, the shape scan against the cells and parameters its texts name, and the
bounds of an affine form against brute force over the index values."""

import itertools
import operator
import random
import sys

import numpy as np
import pytest

from halvex.kelvo_engine import _engine_tests as parts

INT64_MIN, INT64_MAX = -2**63, 2**63 - 1


def fits_64_bits(value: int) -> bool:
    return INT64_MIN <= value <= INT64_MAX


# ------------------------------------------------------------ the exact integer


def exact(value: int) -> parts.ExactInteger:
    """The exact integer of a Python int, through its decimal digits."""
    magnitude = parts.ExactInteger.from_decimal(str(abs(value)))
    return -magnitude if value < 0 else magnitude


def assert_holds(result: parts.ExactInteger, value: int) -> None:
    assert str(result) == str(value)
    assert result.to_int64() == (value if fits_64_bits(value) else None)
    assert result.is_negative == (value < 0)
    assert result == exact(value)


EDGES = [0, 1, -1, 2**31, -2**31, 2**32 - 1, 2**32, -2**32, INT64_MAX, INT64_MIN, INT64_MAX - 1, INT64_MIN + 1,
         2**63, INT64_MIN - 1, 2**64 - 1, 2**64, -2**64, 2**64 + 1, 3 * 2**62, 10**30 + 7, -10**30]
RANDOM = random.Random(41)
RANDOM_VALUES = [RANDOM.choice((1, -1)) * RANDOM.getrandbits(RANDOM.randrange(1, 200)) for _ in range(60)]
PAIRS = list(itertools.product(EDGES, EDGES)) + [tuple(RANDOM.sample(RANDOM_VALUES, 2)) for _ in range(200)]


@pytest.mark.parametrize("operation", [operator.add, operator.sub, operator.mul, operator.and_, operator.or_,
                                       operator.xor], ids=lambda operation: operation.__name__)
def test_an_operation_on_two_exact_integers_gives_pythons_integer(operation):
    for left, right in PAIRS:
        assert_holds(operation(exact(left), exact(right)), operation(left, right))


@pytest.mark.parametrize("operation", [operator.neg, operator.invert], ids=lambda operation: operation.__name__)
def test_an_operation_on_one_exact_integer_gives_pythons_integer(operation):
    for value in EDGES + RANDOM_VALUES:
        assert_holds(operation(exact(value)), operation(value))


def test_a_64_bit_integer_comes_back_as_it_went_in():
    for value in [v for v in EDGES + RANDOM_VALUES if fits_64_bits(v)]:
        assert parts.ExactInteger(value).to_int64() == value
        assert_holds(parts.ExactInteger(value), value)


@pytest.mark.parametrize("base", [-3, -2, 0, 2, 3, 2**32 + 1, INT64_MIN])
def test_a_power_is_pythons_power(base):
    for exponent in [0, 1, 2, 3, 31, 32, 63, 64, 65, 127]:
        assert_holds(exact(base).power(exponent), base**exponent)


@pytest.mark.parametrize("base, exponent, value", [(0, 10**18, 0), (1, 10**18, 1), (-1, 10**18, 1),
                                                   (-1, 10**18 + 1, -1), (0, 0, 1)])
def test_zero_and_one_stay_small_under_any_exponent(base, exponent, value):
    assert_holds(exact(base).power(exponent), value)


@pytest.mark.parametrize("digits, value", [("0", 0), ("000", 0), ("0007", 7), (str(2**64), 2**64)])
def test_decimal_digits_read_as_python_reads_them(digits, value):
    assert_holds(parts.ExactInteger.from_decimal(digits), value)


@pytest.mark.parametrize("digits", ["", "-1", "+1", "1a", " 1", "1.0", "1_000"])
def test_a_text_that_is_no_decimal_digits_is_refused(digits):
    with pytest.raises(ValueError):
        parts.ExactInteger.from_decimal(digits)


def two_to_the(exponent: int) -> parts.ExactInteger:
    return parts.ExactInteger(2).power(exponent)


ONE = parts.ExactInteger(1)


@pytest.fixture
def long_decimal_texts():
    """Python prints and reads integers of any length: those of the largest bits run to 19,729 digits."""
    limit = sys.get_int_max_str_digits()
    sys.set_int_max_str_digits(0)
    yield
    sys.set_int_max_str_digits(limit)


@pytest.mark.parametrize("compute, value", [
    (lambda: two_to_the(32768) * two_to_the(32767), 2**65535),
    (lambda: two_to_the(65535) - ONE + two_to_the(65535), 2**65536 - 1),
    (lambda: ONE - two_to_the(65535) - two_to_the(65535), 1 - 2**65536),
    (lambda: parts.ExactInteger(-2).power(65535), -2**65535),
], ids=["product", "sum", "difference", "power"])
def test_a_result_of_the_largest_bits_is_computed(long_decimal_texts, compute, value):
    assert parts.ExactInteger.largest_bits == 65536 == (2**65536 - 1).bit_length()
    assert_holds(compute(), value)


@pytest.mark.parametrize("compute", [
    lambda: two_to_the(32768) * two_to_the(32768),
    lambda: two_to_the(65535) + two_to_the(65535),
    lambda: -two_to_the(65535) - two_to_the(65535),
    lambda: parts.ExactInteger(2).power(65536),
    lambda: parts.ExactInteger(3).power(2**40),
], ids=["product", "sum", "difference", "power", "huge exponent"])
def test_a_result_past_the_largest_bits_is_refused(compute):
    with pytest.raises(OverflowError, match="more than 65536 bits"):
        compute()


# ---------------------------------------------------------------- the shape scan

VARIABLES = {"x": (1, [3, 4]), "y": (13, [5])}


def cell_number(name: str, cell: tuple[int, ...]) -> int:
    first, sizes = VARIABLES[name]
    return first + int(np.ravel_multi_index(cell, sizes))


@pytest.fixture
def scanner():
    scanner = parts.ShapeScanner()
    for name, (first, sizes) in VARIABLES.items():
        scanner.add_variable(name, first, sizes)
    return scanner


def at_most(*calls: str, bound: object = 1) -> str:
    """The text of a sum of cells at most the bound, as the model hands it over."""
    terms = ", ".join(f"{call}.to_pb()" for call in calls)
    return f"FormulaPB(Sum(*[{terms}]), pb.Comparator_type.LEQ, {bound})"


def call_of(name: str, cell: tuple[int, ...]) -> str:
    return f"{name}({', '.join(map(str, cell))})"


def distinct_cells(variables: list[str], generator: random.Random) -> list[tuple[str, tuple[int, ...]]]:
    every = {name: list(itertools.product(*map(range, VARIABLES[name][1]))) for name in VARIABLES}
    chosen = {name: generator.sample(every[name], variables.count(name)) for name in VARIABLES}
    return [(name, chosen[name].pop()) for name in variables]


def test_texts_of_one_pattern_of_cells_share_a_key_and_name_their_cells_in_order(scanner):
    generator = random.Random(7)
    for _ in range(60):
        slot_count = generator.randrange(1, 5)
        pattern = [generator.randrange(slot_count) for _ in range(generator.randrange(1, 7))]
        variables = [generator.choice(sorted(VARIABLES)) for _ in range(slot_count)]
        one, other = distinct_cells(variables, generator), distinct_cells(variables, generator)
        shapes = [scanner.scan(at_most(*(call_of(*slots[slot]) for slot in pattern)), []) for slots in (one, other)]
        assert shapes[0].key == shapes[1].key
        order = list(dict.fromkeys(pattern))
        for shape, slots in zip(shapes, (one, other)):
            assert shape.cells == [cell_number(*slots[slot]) for slot in order]
            assert shape.parameters == [] and shape.parameterized == ""
        if len(order) > 1:
            merged = [order[0] if slot == order[1] else slot for slot in pattern]
            assert scanner.scan(at_most(*(call_of(*one[slot]) for slot in merged)), []).key != shapes[0].key


@pytest.mark.parametrize("calls, parameters, parameterized", [
    ([["x(1, c)"], ["x(2, c)"]], [[1], [2]], ["x(_vx_parameter_0, c)"]),
    ([["x(c, 3)", "x(c, 3)"], ["x(c, 0)", "x(c, 0)"]], [[3], [0]],
     ["x(c, _vx_parameter_0)", "x(c, _vx_parameter_0)"]),
    ([["x(2, c)", "y(2 * c)", "x(0, c)"], ["x(1, c)", "y(2 * c)", "x(2, c)"]], [[2, 0], [1, 2]],
     ["x(_vx_parameter_0, c)", "y(2 * c)", "x(_vx_parameter_1, c)"]),
    ([["x(0, 1)", "x(2, c + 1)"], ["x(2, 3)", "x(0, c + 1)"]], [[2], [0]], ["x(0, 1)", "x(_vx_parameter_0, c + 1)"]),
], ids=["one", "one twice", "two", "beside a cell"])
def test_the_constants_of_a_call_of_an_index_are_its_parameters(scanner, calls, parameters, parameterized):
    shapes = [scanner.scan(at_most(*text_calls), ["c"]) for text_calls in calls]
    assert shapes[0].key == shapes[1].key
    assert [shape.parameters for shape in shapes] == parameters
    assert shapes[0].parameterized == at_most(*parameterized)


@pytest.mark.parametrize("one, other", [
    ((at_most("x(0, 0)"), []), (at_most("x(0, 0)", bound=2), [])),
    ((at_most("x(0, 0)"), []), (at_most("y(0)"), [])),
    ((at_most("x(0, 0)", "x(0, 0)"), []), (at_most("x(0, 0)", "x(0, 1)"), [])),
    ((at_most("x(0, c)"), ["c"]), (at_most("x(c, 0)"), ["c"])),
    ((at_most("x(1, c)", "x(1, c)"), ["c"]), (at_most("x(1, c)", "x(2, c)"), ["c"])),
    ((at_most("x(0, 0)"), ["c"]), (at_most("x(0, 0)"), ["d"])),
    ((at_most("x(0, 0)"), ["c"]), (at_most("x(0, 0)"), ["c", "d"])),
], ids=["bound", "variable", "repeated cell", "parameter's dimension", "repeated parameter", "index name",
        "index count"])
def test_texts_of_different_shapes_have_different_keys(scanner, one, other):
    assert scanner.scan(*one).key != scanner.scan(*other).key


@pytest.mark.parametrize("text, index_names", [
    (at_most("x(0, 0)"), ["x"]),
    (at_most("x(0, 0)"), ["_vx_parameter_0"]),
    (at_most("x"), []),
    (at_most("x[0, 1]"), []),
    (at_most("bx.x(0, 0)"), []),
    (at_most("Sum(x)"), []),
    (at_most("x(0)"), []),
    (at_most("x(0, 0, 0)"), []),
    (at_most("x(3, 0)"), []),
    (at_most("x(-1, 0)"), []),
    (at_most("x(0, 1 + 1)"), []),
    (at_most("x(0, 99999999999999999999)"), []),
    (at_most("x(0, y(c))"), ["c"]),
    (at_most("x(c]"), ["c"]),
    ("FormulaPB(Sum(*[x(0, k).to_pb() for k in range(4)]), pb.Comparator_type.LEQ, 1)", []),
    (at_most("x(0, 0)", bound="1 $"), []),
    (at_most("x(0, 0)", bound="01"), []),
    (at_most("x(0, 0)", bound="'open"), []),
], ids=["index named like a variable", "index named like a parameter", "no call", "subscript", "attribute",
        "passed whole", "too few indexes", "too many indexes", "outside its dimension", "negative", "expression",
        "past 64 bits", "variable inside", "unbalanced bracket", "comprehension's variable", "unexpected character",
        "leading zero", "open string"])
def test_a_text_read_every_time_has_no_shape(scanner, text, index_names):
    assert scanner.scan(text, index_names) is None
    assert scanner.scan(at_most("x(0, 0)"), []).cells == [1]


@pytest.mark.parametrize("first, sizes", [(INT64_MAX - 5, [2, 3]), (1, [2**32, 2**31]), (1, [2, -1])],
                         ids=["numbers", "cells", "negative size"])
def test_a_variable_laid_out_past_64_bits_is_refused(first, sizes):
    with pytest.raises(ValueError, match="64 bits"):
        parts.ShapeScanner().add_variable("x", first, sizes)


# ---------------------------------------------------------- the instantiator's bounds


def brute_force_bounds(form: list[int], index_bounds: list[tuple[int, int]]) -> tuple[int, int]:
    values = [form[0] + sum(c * v for c, v in zip(form[1:], combination))
              for combination in itertools.product(*(range(low, high + 1) for low, high in index_bounds))]
    return min(values), max(values)


def test_the_bounds_of_a_small_form_are_its_extremes_over_every_combination():
    generator = random.Random(3)
    for _ in range(400):
        indexes = generator.randrange(0, 4)
        form = [generator.randrange(-20, 21)] + [generator.randrange(-6, 7) for _ in range(indexes)]
        index_bounds = []
        for _ in range(indexes):
            low = generator.randrange(-5, 6)
            index_bounds.append((low, low + generator.randrange(0, 5)))
        assert parts.bounds_of(form, index_bounds) == brute_force_bounds(form, index_bounds)


@pytest.mark.parametrize("form, index_bounds, bounds", [
    ([INT64_MAX - 3, 1], [(0, 3)], (INT64_MAX - 3, INT64_MAX)),
    ([INT64_MAX - 3, 1], [(0, 4)], None),
    ([0, -1], [(INT64_MIN + 1, 0)], (0, INT64_MAX)),
    ([0, -1], [(INT64_MIN, 0)], None),
    ([0, 2**62], [(-2, 1)], (INT64_MIN, 2**62)),
    ([0, 2**62], [(0, 2)], None),
    ([INT64_MIN, 0], [(INT64_MIN, INT64_MAX)], (INT64_MIN, INT64_MIN)),
    ([0, 1, -1], [(0, INT64_MAX), (0, INT64_MAX)], (-INT64_MAX, INT64_MAX)),
    ([INT64_MIN, -1, -1], [(0, 1), (0, 0)], None),
], ids=["highest", "past the highest", "lowest negated", "past it negated", "lowest product", "past the product",
        "unused index", "two indexes", "past the lowest"])
def test_the_bounds_at_the_edges_of_64_bits(form, index_bounds, bounds):
    assert parts.bounds_of(form, index_bounds) == bounds


def test_bounds_near_the_edges_are_exact_or_none_only_past_64_bits():
    edges = [INT64_MIN, INT64_MIN + 1, -2**62, -3, -1, 0, 1, 2, 2**31, 2**62, INT64_MAX - 1, INT64_MAX]
    generator = random.Random(5)
    for _ in range(1000):
        indexes = generator.randrange(1, 4)
        form = [generator.choice(edges) for _ in range(indexes + 1)]
        index_bounds = [tuple(sorted(generator.choices(edges, k=2))) for _ in range(indexes)]
        # Affine: the extremes lie at the corners.
        corners = [form[0] + sum(c * v for c, v in zip(form[1:], corner)) for corner in itertools.product(*index_bounds)]
        low_terms = [min(c * low, c * high) for c, (low, high) in zip(form[1:], index_bounds) if c != 0]
        high_terms = [max(c * low, c * high) for c, (low, high) in zip(form[1:], index_bounds) if c != 0]
        partial_sums = [form[0] + sum(terms[:n]) for terms in (low_terms, high_terms) for n in range(len(terms) + 1)]
        passes = not all(map(fits_64_bits, low_terms + high_terms + partial_sums))
        assert parts.bounds_of(form, index_bounds) == (None if passes else (min(corners), max(corners)))
