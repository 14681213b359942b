"""The encoder's choice between the weighted encodings: which one a comparison's
shape takes, and how the choice gives way to the clause limit.

Each encoding's clauses come from the same comparison with that encoding forced,
so the choice must write exactly the clauses of the one it takes (every
assignment of what it writes is checked with the forced encodings, in
test_weighted_encodings.py).
"""

from __future__ import annotations

import random

import pytest

from weighted_comparisons import encoded

TOTALIZER, MERGE, DIAGRAM, ADDER = "generalized_totalizer", "binary_merge", "decision_diagram", "adder"
# Under one bound the totalizer while it writes at most this many times the binary merge's clauses.
TOTALIZER_PREFERENCE = 1.5


def clauses_of(terms, at_most, at_least, encoding, **options):
    return encoded(terms, at_most, at_least, len(terms), encoding, **options)[0]


def comparison(n, largest, share, seed, kind="at most"):
    """n random weights up to largest, bounded at share of their total."""
    rng = random.Random(seed)
    terms = [(v, rng.randint(1, largest)) for v in range(1, n + 1)]
    bound = int(share * sum(weight for _, weight in terms))
    at_most = bound if kind in ("at most", "equal", "between") else None
    at_least = {"at least": bound, "equal": bound, "between": bound // 2}.get(kind)
    return terms, at_most, at_least


# Bin packing's shape, a small share of the total with few sums below it, and
# knapsack's, half the total with many; a lower bound alone counts the false
# terms up to the rest of the total.
ONE_BOUND = {
    "bin of 24 items": (24, 30, 0.12, 1, "at most", TOTALIZER),
    "bin of 10 items, wide weights": (10, 100, 0.1, 6, "at most", TOTALIZER),
    "half of 16 items": (16, 40, 0.5, 4, "at most", MERGE),
    "half of 30 items": (30, 100, 0.5, 2, "at most", MERGE),
    "half of 10 items of 1 to 9": (10, 9, 0.5, 3, "at most", MERGE),
    "a third of 10 items of 1 to 9": (10, 9, 0.3, 3, "at most", TOTALIZER),
    "at least nine tenths of 24 items": (24, 30, 0.88, 1, "at least", TOTALIZER),
    "at least half of 30 items": (30, 100, 0.5, 2, "at least", MERGE),
}


@pytest.mark.parametrize("n, largest, share, seed, kind, expected", ONE_BOUND.values(), ids=ONE_BOUND.keys())
def test_one_bound_takes_the_totalizer_while_it_is_at_most_half_again_the_binary_merge(n, largest, share, seed, kind,
                                                                                          expected):
    terms, at_most, at_least = comparison(n, largest, share, seed, kind)
    totalizer = clauses_of(terms, at_most, at_least, TOTALIZER)
    merge = clauses_of(terms, at_most, at_least, MERGE)
    preferred = TOTALIZER if len(totalizer) <= TOTALIZER_PREFERENCE * len(merge) else MERGE
    assert preferred == expected
    assert clauses_of(terms, at_most, at_least, None) == {TOTALIZER: totalizer, MERGE: merge}[expected]


@pytest.mark.parametrize("kind", ["equal", "between"])
@pytest.mark.parametrize("n, largest, share, seed", [(10, 9, 0.5, 3), (20, 40, 0.5, 7), (24, 30, 0.12, 1)])
def test_both_bounds_take_the_decision_diagram(n, largest, share, seed, kind):
    terms, at_most, at_least = comparison(n, largest, share, seed, kind)
    assert clauses_of(terms, at_most, at_least, None) == clauses_of(terms, at_most, at_least, DIAGRAM)


# The order each shape tries its encodings in, the adders last; the limits at
# each one's count reach, in turn, the totalizer and the diagram, the merge and
# the adders, the diagram, the merge and the adders.
AT_THE_LIMIT = {
    "the totalizer first": ((10, 100, 0.1, 6, "at most"), [TOTALIZER, MERGE, DIAGRAM, ADDER]),
    "the binary merge first": ((16, 40, 0.5, 4, "at most"), [MERGE, TOTALIZER, DIAGRAM, ADDER]),
    "both bounds": ((16, 40, 0.5, 4, "between"), [DIAGRAM, TOTALIZER, MERGE, ADDER]),
}


@pytest.mark.parametrize("shape, order", AT_THE_LIMIT.values(), ids=AT_THE_LIMIT.keys())
def test_the_first_encoding_that_fits_the_limit_is_taken_and_the_adders_only_where_none_does(shape, order):
    """At each encoding's clause count and one below it: the first of the
    shape's order that fits, else a refusal naming the limit."""
    terms, at_most, at_least = comparison(*shape)
    forced = {encoding: clauses_of(terms, at_most, at_least, encoding) for encoding in order}
    for limit in sorted({len(clauses) - less for clauses in forced.values() for less in (0, 1)}):
        expected = next((encoding for encoding in order if len(forced[encoding]) <= limit), None)
        if expected is None:
            with pytest.raises(ValueError, match=f"max_clauses_per_constraint = {limit}$"):
                clauses_of(terms, at_most, at_least, None, max_clauses=limit)
        else:
            assert clauses_of(terms, at_most, at_least, None, max_clauses=limit) == forced[expected], (limit, expected)
