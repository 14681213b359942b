"""Model files of both linear interfaces read back by highspy: every column keeps
its integrality and the model its optimum, columns without entries among them."""

from __future__ import annotations

import os

import highspy
import numpy as np
import pytest

import halvex.kelvo_engine.linsolver as linsolver
from linear_interfaces import BOTH, BOTH_IDS

INTEGER = int(highspy.HighsVarType.kInteger)


def read_back(path) -> highspy.Highs:
    solver = highspy.Highs()
    solver.setOptionValue("output_flag", False)
    assert solver.readModel(str(path)) != highspy.HighsStatus.kError
    return solver


def random_model_with_unused_columns(interface, seed: int):
    """Columns of both kinds in random order; some in no row and without cost."""
    generator = np.random.default_rng(seed)
    model = interface.model(mip_rel_gap=0)
    cells, integral = [], []
    for k in range(int(generator.integers(3, 9))):
        kind = str(generator.choice(["INTEGER", "BINARY", "REAL"]))
        low = int(generator.integers(-3, 1)) if kind != "REAL" else float(generator.integers(-4, 1)) / 4
        high = low + (int(generator.integers(0, 4)) if kind != "REAL" else 0.5)
        cells.append(interface.variable(model, f"c{k}", kind, low, high, i=1)[0])
        integral.append(kind != "REAL")
    used = generator.random(len(cells)) < 0.5
    weights = generator.integers(1, 4, size=len(cells))
    terms = [int(weight) * cell for weight, cell, in_use in zip(weights, cells, used) if in_use]
    if terms:
        # A fractional bound: integer columns land on other values than real ones.
        interface.add_row(model, interface.total(terms), upper=float(generator.integers(0, 6)) + 0.5)
        model.add_target(interface.total(terms), False)
    return model, integral


@pytest.mark.parametrize("interface", BOTH, ids=BOTH_IDS)
def test_the_mps_file_declares_every_columns_integrality(interface, tmp_path):
    for seed in range(30):
        model, integral = random_model_with_unused_columns(interface, seed)
        interface.solve(model)
        path = tmp_path / f"model{seed}.mps"
        model.write_model(path)
        solver = read_back(path)
        read = [int(kind) == INTEGER for kind in solver.getLp().integrality_]
        assert read == integral, f"seed {seed}"
        solver.run()
        assert solver.getModelStatus() == highspy.HighsModelStatus.kOptimal, f"seed {seed}"
        assert solver.getInfo().objective_function_value == pytest.approx(model.objective_value, abs=1e-9)


@pytest.mark.parametrize("interface", BOTH, ids=BOTH_IDS)
@pytest.mark.parametrize("suffix", [".mps", ".lp"])
def test_an_unused_real_column_between_integer_ones_stays_real(interface, suffix, tmp_path):
    """u and w integer, b real in [0.25, 0.75] in no row: as integer it would leave no value."""
    model = interface.model()
    u = interface.variable(model, "u", "INTEGER", 0, 3, i=1)
    interface.variable(model, "b", "REAL", 0.25, 0.75, i=1)
    w = interface.variable(model, "w", "INTEGER", 0, 3, i=1)
    interface.add_row(model, interface.total([u[0], w[0]]), 1, 5)
    model.add_target(interface.total([u[0], w[0]]), True)
    model.write_model(tmp_path / f"model{suffix}")
    solver = read_back(tmp_path / f"model{suffix}")
    lp = solver.getLp()  # the LP reader numbers columns as they first appear
    assert dict(zip(lp.col_names_, map(int, lp.integrality_))) == {"u(0)": INTEGER, "b(0)": 0, "w(0)": INTEGER}
    solver.run()
    assert solver.getModelStatus() == highspy.HighsModelStatus.kOptimal
    assert solver.getInfo().objective_function_value == 1


def model_with_columns_only_in_its_square(interface, kinds, squared_only):
    """Columns v0, v1, ... of the given kinds in [-3, 3]; the others in a row Σ ≥ 1 and the target,
    each squared-only column q in it only as (q - a)², a the first other column (q² alone without one).
    Solved where all are real: the objective is 1 with others, 0 without."""
    model = interface.model()
    cells = [interface.variable(model, f"v{k}", kind, -3, 3, i=1)[0] for k, kind in enumerate(kinds)]
    others = [cell for k, cell in enumerate(cells) if k not in squared_only]
    terms = list(others)
    if others:
        interface.add_row(model, interface.total(others), lower=1)
    for q in (cells[k] for k in squared_only):
        terms.append(q * q)
        if others:
            anchor = others[0]
            terms += [(-2 * q) * anchor, anchor * anchor]
    model.add_target(interface.total(terms), True)
    return model


SQUARED_ONLY = [
    (["REAL", "REAL"], {1}),
    (["REAL", "REAL", "REAL"], {0, 2}),
    (["REAL"], {0}),
    (["INTEGER", "REAL", "INTEGER"], {1}),
    (["REAL", "INTEGER", "REAL"], {1}),
    (["INTEGER", "INTEGER", "REAL"], {0}),
]


@pytest.mark.parametrize("interface", BOTH, ids=BOTH_IDS)
@pytest.mark.parametrize("suffix", [".mps", ".lp"])
@pytest.mark.parametrize("kinds, squared_only", SQUARED_ONLY,
                         ids=["-".join(kinds) + f" squared {sorted(only)}" for kinds, only in SQUARED_ONLY])
def test_a_column_only_the_square_names_is_declared_with_its_kind(interface, suffix, kinds, squared_only,
                                                                   tmp_path):
    model = model_with_columns_only_in_its_square(interface, kinds, squared_only)
    model.write_model(tmp_path / f"model{suffix}")
    solver = read_back(tmp_path / f"model{suffix}")
    lp = solver.getLp()
    names = [f"v{k}(0)" for k in range(len(kinds))]
    integral = [int(kind) == INTEGER for kind in lp.integrality_] or [False] * lp.num_col_
    assert dict(zip(lp.col_names_, integral)) == {name: kind != "REAL" for name, kind in zip(names, kinds)}
    if suffix == ".mps":
        assert list(lp.col_names_) == names
    if "INTEGER" not in kinds:  # a quadratic objective over integer columns is not solved
        interface.solve(model)
        solver.run()
        assert solver.getModelStatus() == highspy.HighsModelStatus.kOptimal
        assert solver.getInfo().objective_function_value == pytest.approx(model.objective_value, abs=1e-7)
        assert model.objective_value == pytest.approx(1.0 if len(squared_only) < len(kinds) else 0.0, abs=1e-7)


class RefusingRewrites:
    """Stands in for the native rewriting of model files: every rewrite is refused."""

    def __getattr__(self, name):
        def refused(*arguments):
            raise ValueError("refused")
        return refused


@pytest.mark.parametrize("interface", BOTH, ids=BOTH_IDS)
@pytest.mark.parametrize("earlier", [None, b"an earlier file\n"], ids=["nothing there", "an earlier file"])
def test_a_refused_mps_rewrite_leaves_the_path_as_it_was(interface, earlier, tmp_path, monkeypatch):
    path = tmp_path / "model.mps"
    if earlier is not None:
        path.write_bytes(earlier)
    model = model_with_columns_only_in_its_square(interface, ["INTEGER", "REAL"], set())
    monkeypatch.setattr(linsolver, "_linsolver_files", RefusingRewrites())
    with pytest.raises(ValueError, match="^refused$"):
        model.write_model(path)
    assert os.listdir(tmp_path) == ([] if earlier is None else ["model.mps"])
    assert earlier is None or path.read_bytes() == earlier
