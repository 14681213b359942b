"""Foralls values that can be read only once give the text linear model the rows
the same values give as lists, on the native reader's road and the host's."""

import numpy as np
import pytest
from scipy.optimize import Bounds, LinearConstraint, milp

from vx_encoder.linear_parser import LinearModel, Sum, VariableType
from vx_encoder.linear_parser import native_text
from watched_solvers import as_written, rows_of

ONE_SHOT = {
    "generator": lambda values: (value for value in values),
    "iter": iter,
    "map": lambda values: map(int, values),
    "filter": lambda values: filter(lambda value: True, values),
}
AS_GIVEN = {"list": list, **ONE_SHOT}


@pytest.fixture(params=["engine reads the text", "host evaluates the text"])
def road(request, monkeypatch):
    if request.param == "host evaluates the text":
        monkeypatch.setattr(native_text, "read_rows", lambda *arguments: None)
    return request.param


def model_over(outer, inner):
    """max Σ x over x integer in [0, 10]^(3×2), each x[i, j] + y[j] ≤ 3 with y in [0, 1]
    held at 1 by a second constraint; the foralls of both, and the ranges of the
    target's Sum, come through outer and inner."""
    model = LinearModel(output_flag=False)
    x = model.get_variables("x", VariableType.INTEGER, 0, 10, i=3, j=2)
    y = model.get_variables("y", VariableType.REAL, 0, 1, j=2)
    i, j = model.get_indexes(["i", "j"])
    model.add_constraint(x[i, j] + y[j] <= 3, i=outer([0, 1, 2]), j=inner([0, 1]))
    model.add_constraint(y[j] >= 1, j=inner([0, 1]))
    model.add_target(Sum(x[i, j], i=outer([0, 1, 2]), j=inner([0, 1])), False)
    return model


def rows_sent(model, folder):
    written = as_written(model, folder)
    matrix = rows_of(written)
    return (list(written.row_lower_), list(written.row_upper_), matrix.indptr.tolist(), matrix.indices.tolist(),
            matrix.data.tolist())


def optimum_by_milp():
    """The same model for scipy, columns x row by row, then y."""
    cost = np.concatenate([-np.ones(6), np.zeros(2)])
    rows = np.zeros((8, 8))
    upper = np.zeros(8)
    for cell in range(6):
        j = cell % 2
        rows[cell, cell], rows[cell, 6 + j], upper[cell] = 1, 1, 3
    rows[6, 6] = rows[7, 7] = 1
    lower = np.concatenate([np.full(6, -np.inf), np.ones(2)])
    upper[6:] = np.inf
    found = milp(cost, constraints=LinearConstraint(rows, lower, upper),
                 integrality=np.concatenate([np.ones(6), np.zeros(2)]),
                 bounds=Bounds(np.zeros(8), np.concatenate([np.full(6, 10), np.ones(2)])))
    return -found.fun


CASES = [(outer, inner) for outer in AS_GIVEN for inner in AS_GIVEN if "list" in (outer, inner)]
CASES += [("iter", "text"), ("generator", "generator")]


@pytest.mark.parametrize("outer, inner", CASES, ids=[f"{outer}-{inner}" for outer, inner in CASES])
def test_one_shot_foralls_values_give_the_rows_and_optimum_of_lists(road, outer, inner, tmp_path):
    expected = model_over(list, list)
    inner_values = (lambda values: "range(2)") if inner == "text" else AS_GIVEN[inner]
    model = model_over(AS_GIVEN[outer], inner_values)
    assert rows_sent(model, tmp_path) == rows_sent(expected, tmp_path)
    model.solve()
    assert model.objective_value == pytest.approx(optimum_by_milp()) == pytest.approx(12)
    assert model.get_result("x").tolist() == [[2, 2]] * 3
