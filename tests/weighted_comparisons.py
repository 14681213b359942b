"""A weighted comparison encoded with one encoding forced through the encoder,
and the oracle each encoding is held to: every assignment of the inputs extends
to a model of the clauses exactly when it satisfies the comparison."""

import itertools

from pysat.solvers import Solver

import halvex.kelvo_engine._engine_tests as engine_tests


def encoded(terms, at_most, at_least, variable_count, encoding, **options):
    """(clauses, next free variable) with the encoding forced (None: the encoder's
    choice); inputs are 1..variable_count."""
    return engine_tests.encode_pb(terms, at_most, at_least, variable_count + 1, encoding=encoding,
                                  cardinality_encodings=False, **options)


def total(terms, assignment) -> int:
    """The sum of (literal, coefficient) terms under an assignment of variables 1..n."""
    return sum(c for literal, c in terms if assignment[abs(literal) - 1] == (literal > 0))


def holds(terms, at_most, at_least, assignment) -> bool:
    value = total(terms, assignment)
    return (at_most is None or value <= at_most) and (at_least is None or value >= at_least)


def check_every_assignment(terms, at_most, at_least, variable_count, encoding, **options):
    """Every literal of the clauses is an input or an auxiliary the encoder gave out, and every
    assignment of the inputs extends to a model exactly when the comparison holds."""
    clauses, next_variable = encoded(terms, at_most, at_least, variable_count, encoding, **options)
    case = (terms, at_most, at_least)
    assert all(0 < abs(v) < next_variable for clause in clauses for v in clause), case
    with Solver(name="minisat22", bootstrap_with=clauses) as solver:
        for assignment in itertools.product((False, True), repeat=variable_count):
            inputs = [v if value else -v for v, value in enumerate(assignment, 1)]
            assert solver.solve(assumptions=inputs) == holds(terms, at_most, at_least, assignment), (case, assignment)
