"""The complete encodings of a weighted comparison, each forced on its own
through the encoder, checked against the comparison itself.

The oracles: every assignment of the inputs must extend to a model of the
clauses exactly when it satisfies the comparison; on partial assignments, what
unit propagation must find is computed from the coefficients (the terms a bound
decides) and held against a SAT solver (what no completion supports); the
clause count an encoding computes before writing is the count it writes.
"""

from __future__ import annotations

import itertools
import random

import pytest
from pysat.solvers import Solver

import halvex.kelvo_engine._engine_tests as engine_tests

from weighted_comparisons import check_every_assignment, encoded, holds, total

COMPLETE_ENCODINGS = ["decision_diagram"]
# Encodings whose clauses hold exactly the comparison's models while unit
# propagation on them finds less (a test file of their own says what).
EXACT_ENCODINGS = [*COMPLETE_ENCODINGS, "binary_merge"]


# --- every assignment, n up to 10 --------------------------------------------------------------

def random_weights(rng, n):
    return [(v, rng.randint(-40, 40)) for v in range(1, n + 1)]


def all_equal(rng, n):
    return [(v, 3) for v in range(1, n + 1)]


def powers_of_two(rng, n):
    return [(v, 2 ** (v - 1)) for v in range(1, n + 1)]


def one_dominating(rng, n):
    return [(1, 5 * n)] + [(v, rng.randint(1, 4)) for v in range(2, n + 1)]


def negative(rng, n):
    return [(v, -rng.randint(1, 30)) for v in range(1, n + 1)]


def zeros(rng, n):
    return [(v, rng.choice([0, 0, rng.randint(-9, 9)])) for v in range(1, n + 1)]


def repeated_variables(rng, n):
    """Each variable up to three times, as itself or its negation."""
    return [(rng.choice([1, -1]) * rng.randint(1, n), rng.randint(-12, 12)) for _ in range(2 * n)]


def wide(rng, n):
    return [(v, rng.randint(1, 2 ** 56) * rng.choice([1, -1])) for v in range(1, n + 1)]


FAMILIES = [random_weights, all_equal, powers_of_two, one_dominating, negative, zeros, repeated_variables, wide]


