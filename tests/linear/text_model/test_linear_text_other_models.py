"""An expression of one text linear model given to another: its text names the
variables by name only, so it is refused whatever its form, and the model stays
as it was; a text written by hand names no model and is read by its names."""

from __future__ import annotations

import copy
import pickle

import pytest

from vx_encoder.linear_parser import LinearModel, Sum, SumIt, VariableType
from vx_encoder.linear_parser.linear_expression import LinearExpression
from watched_solvers import as_written


@pytest.fixture
def models():
    """This model: max x0 + x1 with x0 + x1 ≤ 1.5 over x in [0, 1]²: 1.5. The other
    model has a variable x of its own, and a variable z this model lacks."""
    model = LinearModel(output_flag=False)
    x = model.get_variables("x", VariableType.REAL, 0, 1, i=2)
    i = model.get_indexes(["i"])
    model.add_constraint(Sum(x[i], i=range(2)) <= 1.5)
    model.add_target(x[0] + x[1], False)
    other = LinearModel(output_flag=False)
    return model, x, i, other.get_variables("x", VariableType.REAL, 0, 1, i=2), other.get_variables(
        "z", VariableType.REAL, 0, 1, i=2)


FORMS = {
    "a cell": lambda x, i, foreign: foreign[1],
    "a scaled cell": lambda x, i, foreign: 2.5 * foreign[1],
    "a SumIt of cells": lambda x, i, foreign: SumIt([x[0], 3 * foreign[1]]),
    "a sum written with +": lambda x, i, foreign: x[0] + foreign[1] - 1,
    "a Sum over an index": lambda x, i, foreign: Sum(foreign[i], i=range(2)),
    "a cell at an index": lambda x, i, foreign: x[0] + foreign[i + 0],
    "a quadratic product": lambda x, i, foreign: x[0] * foreign[1],
    "a deep copy": lambda x, i, foreign: copy.deepcopy(x[0] + foreign[1]),
    "a pickled copy": lambda x, i, foreign: pickle.loads(pickle.dumps(SumIt([x[1], foreign[0]]))),
}


@pytest.mark.parametrize("form", FORMS.values(), ids=FORMS.keys())
@pytest.mark.parametrize("foreign_name", ["x", "z"], ids=["named like this model's", "named otherwise"])
@pytest.mark.parametrize("role", ["constraint", "target"])
def test_another_models_variables_are_refused_and_change_nothing(models, form, foreign_name, role, log, tmp_path):
    model, x, i, other_x, other_z = models
    expression = form(x, i, other_x if foreign_name == "x" else other_z)
    message = f"The {role} holds variables of another model ({foreign_name}); this model's variables are: x"
    before = as_written(model, tmp_path)
    with pytest.raises(ValueError) as refusal:
        if role == "constraint":
            model.add_constraint(expression <= 1, i=range(1))
        else:
            model.add_target(expression, True)
    assert str(refusal.value) == message and ("error", message) in log
    after = as_written(model, tmp_path)
    assert after.num_row_ == before.num_row_ and list(after.col_cost_) == list(before.col_cost_)
    model.solve()
    assert model.objective_value == pytest.approx(1.5)


def test_this_models_own_expressions_are_taken_in_every_form(models):
    model, x, i, _, _ = models
    model.add_constraint(SumIt([x[0], 2 * x[1]]) >= 1.25)
    model.add_constraint(x[i] + 0 <= 1, i=range(2))
    model.add_target(x[0] - 2 * x[1] + Sum(x[i], i=range(2)), False)  # 2·x0 - x1
    model.solve()
    assert model.objective_value == pytest.approx(1.875)
    assert model.get_result("x").tolist() == pytest.approx([1, 0.125])


def test_a_text_written_by_hand_names_no_model_and_is_read_by_its_names(models):
    model, x, i, other_x, _ = models
    written = LinearExpression(str(SumIt([2 * other_x[0], other_x[1]])))
    model.add_target(written, False)  # 2·x0 + x1 of this model
    model.solve()
    assert model.objective_value == pytest.approx(2.5)
