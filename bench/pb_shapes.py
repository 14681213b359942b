"""The shape of every weighted comparison the weighted solving bench (`pb_solving.py`) encodes, with the
size of each of the package's weighted encodings of it: what the choice between the encodings reads,
beside the solve times that bench measures, so that a rule can be read off per shape of a comparison
rather than per instance.

A comparison is shown in the encoder's normal form (positive weights, an upper bound; a comparison
with only a lower bound is an upper bound over the negated literals; weights saturated at the upper
bound, divided by their common divisor): n terms, distinct weights, the distinct sums of the terms up
to the upper bound (the outputs a generalised totalizer's root may have), the bound ratio (upper /
total), both bounds; then the clauses and auxiliaries of each encoding forced through the test
module, the time it takes to write, the generalised totalizer's clauses over the binary merge's
(what the choice weighs under one bound) and which encoding the encoder's own choice writes. A search's
comparisons include its objective bounded at the optimum. Constraints of equal weights go to the
cardinality encodings and are left out.

Run by hand from the repository root with the package built in place:

    PYTHONPATH=src python bench/pb_shapes.py [--family FAMILY ...] [--small]
"""

from __future__ import annotations

import argparse
import math
import time
from functools import reduce

from halvex.kelvo_engine import _engine_tests

from pb_solving import FAMILIES, FULL, SEARCHES, SMALL, families, rows_of

ENCODINGS = ("adder", "decision_diagram", "generalized_totalizer", "binary_merge")
SHORT = {"adder": "adder", "decision_diagram": "dd", "generalized_totalizer": "gt", "binary_merge": "bm"}


def normal_form(terms: list, at_most: int | None, at_least: int | None) -> tuple[list[int], int, int | None]:
    """(weights, upper, lower) as the encoder sees them, for coefficients of one sign per variable."""
    weights = [abs(coefficient) for _, coefficient in terms if coefficient]
    negative = sum(-coefficient for _, coefficient in terms if coefficient < 0)
    upper = None if at_most is None else at_most + negative
    lower = None if at_least is None else at_least + negative
    total = sum(weights)
    if upper is None:
        upper, lower = total - lower, None
    if lower is not None and lower <= 0:
        lower = None
    weights = [min(weight, upper) for weight in weights]
    divisor = reduce(math.gcd, weights, 0)
    if divisor > 1:
        weights = [weight // divisor for weight in weights]
        upper //= divisor
        lower = None if lower is None else -(-lower // divisor)
    return weights, upper, lower


def sums_up_to(weights: list[int], upper: int) -> int:
    """How many distinct sums of a subset of the weights lie in 0..upper."""
    reach, mask = 1, (1 << (upper + 1)) - 1
    for weight in weights:
        reach = (reach | (reach << weight)) & mask
    return bin(reach).count("1")


def forced(terms: list, at_most: int | None, at_least: int | None, variables: int, encoding: str | None):
    """(clauses, auxiliaries, seconds to write) of the comparison with `encoding` forced (None: chosen)."""
    start = time.thread_time()
    clauses, next_variable = _engine_tests.encode_pb(terms, at_most, at_least, variables + 1, encoding)
    return len(clauses), next_variable - variables - 1, time.thread_time() - start, clauses


def comparisons_of(row) -> list:
    """The row's comparisons; a search's with its objective bounded at the optimum."""
    problem = families.objective_bounded(row.problem, row.expected) if row.suite == SEARCHES else row.problem
    return problem["comparisons"]


def shape_lines(rows) -> None:
    head = (f"{'row':>6} {'n':>4} {'dw':>4} {'sums':>6} {'ratio':>6} {'upper':>6} {'lower':>6}  "
            + "".join(f"{SHORT[e] + ' cl':>9}{'aux':>7}{'ms':>7}" for e in ENCODINGS) + f"{'gt/bm':>7}  chosen")
    print(head)
    seen: set = set()
    for row in rows:
        variables = row.problem["variables"]
        for terms, at_most, at_least in comparisons_of(row):
            weights, upper, lower = normal_form(terms, at_most, at_least)
            if len(set(weights)) <= 1:
                continue
            key = (row.label, tuple(sorted(weights)), upper, lower)
            if key in seen:
                continue
            seen.add(key)
            sizes = {encoding: forced(terms, at_most, at_least, variables, encoding) for encoding in ENCODINGS}
            chosen = forced(terms, at_most, at_least, variables, None)[3]
            name = next((encoding for encoding in ENCODINGS if sizes[encoding][3] == chosen), "?")
            ratio = upper / sum(weights)
            print(f"{row.label:>6} {len(weights):>4} {len(set(weights)):>4} {sums_up_to(weights, upper):>6} "
                  f"{ratio:>6.3f} {upper:>6} {lower if lower is not None else '-':>6}  "
                  + "".join(f"{sizes[e][0]:>9,}{sizes[e][1]:>7,}{1000 * sizes[e][2]:>7.1f}" for e in ENCODINGS)
                  + f"{sizes['generalized_totalizer'][0] / sizes['binary_merge'][0]:>7.2f}  {name}", flush=True)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--family", nargs="+", choices=FAMILIES, help="these families only")
    parser.add_argument("--small", action="store_true", help="the bench's small instances")
    arguments = parser.parse_args()
    rows = rows_of(SMALL if arguments.small else FULL, set(arguments.family) if arguments.family else None)
    shape_lines(rows)


if __name__ == "__main__":
    main()