def telling_bounds(terms, variable_count):
    """Bounds on both sides of every edge of the reachable sums: past both
    ends, at the ends, a sum in the middle and, where there is one, a value
    between reachable sums."""
    sums = sorted({total(terms, assignment) for assignment in itertools.product((False, True), repeat=variable_count)})
    low, high, middle = sums[0], sums[-1], sums[len(sums) // 2]
    gaps = [s + 1 for s, t in zip(sums, sums[1:]) if t > s + 1]
    return sorted({low - 1, low, low + 1, middle, high - 1, high, high + 1, *gaps[len(gaps) // 2:][:1]})


def bound_pairs(bounds):
    """(at_least, at_most) with at_least < at_most: neighbours and wide ranges."""
    pairs = {(a, b) for a, b in zip(bounds, bounds[1:])}
    pairs |= {(bounds[0], bounds[-1]), (bounds[1], bounds[-2]), (bounds[len(bounds) // 2], bounds[-2])}
    return sorted((a, b) for a, b in pairs if a < b)


def comparisons_up_to_ten_terms(family, kind):
    """(n, terms, at_most, at_least) for n = 1..10, the bounds at every edge."""
    for n in range(1, 11):
        rng = random.Random(f"{family.__name__} {kind} {n}")
        terms = family(rng, n)
        bounds = telling_bounds(terms, n)
        if kind == "between":
            cases = [(b, a) for a, b in bound_pairs(bounds)]
        else:
            cases = [(b if kind != "at least" else None, b if kind != "at most" else None) for b in bounds]
        for at_most, at_least in cases:
            yield n, terms, at_most, at_least


@pytest.mark.parametrize("encoding", [*EXACT_ENCODINGS, None], ids=[*EXACT_ENCODINGS, "the encoder's choice"])
@pytest.mark.parametrize("family", FAMILIES, ids=lambda family: family.__name__)
@pytest.mark.parametrize("kind", ["at most", "at least", "between", "equal"])
def test_every_assignment_for_every_n_up_to_ten(encoding, family, kind):
    """An assignment extends to a model exactly when it satisfies the
    comparison, for every bound that sits at an edge of the reachable sums."""
    for n, terms, at_most, at_least in comparisons_up_to_ten_terms(family, kind):
        check_every_assignment(terms, at_most, at_least, n, encoding)


@pytest.mark.parametrize("family", [family for family in FAMILIES if family is not powers_of_two],  # no gaps
                         ids=lambda family: family.__name__)
@pytest.mark.parametrize("kind", ["between", "equal"])
def test_the_encoder_writes_the_empty_clause_for_every_comparison_of_up_to_ten_terms_that_never_holds(family, kind):
    """Whichever encoding the encoder chooses (the units normalising found may
    come first); the bounds at or between gaps of the reachable sums make
    such comparisons."""
    contradictions = 0
    for n, terms, at_most, at_least in comparisons_up_to_ten_terms(family, kind):
        if not any(holds(terms, at_most, at_least, assignment)
                   for assignment in itertools.product((False, True), repeat=n)):
            contradictions += 1
            clauses, _ = encoded(terms, at_most, at_least, n, None)
            assert [] in clauses and all(len(clause) <= 1 for clause in clauses), (terms, at_most, at_least)
    assert contradictions > 0


@pytest.mark.parametrize("encoding", EXACT_ENCODINGS)
@pytest.mark.parametrize("terms, at_most, at_least", [
    ([(1, 6), (2, 6), (3, -4)], 4, 4),                   # 3x1 + 3x2 + 2(-x3) == 4 after normalising
    ([(1, 3), (2, 3), (3, 3), (4, 5)], 7, 7),            # sums 0, 3, 5, 6, 8, 9, 11, 14
    ([(1, 7), (2, 7), (3, 7), (4, 3)], 13, 11),          # between two reachable sums
    ([(v, 2 ** 50 + v) for v in range(1, 5)], 3 * 2 ** 50 + 5, 2 * 2 ** 50 + 8),  # past any two, short of three
])
def test_a_comparison_no_subset_reaches_is_the_empty_clause(encoding, terms, at_most, at_least):
    """No sum of the coefficients lies within the bounds, though each bound
    alone could hold: the encoding is the empty clause alone, and so is the
    encoder's own choice."""
    for forced in (encoding, None):
        assert encoded(terms, at_most, at_least, 4, forced) == ([[]], 5)


# --- unit propagation --------------------------------------------------------------------------

def decided_by_the_bounds(weights, at_most, at_least, fixed):
    """What unit propagation must find on a partial assignment of distinct
    variables 1..n: None for a conflict, else the inputs it sets, repeating
    until nothing changes: a value whose least possible sum is past the upper
    bound, or whose largest is short of the lower one, is excluded."""
    values = {abs(literal): literal > 0 for literal in fixed}
    found = set()
    while True:
        low = sum(min(0, w) for v, w in enumerate(weights, 1) if v not in values)
        high = sum(max(0, w) for v, w in enumerate(weights, 1) if v not in values)
        base = sum(w for v, w in enumerate(weights, 1) if values.get(v, False))
        if (at_most is not None and base + low > at_most) or (at_least is not None and base + high < at_least):
            return None
        new = set()
        for v, w in enumerate(weights, 1):
            if v in values:
                continue
            for value in (False, True):
                gain = w if value else 0
                least = base + low - min(0, w) + gain
                largest = base + high - max(0, w) + gain
                if (at_most is not None and least > at_most) or (at_least is not None and largest < at_least):
                    new.add(-v if value else v)
        if not new:
            return found
        found |= new
        values.update({abs(literal): literal > 0 for literal in new})


def partial_assignments(rng, n, count):
    for _ in range(count):
        chosen = rng.sample(range(1, n + 1), rng.randint(1, n))
        yield [v if rng.random() < 0.5 else -v for v in chosen]


def propagated_inputs(solver, fixed, n):
    status, implied = solver.propagate(assumptions=fixed)
    return status, {literal for literal in implied if abs(literal) <= n} - set(fixed)


def open_comparison(rng, n, largest, share):
    """Weights of both signs and a bound `share` of the way through the sums,
    with nothing decided before any input is set."""
    weights = [rng.choice([1, -1]) * rng.randint(1, largest) for _ in range(n)]
    low = sum(min(0, w) for w in weights)
    high = sum(max(0, w) for w in weights)
    return weights, low + int(share * (high - low))


@pytest.mark.parametrize("encoding", COMPLETE_ENCODINGS)
@pytest.mark.parametrize("n, largest, share, side", [
    (25, 30, 0.5, "at most"), (40, 1000, 0.3, "at most"), (30, 10 ** 9, 0.7, "at least"),
    (120, 50, 0.4, "at least"), (300, 8, 0.5, "at most"),
])
def test_one_bound_propagates_every_term_it_decides(encoding, n, largest, share, side):
    """Generalised arc consistency: on any partial assignment unit propagation
    finds a conflict exactly when no completion holds, and otherwise sets
    exactly the inputs the bound decides (for one comparison no other input is
    decided)."""
    rng = random.Random(n)
    weights, bound = open_comparison(rng, n, largest, share)
    at_most, at_least = (bound, None) if side == "at most" else (None, bound)
    clauses, _ = encoded(list(enumerate(weights, 1)), at_most, at_least, n, encoding)
    with Solver(name="minisat22", bootstrap_with=clauses) as solver:
        assert propagated_inputs(solver, [], n) == (True, set())
        for fixed in partial_assignments(rng, n, 300):
            expected = decided_by_the_bounds(weights, at_most, at_least, fixed)
            status, implied = propagated_inputs(solver, fixed, n)
            assert status == (expected is not None), fixed
            if status:
                assert implied == expected, fixed


@pytest.mark.parametrize("encoding", COMPLETE_ENCODINGS)
@pytest.mark.parametrize("n, largest, share, width", [
    (20, 12, 0.5, 0), (24, 100, 0.3, 0), (30, 1000, 0.6, 40), (40, 25, 0.5, 3), (60, 40, 0.5, 5),
    (26, 10 ** 6, 0.4, 10 ** 4),
])
def test_both_bounds_propagate_what_each_bound_decides(encoding, n, largest, share, width):
    """Between two bounds or at one value: unit propagation finds a conflict
    exactly when no completion holds, sets every input either bound decides
    (repeated until nothing changes), and sets nothing a completion refutes."""
    rng = random.Random(n * 1000 + width)
    weights, at_least = open_comparison(rng, n, largest, share)
    at_most = at_least + width
    clauses, _ = encoded(list(enumerate(weights, 1)), at_most, at_least, n, encoding)
    with Solver(name="minisat22", bootstrap_with=clauses) as solver:
        for fixed in partial_assignments(rng, n, 150):
            status, implied = propagated_inputs(solver, fixed, n)
            assert status == solver.solve(assumptions=fixed), fixed
            if not status:
                continue
            assert decided_by_the_bounds(weights, at_most, at_least, fixed) <= implied, fixed
            assert not any(solver.solve(assumptions=fixed + [-literal]) for literal in implied), fixed


# --- sizes -------------------------------------------------------------------------------------

def normal_comparison(rng, n):
    """Distinct variables, weights 1..upper, a lower bound or none: the form the encodings take."""
    upper = rng.randint(1, 6 * n)
    terms = [(rng.choice([1, -1]) * v, rng.randint(1, min(upper, rng.choice([3, 20, 10 ** 6])))) for v in range(1, n + 1)]
    lower = rng.choice([None, rng.randint(1, upper), upper])
    return terms, upper, lower


@pytest.mark.parametrize("seed", range(40))
def test_decision_diagram_writes_the_clauses_it_counted(seed):
    """The count computed before writing is the count written, a budget of
    exactly that count is enough and one less is refused; every auxiliary from
    the first free number on is used. The encoder, limited to what it wrote,
    writes the same and refuses one clause less."""
    rng = random.Random(seed)
    n = rng.randint(1, 40)
    terms, upper, lower = normal_comparison(rng, n)
    clauses, count = engine_tests.decision_diagram(terms, upper, lower, n + 1)
    assert count == len(clauses)
    assert engine_tests.decision_diagram(terms, upper, lower, n + 1, clause_budget=count) == (clauses, count)
    assert engine_tests.decision_diagram(terms, upper, lower, n + 1, clause_budget=count - 1) is None
    auxiliaries = {abs(v) for clause in clauses for v in clause if abs(v) > n}
    assert auxiliaries == set(range(n + 1, n + 1 + len(auxiliaries)))
    needed = len(encoded(terms, upper, lower, n, "decision_diagram")[0])
    assert encoded(terms, upper, lower, n, "decision_diagram", max_clauses=needed)[0] == \
        encoded(terms, upper, lower, n, "decision_diagram")[0]
    if needed > 0:
        with pytest.raises(ValueError, match=f"max_clauses_per_constraint = {needed - 1}"):
            encoded(terms, upper, lower, n, "decision_diagram", max_clauses=needed - 1)


def test_one_bound_writes_at_most_two_clauses_a_node():
    """Under one bound every node writes two clauses at most, one auxiliary
    each but the root; with terms of one weight the diagram is the counter's
    grid, at most k + 1 nodes a level."""
    n, k = 60, 12
    clauses, count = engine_tests.decision_diagram([(v, 7) for v in range(1, n + 1)], 7 * k, None, n + 1)
    auxiliaries = {abs(v) for clause in clauses for v in clause if abs(v) > n}
    assert count <= 2 * (len(auxiliaries) + 1)
    assert len(auxiliaries) + 1 <= n * (k + 1)
