"""What a variable of either linear model takes: integer columns open on a side,
no more columns than the solver counts, and a variable type of its own interface."""

from __future__ import annotations

import math

import numpy as np
import pytest
from scipy.optimize import Bounds, LinearConstraint, milp

from linear_interfaces import ARRAYS, BOTH, BOTH_IDS, TEXT
from vx_encoder._exceptions import VariableError
from vx_encoder.core.linear_base import variable_checks
from watched_solvers import solvers, watch_solvers  # noqa: F401 (fixture)

both = pytest.mark.parametrize("interface", BOTH, ids=BOTH_IDS)
LIMIT = 2 ** 31 - 1


@both
@pytest.mark.parametrize("bounds", [{}, {"lower": 0}, {"upper": 9}], ids=["free", "below", "above"])
def test_integer_variables_open_on_a_side_solve_like_another_solver(interface, bounds):
    """min n0 + n1 (max for a variable bounded above) with 2·n0 + 3·n1 ≥ 7.5, n0 - n1 ≤ 1.5
    and n1 - n0 ≤ 4: integer columns whose bounds the caller left open."""
    model = interface.model()
    lower, upper = bounds.get("lower", -math.inf), bounds.get("upper", math.inf)
    keywords = {key: bound for key, bound in (("lower", lower), ("upper", upper)) if not math.isinf(bound)}
    n = interface.make_variable(model, "n", interface.module.VariableType.INTEGER,
                                **_bound_keywords(interface, keywords), i=2)
    interface.add_row(model, interface.total([2 * n[0], 3 * n[1]]), lower=7.5)
    interface.add_row(model, interface.total([n[0], -1 * n[1]]), upper=1.5)
    interface.add_row(model, interface.total([n[1], -1 * n[0]]), upper=4)
    minimise = "upper" not in bounds
    model.add_target(interface.total([n[0], n[1]]), minimise)
    interface.solve(model)

    sign = 1 if minimise else -1
    expected = milp(sign * np.ones(2), integrality=np.ones(2), bounds=Bounds(lower, upper), constraints=[
        LinearConstraint(np.array([[2, 3], [1, -1], [-1, 1]]), [7.5, -np.inf, -np.inf], [np.inf, 1.5, 4]),
    ])
    assert expected.success
    assert model.objective_value == pytest.approx(sign * expected.fun)
    result = model.get_result("n")
    assert result.dtype == np.int32 and sum(result) == pytest.approx(sign * expected.fun)


def _bound_keywords(interface, bounds: dict) -> dict:
    names = {"lower": "lo", "upper": "hi"} if interface is TEXT else {"lower": "lower_bound", "upper": "upper_bound"}
    return {names[key]: bound for key, bound in bounds.items()}


@both
@pytest.mark.parametrize("limit, taken, sizes, refused", [
    (LIMIT, 0, {"i": 10 ** 5, "j": 10 ** 5}, True),
    (7, 4, {"i": 4}, True),
    (7, 4, {"i": 3}, False),
    (7, 7, {"i": 0}, False),
], ids=["ten billion cells", "one column past", "up to the limit", "no cells at the limit"])
def test_a_variable_past_the_solvers_column_count_is_refused_before_anything_is_allocated(
        interface, limit, taken, sizes, refused, log, monkeypatch):
    """Past the real limit a model cannot take columns up to it: the smaller limits stand in."""
    monkeypatch.setattr(variable_checks, "LARGEST_CELL_NUMBER", limit)
    solvers = watch_solvers(monkeypatch)
    model = interface.model()
    if taken:
        interface.variable(model, "taken", "REAL", 0, 1, i=taken)
    cells = math.prod(sizes.values())
    if not refused:
        interface.variable(model, "x", "REAL", 0, 1, **sizes)
        with pytest.raises(VariableError):  # the name is the model's
            interface.variable(model, "x", "REAL", 0, 1)
        assert solvers[0].num_columns == taken + cells
        return
    message = (f"Linear variable x of {cells} cells would take the model to {taken + cells} columns, "
               f"past {limit}, the most a model holds")
    with pytest.raises(ValueError) as refusal:
        interface.variable(model, "x", "REAL", 0, 1, **sizes)
    assert str(refusal.value) == message and ("error", message) in log
    assert solvers[0].num_columns == taken
    interface.variable(model, "x", "REAL", 0, 1)  # the name is still free


@pytest.mark.parametrize("interface, given, shown", [
    (TEXT, 2, "2"),
    (TEXT, None, "None"),
    (TEXT, "INTEGER", "'INTEGER'"),
    (TEXT, ARRAYS.module.VariableType.INTEGER, "VariableType.INTEGER of vx_encoder.linear_parser2"),
    (ARRAYS, 2, "2"),
    (ARRAYS, TEXT.module.VariableType.REAL, "VariableType.REAL of vx_encoder.linear_parser"),
], ids=["text, an int", "text, None", "text, a name", "text, the arrays' member", "arrays, an int",
        "arrays, the text's member"])
def test_a_variable_type_of_another_kind_is_refused_naming_what_is_taken(interface, given, shown, log):
    own = interface.module.__name__
    message = (f"Invalid variable format: {shown} is not a VariableType of {own}; use one of "
               f"VariableType.REAL, VariableType.INTEGER, VariableType.BINARY from {own}")
    with pytest.raises(ValueError) as refusal:
        interface.make_variable(interface.model(), "x", given)
    assert str(refusal.value) == message and ("error", message) in log


@both
@pytest.mark.parametrize("kind", ["REAL", "INTEGER"])
@pytest.mark.parametrize("lower, upper", [(0, 10 ** 400), (-(10 ** 400), 0)], ids=["above", "below"])
def test_bounds_past_every_float_are_refused_before_anything_is_made(interface, kind, lower, upper, log, solvers):
    model = interface.model()
    message = f"The boundaries {lower} and {upper} of linear variable x are out of range"
    with pytest.raises(ValueError) as refusal:
        interface.variable(model, "x", kind, lower, upper, i=2)
    assert str(refusal.value) == message and ("error", message) in log
    x = interface.variable(model, "x", kind, 0, 1, i=2)  # the name is still free
    model.add_target(interface.total([x[0], x[1]]), False)
    interface.solve(model)
    assert model.get_result("x").tolist() == [1, 1] and solvers[0].num_columns == 2
