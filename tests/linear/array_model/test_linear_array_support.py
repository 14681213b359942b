"""Fixtures and helpers shared by the array-model tests; no tests of its own."""

import importlib

import pytest

import halvex.kelvo_engine as ke
from vx_encoder.linear_parser2 import LinearModel
from watched_solvers import solvers  # noqa: F401 (fixture)


@pytest.fixture
def model(solvers):
    return LinearModel()


@pytest.fixture
def solver(model, solvers):
    """The model's solver, recording the calls it receives from here on."""
    (solver,) = solvers
    solver.calls.clear()
    return solver


@pytest.fixture
def logged():
    """Messages logged at the error level while the test runs."""
    errors = []
    ke.set_log_sink(lambda message, level: errors.append(message) if level == ke.log_level_type.error else None)
    yield errors
    ke.set_log_sink(None)


@pytest.fixture
def logged_with_levels():
    """Every message logged while the test runs, as (level name, message)."""
    messages = []
    ke.set_log_sink(lambda message, level: messages.append((level.name, message)))
    yield messages
    ke.set_log_sink(None)


# Some behaviour differs when DEBUG_SOLVER_MODE was set as the package loaded; the
# debug mode itself is tested by loading the package afresh in each mode.
default_mode_only = pytest.mark.skipif(
    bool(importlib.import_module("vx_encoder.linear_parser2.variable").DEBUG),
    reason="behaviour without DEBUG_SOLVER_MODE",
)
