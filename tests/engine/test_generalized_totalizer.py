"""The generalised totalizer on its own, whatever the encoder's choice would take.

Oracles: every assignment of up to ten inputs must extend to a model of the
clauses exactly when it satisfies the comparison (through the whole encoder,
normalisation included); unit propagation must find what the header promises;
the size planned before writing must be the size written.
"""

from __future__ import annotations

import itertools
import random

import pytest
from pysat.solvers import Solver

import halvex.kelvo_engine._engine_tests as engine_tests

import weighted_comparisons
from weighted_comparisons import holds, total


def encoded(terms, at_most, at_least, variable_count, **options):
    return weighted_comparisons.encoded(terms, at_most, at_least, variable_count, "generalized_totalizer",
                                        **options)[0]


def reachable_sums(terms, variable_count) -> list[int]:
    return sorted({total(terms, a) for a in itertools.product((False, True), repeat=variable_count)})


def bounds_around(sums) -> list[int]:
    """The ends of the reachable sums and one past them, the middle, and a sum
    no assignment reaches, where there is one."""
    low, high = sums[0], sums[-1]
    chosen = {low - 1, low, low + 1, sums[len(sums) // 2], high - 1, high, high + 1}
    gaps = sorted(set(range(low, high + 1)) - set(sums))
    if gaps:
        chosen.add(gaps[len(gaps) // 2])
    return sorted(chosen)


def every_bound_kind(sums):
    """(at_most, at_least) pairs: upper only, lower only, both with lower < upper, equalities."""
    bounds = bounds_around(sums)
    yield from ((b, None) for b in bounds)
    yield from ((None, b) for b in bounds)
    yield from ((high, low) for low, high in itertools.combinations(bounds, 2))
    yield from ((b, b) for b in bounds)


def coefficients(family: str, n: int, rng: random.Random) -> list[tuple[int, int]]:
    """(literal, coefficient) terms over variables 1..n of one family."""
    if family == "random":
        return [(v, rng.randint(1, 40)) for v in range(1, n + 1)]
    if family == "all equal":
        return [(v, 7) for v in range(1, n + 1)]
    if family == "powers of two":
        return [(v, 2 ** (v - 1)) for v in range(1, n + 1)]
    if family == "one dominating":
        return [(v, 1000 if v == n else rng.randint(1, 9)) for v in range(1, n + 1)]
    if family == "negative":
        return [(v if rng.random() < 0.7 else -v, rng.randint(-30, 30) or 1) for v in range(1, n + 1)]
    if family == "zero":
        return [(v, rng.choice([0, 0, rng.randint(1, 20)])) for v in range(1, n + 1)]
    assert family == "repeated variables"
    return [(rng.choice([1, -1]) * rng.randint(1, n), rng.randint(-15, 25)) for _ in range(n + 3)]


FAMILIES = ["random", "all equal", "powers of two", "one dominating", "negative", "zero", "repeated variables"]


@pytest.mark.parametrize("family", FAMILIES)
@pytest.mark.parametrize("n", range(1, 11))
def test_every_assignment_every_bound_kind(family, n):
    rng = random.Random(f"{family} {n}")
    terms = coefficients(family, n, rng)
    for at_most, at_least in every_bound_kind(reachable_sums(terms, n)):
        weighted_comparisons.check_every_assignment(terms, at_most, at_least, n, "generalized_totalizer")


@pytest.mark.parametrize("terms, at_most, at_least", [
    ([(1, 6), (2, 6), (3, -4)], 4, 4),           # 3x1 + 3x2 + 2(not x3) == 4 once normalised
    ([(1, 5), (2, 7), (3, 9)], 11, 10),          # sums 0 5 7 9 12 14 16 21
    ([(1, 3), (2, 3), (3, 3), (4, 5)], 7, 7),    # sums of threes and a five skip 7
    ([(1, 10), (2, 11), (3, 12), (4, 1)], 20, 14),
])
def test_constraint_that_never_holds_writes_only_the_empty_clause(terms, at_most, at_least):
    assert encoded(terms, at_most, at_least, len(terms)) == [[]]


def random_comparison(rng: random.Random, most_terms: int):
    """A comparison as the encoder hands it over: weights 1..upper below the
    total, lower above 0 or None; wide or narrow weights, some repeated, and
    fewer terms where they are wide (every subset has a sum of its own)."""
    largest = rng.choice([3, 30, 1000, 10 ** 9])
    n = rng.randint(2, most_terms if largest <= 30 else most_terms // 4)
    weights = [rng.choice([rng.randint(1, largest), largest // 2 + 1]) for _ in range(n)]
    total = sum(weights)
    upper = rng.randint(max(weights), max(max(weights), total - 1))
    lower = rng.choice([None, rng.randint(1, upper), upper])
    return [(v, w) for v, w in enumerate(weights, 1)], upper, lower


@pytest.mark.parametrize("seed", range(40))
def test_size_planned_is_size_written(seed):
    """On both sides of every comparison (the tree counts the true or the false
    terms), and at the budget's edge: one clause short stops planning."""
    rng = random.Random(seed)
    terms, upper, lower = random_comparison(rng, 60)
    first = len(terms) + 1
    clauses, auxiliaries, written, next_variable = engine_tests.generalized_totalizer(terms, upper, lower, first)
    assert (clauses, auxiliaries) == (len(written), next_variable - first)
    assert {abs(literal) for clause in written for literal in clause} <= set(range(1, next_variable))
    if written == [[]]:
        return  # found only once the whole tree is planned
    assert engine_tests.generalized_totalizer(terms, upper, lower, first, clause_budget=clauses)[2] == written
    past, _, nothing, _ = engine_tests.generalized_totalizer(terms, upper, lower, first, clause_budget=clauses - 1)
    assert nothing is None and past > clauses - 1


def test_planning_stops_at_the_budget():
    """A tree of millions of clauses is refused after planning a small part."""
    rng = random.Random(5)
    terms = [(v, rng.randint(1, 10 ** 6)) for v in range(1, 401)]
    upper = sum(w for _, w in terms) // 2
    clauses, auxiliaries, written, _ = engine_tests.generalized_totalizer(terms, upper, None, 401, clause_budget=1000)
    assert written is None and 1000 < clauses and auxiliaries < 10_000


def test_encoder_refuses_past_its_limit_and_takes_exactly_the_need():
    terms = [(v, v) for v in range(1, 21)]
    needed = len(encoded(terms, 60, 30, 20))
    assert len(encoded(terms, 60, 30, 20, max_clauses=needed)) == needed
    with pytest.raises(ValueError, match=f"max_clauses_per_constraint = {needed - 1}"):
        encoded(terms, 60, 30, 20, max_clauses=needed - 1)


def forced_by_the_bounds(weights, upper, lower, fixed):
    """What unit propagation must find: None for a conflict, else the free
    literals the sums of the true and of the false terms decide."""
    true = sum(weights[v - 1] for v in fixed if v > 0)
    false = sum(weights[-v - 1] for v in fixed if v < 0)
    reachable = sum(weights) - false
    if true > upper or reachable < lower:
        return None
    free = set(range(1, len(weights) + 1)) - {abs(v) for v in fixed}
    return ({-v for v in free if true + weights[v - 1] > upper}
            | {v for v in free if reachable - weights[v - 1] < lower})


@pytest.mark.parametrize("seed", range(30))
def test_propagation_at_the_bounds(seed):
    """Any inputs fixed either way: unit propagation refutes what the sums of
    the true and of the false terms refute, and sets every free term those
    sums decide. A literal counts as set when its negation propagates to a
    conflict, so that literals fixed without assumptions count too; a conflict
    the promise does not name must be a real one."""
    rng = random.Random(seed)
    terms, upper, lower = random_comparison(rng, 40)
    weights = [w for _, w in terms]
    n = len(terms)
    _, _, clauses, _ = engine_tests.generalized_totalizer(terms, upper, lower, n + 1)
    with Solver(name="minisat22", bootstrap_with=clauses) as solver:
        for _ in range(60):
            fixed = [v if rng.random() < 0.5 else -v for v in rng.sample(range(1, n + 1), rng.randint(0, n))]
            expected = forced_by_the_bounds(weights, upper, lower or 0, fixed)
            status, _ = solver.propagate(assumptions=fixed)
            if expected is None:
                assert not status, fixed
                continue
            if not status:
                assert not solver.solve(assumptions=fixed), fixed
                continue
            for literal in expected:
                assert not solver.propagate(assumptions=[*fixed, -literal])[0], (fixed, literal)


@pytest.mark.parametrize("seed", range(4))
def test_large_constraints_on_assignments_near_the_bounds(seed):
    """Hundreds of terms, some negative; the bounds are sums of random sparse
    assignments (a generalised totalizer grows with the bound), and those
    assignments' neighbours fall on both sides."""
    rng = random.Random(seed)
    n = [80, 150, 300, 300][seed]
    terms = [(v, rng.randint(1, 30) * (-1 if rng.random() < 0.1 else 1)) for v in range(1, n + 1)]
    bases = [[rng.random() < (0.1 if c > 0 else 0.9) for _, c in terms] for _ in range(2)]
    low, high = sorted(total(terms, base) for base in bases)
    at_most, at_least = [(high, None), (None, low), (high, low), (low, low)][seed]
    clauses = encoded(terms, at_most, at_least, n)
    outcomes = set()
    with Solver(name="cadical153", bootstrap_with=clauses) as solver:
        for trial in range(60):
            assignment = list(bases[trial % 2])
            for index in rng.sample(range(n), rng.randint(1, 3) if trial > 1 else 0):
                assignment[index] = not assignment[index]
            expected = holds(terms, at_most, at_least, assignment)
            outcomes.add(expected)
            literals = [v if value else -v for v, value in enumerate(assignment, 1)]
            assert solver.solve(assumptions=literals) == expected
    assert outcomes == {True, False}


@pytest.mark.parametrize("at_most, at_least", [(None, 5), (-5, None), (-5, -8)])
def test_bound_near_the_total_counts_the_false_terms(at_most, at_least):
    """At most 5 below the total, on 200 terms of weights 1..100, needs outputs
    up to 5 on the false terms, not up to the bound on the true ones."""
    rng = random.Random(3)
    weights = [rng.randint(1, 100) for _ in range(200)]
    total = sum(weights)
    terms = [(v, w) for v, w in enumerate(weights, 1)]
    shift = lambda bound: None if bound is None else total + bound  # noqa: E731
    clauses = encoded(terms, shift(at_most), shift(at_least), 200)
    assert len(clauses) < 5 * 200
