"""Clauses of one cardinality constraint over n fresh literals: the engine's
encoder against the smallest complete encoding of the peers and against the
adder.

The grid: n in {100, 1000, 5000}, k in {1, 2, 5 %, 10 %, 25 %, 50 %, 90 %} of
n, with at most k, at least k and exactly k.

Complete means that unit propagation decides every literal the count forces
and finds every conflict. The peers: python-sat's `CardEnc` encodings,
pindakaas's totalizer, sequential counter and sorting network, and PBLib's
own choice (pypblib, AMK_BEST and AMO_BEST); pindakaas's adder is shown
apart. A peer's encoding of a row counts as complete only if it passes, on
that row, the probes of `complete_on_probes` (random inputs set to the bound
and one past it); python-sat's modulo totalizers fail them on every row past
the smallest (at most 5 of 12 with inputs 1, 2, 3, 4, 6, 7 true propagates no
conflict), and so does PBLib's choice where it leaves networks for a smaller
structure (exactly 2,500 of 5,000). An encoding whose size grows with n times
k is left out where it would write more than 2,500,000 clauses: it is never
the smallest there.

Each side counts in its own fresh process that imports only that side and
prints one JSON object. Run by hand with the package installed (pip install
python-sat pindakaas pypblib for the peers):

    python bench/cardinality_sizes.py

Goal: every row at most 1.0 times the smallest complete peer.
"""

from __future__ import annotations

import json
import subprocess
import sys

SIZES = (100, 1000, 5000)
COMPARATORS = ("le", "ge", "eq")
SYMBOLS = {"le": "<=", "ge": ">=", "eq": "=="}
LARGEST = 2_500_000


