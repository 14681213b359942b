"""The binary merge encoding of weighted comparisons, forced on its own.

Oracles: every assignment of up to ten variables against the comparison itself
(through the whole encoder, normalisation included), unit propagation against
what the encoding promises (a conflict once the fixed terms break a bound; an
open term decided once its weight's highest power of two would break one),
and the clause count computed beforehand against the clauses written.
"""

from __future__ import annotations

import itertools
import random

import pytest
from pysat.solvers import Solver

import halvex.kelvo_engine._engine_tests as engine_tests

import weighted_comparisons
from weighted_comparisons import holds, total

MERGE_FORMS = ["mostly_direct", "cheapest", "direct", "odd_even"]


def encoded(terms, at_most, at_least, variable_count, **options):
    return weighted_comparisons.encoded(terms, at_most, at_least, variable_count, "binary_merge", **options)[0]


def aligned_bounds(terms, variable_count) -> list[int]:
    """Bounds on, just below and just past the multiples of the power of two
    the heaviest weight reaches, where the offset that lifts a bound to such a
    multiple is none, one or the largest, up to past the largest sum."""
    sums = [total(terms, a) for a in itertools.product((False, True), repeat=variable_count)]
    heaviest = max(abs(c) for _, c in terms)
    power = 1 << (heaviest.bit_length() - 1)
    multiples = range(min(sums) // power * power, max(sums) + 2 * power, power)
    return sorted({m + shift for m in multiples for shift in (-1, 0, 1)})


@pytest.mark.parametrize("n", range(1, 11))
def test_every_assignment_with_bounds_at_the_multiples_of_the_top_digit(n):
    """Through the whole encoder, normalisation included; every kind of bound
    (at most, at least, between, equal) at every aligned place."""
    rng = random.Random(n)
    for largest in (5, 60, 2 ** 20):
        terms = [(v, rng.choice([-1, 1]) * rng.randint(1, largest)) for v in range(1, n + 1)]
        bounds = aligned_bounds(terms, n)
        pairs = [(high, low) for low, high in itertools.combinations(bounds, 2)]
        cases = [(b, None) for b in bounds] + [(None, b) for b in bounds] + [(b, b) for b in bounds]
        for at_most, at_least in cases + rng.sample(pairs, min(len(pairs), 12)):
            weighted_comparisons.check_every_assignment(terms, at_most, at_least, n, "binary_merge")


@pytest.mark.parametrize("merges", MERGE_FORMS)
@pytest.mark.parametrize("seed", range(40))
def test_every_merge_form_decides_every_assignment(seed, merges):
    """The encoding straight from normalised terms, every merge held to one
    form: sets small enough to enumerate rarely take the odd-even form by
    size, and it reads its inputs past the outputs it keeps."""
    rng = random.Random(seed)
    n = rng.randint(2, 12)
    weights = [rng.randint(1, rng.choice([3, 12, 40, 300])) for _ in range(n)]
    total = sum(weights)
    upper = rng.randint(max(weights), max(max(weights), total - 1))
    lower = rng.choice([None, rng.randint(1, upper), upper])
    terms = [(v if rng.random() < 0.7 else -v, w) for v, w in enumerate(weights, 1)]
    clauses, count = engine_tests.binary_merge(terms, upper, lower, n + 1, merges)
    assert count == len(clauses)
    with Solver(name="minisat22", bootstrap_with=clauses) as solver:
        for assignment in itertools.product((False, True), repeat=n):
            literals = [v if true else -v for v, true in enumerate(assignment, 1)]
            assert solver.solve(assumptions=literals) == holds(terms, upper, lower, assignment)


def highest_power(weight: int) -> int:
    return 1 << (weight.bit_length() - 1)


def normalised(n, largest, rng, both):
    """Terms over distinct variables, either polarity, weights 1..largest, with
    bounds that no term alone decides."""
    weights = [rng.randint(1, largest) for _ in range(n)]
    total = sum(weights)
    upper = rng.randint(max(weights), total - 1)
    lower = rng.randint(1, min(upper, total - max(weights))) if both else None
    return [(v if rng.random() < 0.5 else -v, w) for v, w in enumerate(weights, 1)], upper, lower


def assert_propagates(clauses, terms, upper, lower, fixings):
    """Unit propagation refuses fixed terms that break a bound, and decides
    every open term whose weight's highest power of two would break one."""
    total = sum(w for _, w in terms)
    with Solver(name="minisat22", bootstrap_with=clauses) as solver:
        for fixed in fixings:
            true = sum(w for literal, w in terms if literal in fixed)
            false = sum(w for literal, w in terms if -literal in fixed)
            status, implied = solver.propagate(assumptions=sorted(fixed))
            if true > upper or (lower is not None and total - false < lower):
                assert not status, fixed
                continue
            if not status:  # a conflict the fixed terms force some other way
                assert not solver.solve(assumptions=sorted(fixed)), fixed
                continue
            implied = set(implied)
            for literal, weight in terms:
                if literal in fixed or -literal in fixed:
                    continue
                if true + highest_power(weight) > upper:
                    assert -literal in implied, (fixed, literal, weight)
                if lower is not None and false + highest_power(weight) > total - lower:
                    assert literal in implied, (fixed, literal, weight)


def random_fixings(terms, rng, trials):
    literals = [literal for literal, _ in terms]
    return [{literal if rng.random() < 0.5 else -literal
             for literal in rng.sample(literals, rng.randint(0, len(literals)))} for _ in range(trials)]


def fixings_near_the_bounds(terms, upper, lower, rng, orders=6):
    """Terms fixed true in random order until the next would cross the upper
    bound, false likewise against the lower one, alone and with a few fixed
    the other way."""
    total = sum(w for _, w in terms)
    for _ in range(orders):
        order = rng.sample(terms, len(terms))
        for room, sign in ((upper, 1), (total - lower if lower is not None else None, -1)):
            if room is None:
                continue
            fixed, weight = set(), 0
            for literal, w in order:
                if weight + w > room:
                    continue
                fixed.add(sign * literal)
                weight += w
            yield fixed
            yield fixed | {-sign * literal for literal, _ in rng.sample(order, min(3, len(order)))
                           if sign * literal not in fixed}


@pytest.mark.parametrize("seed", range(30))
def test_unit_propagation_on_small_comparisons(seed):
    rng = random.Random(seed)
    n = rng.randint(2, 12)
    terms, upper, lower = normalised(n, rng.choice([4, 16, 100, 2 ** 40]), rng, both=seed % 2 == 1)
    clauses, _ = engine_tests.binary_merge(terms, upper, lower, n + 1)
    assert_propagates(clauses, terms, upper, lower,
                      random_fixings(terms, rng, 200) + list(fixings_near_the_bounds(terms, upper, lower, rng)))


@pytest.mark.parametrize("n, largest, both", [
    (100, 1000, False), (200, 50, False), (300, 2 ** 20, False), (150, 100, True), (250, 1000, True),
    (400, 7, True),
])
def test_unit_propagation_at_hundreds_of_terms(n, largest, both):
    rng = random.Random(n + largest)
    terms, upper, lower = normalised(n, largest, rng, both)
    clauses, count = engine_tests.binary_merge(terms, upper, lower, n + 1)
    assert count == len(clauses)
    assert_propagates(clauses, terms, upper, lower,
                      random_fixings(terms, rng, 40) + list(fixings_near_the_bounds(terms, upper, lower, rng)))


def test_a_power_of_two_weight_is_decided_as_soon_as_the_bound_decides_it():
    """With every weight a power of two the encoding propagates completely:
    after any fixing, each open term that would cross the bound is set."""
    rng = random.Random(7)
    n = 60
    terms = [(v, 2 ** rng.randint(0, 9)) for v in range(1, n + 1)]
    upper = sum(w for _, w in terms) // 3
    clauses, _ = engine_tests.binary_merge(terms, upper, None, n + 1)
    with Solver(name="minisat22", bootstrap_with=clauses) as solver:
        for fixed in random_fixings(terms, rng, 300):
            true = sum(w for literal, w in terms if literal in fixed)
            status, implied = solver.propagate(assumptions=sorted(fixed))
            assert status == (true <= upper)
            if status:
                open_terms = [(literal, w) for literal, w in terms if literal not in fixed and -literal not in fixed]
                assert {-literal for literal, w in open_terms if true + w > upper} <= set(implied)


@pytest.mark.parametrize("merges", MERGE_FORMS)
@pytest.mark.parametrize("n, largest, upper_share, lower_share", [
    (2, 3, 0.5, None), (12, 100, 0.5, 0.5), (40, 50, 0.3, None), (40, 50, 0.5, 0.45), (100, 1000, 0.9, 0.1),
    (300, 50, 0.5, 0.5), (300, 2 ** 30, 0.05, None), (500, 5, 0.99, 0.98), (700, 100, 0.5, 0.2),
])
def test_clause_count_computed_beforehand_is_the_count_written(n, largest, upper_share, lower_share, merges):
    rng = random.Random(n * largest)
    weights = [rng.randint(1, largest) for _ in range(n)]
    total = sum(weights)
    upper = max(max(weights), int(upper_share * total))
    lower = max(1, min(upper, int(lower_share * total))) if lower_share is not None else None
    clauses, count = engine_tests.binary_merge(list(enumerate(weights, 1)), upper, lower, n + 1, merges)
    assert count == len(clauses)


def test_the_encoder_refuses_before_writing_one_clause_past_the_limit():
    rng = random.Random(3)
    terms = [(v, rng.randint(1, 90)) for v in range(1, 81)]
    upper = sum(w for _, w in terms) // 2
    _, count = engine_tests.binary_merge(terms, upper, upper - 9, 81)
    assert len(encoded(terms, upper, upper - 9, 80, max_clauses=count)) == count
    with pytest.raises(ValueError, match=f"needs more than {count - 1} clauses"):
        encoded(terms, upper, upper - 9, 80, max_clauses=count - 1)


@pytest.mark.parametrize("seed", range(20))
def test_both_bounds_cost_what_each_costs_alone(seed):
    """Each bound has a structure of its own on its cheaper side (one for
    both never wrote fewer clauses)."""
    rng = random.Random(seed)
    n = rng.randint(5, 200)
    terms, upper, lower = normalised(n, rng.choice([3, 30, 1000]), rng, both=True)
    total = sum(w for _, w in terms)
    _, both = engine_tests.binary_merge(terms, upper, lower, n + 1)
    _, upper_alone = engine_tests.binary_merge(terms, upper, None, n + 1)
    _, lower_alone = engine_tests.binary_merge([(-literal, w) for literal, w in terms], total - lower, None, n + 1)
    assert both == upper_alone + lower_alone


def test_a_contradiction_with_too_many_sums_to_search_is_still_refused_by_its_clauses():
    """Twenty wide weights reach about a million sums, more than the search
    of reachable sums follows; the clauses themselves have no model."""
    rng = random.Random(11)
    terms = [(v, 3 * rng.randint(2 ** 30, 2 ** 31)) for v in range(1, 21)] + [(21, 1)]
    target = sum(w for _, w in terms[:10]) + 2  # 2 modulo 3, where every sum is 0 or 1
    clauses = encoded(terms, target, target, 21)
    assert [] not in clauses
    with Solver(name="cadical153", bootstrap_with=clauses) as solver:
        assert not solver.solve()