def bounds(n: int) -> list[int]:
    return sorted({1, 2, n * 5 // 100, n // 10, n // 4, n // 2, n * 9 // 10})


def grid() -> list[tuple[int, int, str]]:
    return [(n, k, comparator) for n in SIZES for k in bounds(n) for comparator in COMPARATORS]


def key(n: int, k: int, comparator: str) -> str:
    return f"{SYMBOLS[comparator]} {k:,} of {n:,}"


def too_large(n: int, k: int, comparator: str, growth: str) -> bool:
    """Whether an encoding would pass LARGEST here: one growing with n * n
    ("square"), or with n times the smaller of k and n - k ("smaller count"),
    or with n times the count it keeps for the comparator ("kept count": k for
    at most, n - k for at least, the larger for exactly)."""
    if growth == "square":
        return n * n > LARGEST
    if growth == "smaller count":
        count = min(k, n - k)
    else:
        count = {"le": k, "ge": n - k, "eq": max(k, n - k)}[comparator]
    return 2 * n * (count + 1) > LARGEST


def complete_on_probes(clauses: list[list[int]], n: int, k: int, comparator: str, probes: int = 3) -> bool:
    """Whether unit propagation, on a few random inputs, sets every other input
    once the count reaches a bound and finds the conflict one past it."""
    import random

    from pysat.solvers import Solver

    rng = random.Random(n * 31 + k)
    with Solver(name="minisat22", bootstrap_with=clauses) as solver:
        for _ in range(probes):
            inputs = rng.sample(range(1, n + 1), n)
            sides = []
            if comparator in ("le", "eq"):
                sides.append((inputs[:k], [-v for v in inputs[k:]], inputs[:k + 1]))
            if comparator in ("ge", "eq"):
                sides.append(([-v for v in inputs[k:]], inputs[:k], [-v for v in inputs[k - 1:]]))
            for at_bound, forced, past_bound in sides:
                status, implied = solver.propagate(assumptions=at_bound)
                if not status or not set(forced) <= set(implied):
                    return False
                if len(past_bound) <= n and solver.propagate(assumptions=past_bound)[0]:
                    return False
    return True


def count_with_pbct() -> dict[str, int]:
    import halvex.kelvo_engine.pbct as pb

    comparators = {"le": pb.Comparator_type.LEQ, "ge": pb.Comparator_type.GEQ, "eq": pb.Comparator_type.BOTH}
    counts = {}
    for n, k, comparator in grid():
        config = pb.PBConfig()
        database = pb.VectorClauseDatabase(config)
        constraint = pb.PBConstraint([pb.WeightedLit(v, 1) for v in range(1, n + 1)], comparators[comparator], k)
        pb.pb2cnf(config).encode2(constraint, database, pb.AuxVarManager(n + 1))
        counts[key(n, k, comparator)] = len(database)
    return counts


def count_with_pysat(encoding: str) -> dict[str, list]:
    from pysat.card import CardEnc, EncType

    encode = {"le": CardEnc.atmost, "ge": CardEnc.atleast, "eq": CardEnc.equals}
    growth = {"totalizer": "square", "seqcounter": "smaller count"}.get(encoding)
    counts = {}
    for n, k, comparator in grid():
        if growth and too_large(n, k, comparator, growth):
            continue
        encoded = encode[comparator](lits=list(range(1, n + 1)), bound=k, top_id=n, encoding=getattr(EncType, encoding))
        counts[key(n, k, comparator)] = [len(encoded.clauses), complete_on_probes(encoded.clauses, n, k, comparator)]
    return counts


def count_with_pindakaas(encoding: str) -> dict[str, list]:
    import pindakaas as pk

    counts = {}
    for n, k, comparator in grid():
        if encoding in ("TOTALIZER", "SEQUENTIAL_COUNTER") and too_large(n, k, comparator, "kept count"):
            continue
        cnf = pk.CNF()
        total = sum(cnf.new_vars(n))
        constraint = {"le": total <= k, "ge": total >= k, "eq": total == k}[comparator]
        cnf.add_encoding(constraint, getattr(pk.Encoder, encoding))
        clauses = [[int(literal) for literal in clause] for clause in cnf.clauses()]
        counts[key(n, k, comparator)] = [len(clauses), complete_on_probes(clauses, n, k, comparator)]
    return counts


def count_with_pblib() -> dict[str, list]:
    from pypblib import pblib

    comparators = {"le": pblib.LEQ, "ge": pblib.GEQ, "eq": pblib.BOTH}
    counts = {}
    for n, k, comparator in grid():
        config = pblib.PBConfig()
        config.set_AMK_Encoder(pblib.AMK_BEST)
        config.set_AMO_Encoder(pblib.AMO_BEST)
        database = pblib.VectorClauseDatabase(config)
        constraint = pblib.PBConstraint([pblib.WeightedLit(v, 1) for v in range(1, n + 1)], comparators[comparator], k)
        pblib.Pb2cnf(config).encode(constraint, database, pblib.AuxVarManager(n + 1))
        clauses = database.get_clauses()
        counts[key(n, k, comparator)] = [len(clauses), complete_on_probes(clauses, n, k, comparator)]
    return counts


PEERS = {
    **{f"pysat {encoding}": (lambda encoding=encoding: count_with_pysat(encoding))
       for encoding in ("seqcounter", "totalizer", "sortnetwrk", "cardnetwrk", "mtotalizer", "kmtotalizer")},
    **{f"pindakaas {name}": (lambda encoding=encoding: count_with_pindakaas(encoding))
       for name, encoding in (("totalizer", "TOTALIZER"), ("seqcounter", "SEQUENTIAL_COUNTER"),
                              ("sortnetwrk", "SORTING_NETWORK"))},
    "PBLib choice": count_with_pblib,
}
ADDER = "pindakaas adder"
SIDES = {"package": count_with_pbct, **PEERS, ADDER: lambda: count_with_pindakaas("ADDER")}


def counts_of(side: str) -> dict:
    run = subprocess.run([sys.executable, __file__, side], capture_output=True, text=True)
    if run.returncode != 0:
        print(f"{side}: not measured ({run.stderr.strip().splitlines()[-1] if run.stderr else run.returncode})")
        return {}
    return json.loads(run.stdout)


def main() -> None:
    counts = {side: counts_of(side) for side in SIDES}
    print(f"{'constraint':>20} {'package':>9} {'smallest complete':>18} {'by':>20} {'ratio':>6}"
          f" {'smallest of all':>16} {'by':>20} {'adder':>9} {'/adder':>7}")
    worst = 0.0
    for n, k, comparator in grid():
        name = key(n, k, comparator)
        ours = counts["package"].get(name)
        every = {side: counts[side][name] for side in PEERS if name in counts[side]}
        complete = {side: size for side, (size, is_complete) in every.items() if is_complete}
        best = min(complete, key=complete.get) if complete else None
        smallest = min(every, key=lambda side: every[side][0]) if every else None
        ratio = ours / complete[best] if best and ours else None
        worst = max(worst, ratio or 0.0)
        adder = counts[ADDER].get(name, [0])[0]
        print(f"{name:>20} {ours or 0:>9,} {complete.get(best, 0):>18,} {best or '-':>20} "
              f"{f'{ratio:6.3f}' if ratio else '     -'} {every[smallest][0] if smallest else 0:>16,} "
              f"{smallest or '-':>20} {adder:>9,} {f'{ours / adder:7.3f}' if ours and adder else '      -'}",
              flush=True)
    print(f"largest ratio to the smallest complete peer: {worst:.3f}")


if __name__ == "__main__":
    if len(sys.argv) > 1:
        print(json.dumps(SIDES[sys.argv[1]]()))
    else:
        main()
