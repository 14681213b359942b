"""How fast a CDCL solver finishes on the package's cardinality clauses against
the peers' encodings of the same models, as a median over renumberings.

Pigeons with capacity, P/H/K: P pigeons, H holes, at most K pigeons a hole;
cell (p, h) is variable p * H + h + 1 on every side. The package states it on
the model (`Or(x[p, h], h=range(H))` for every p, `Sum(x[p, h], p=range(P)) <=
K` for every h); the peers add the same clauses and sums with their encoders:
pindakaas's totalizer and sequential counter, python-sat's `CardEnc`
encodings. Unsatisfiable when P > H * K; the last row, P = H * K, is
satisfiable.

Each side builds its CNF in its own fresh process, which imports only that
side (and the solver after the build). Each CNF is solved under five
renumberings (variables permuted, clauses shuffled; seeds 0..4, the shared
`renumber.py`) by CaDiCaL 1.5.3 from python-sat, each solve in a fresh
process of its own; a solve time is the main-thread processor time of the
solve, and a side's time on an instance is the median over the seeds. A side
past the time limit (wall-clock) on some seed is shown as `>limit` and left
out of the best peer and of the totals.

Run by hand with the package installed (pip install pindakaas for its sides):

    python bench/cardinality_solving.py [--limit SECONDS] [--jobs N]

Goals: on every row the package's median at most 1.2 times the best peer's,
and the total of the medians at most 1.0 times the best peer's total.
"""

from __future__ import annotations

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

from fresh_process_sides import peers_directory

SOLVER = "cadical153"
SEEDS = (0, 1, 2, 3, 4)
INSTANCES = ((18, 5, 3), (19, 6, 3), (21, 5, 4), (31, 3, 10), (61, 3, 20), (41, 4, 10), (40, 5, 8))
SIDES = ("package", "pindakaas totalizer", "pindakaas seqcounter", "pysat seqcounter", "pysat totalizer",
         "pysat sortnetwrk", "pysat cardnetwrk", "pysat mtotalizer", "pysat kmtotalizer")


def clauses_of_the_package(pigeons: int, holes: int, capacity: int) -> list[list[int]]:
    import halvex.kelvo_engine as ke
    from vx_encoder import Model, Or, Sum

    kmanager = ke.manager()
    model = Model(kmanager, "pigeons")
    x = model.create_variables("x", p=pigeons, h=holes)
    p, h = model.get_indexes(["p", "h"])
    model.add_constraint(Or(x[p, h], h=range(holes)), p=range(pigeons))
    model.add_constraint(Sum(x[p, h], p=range(pigeons)) <= capacity, h=range(holes))
    model.build_cnf()
    return kmanager.get_cnf_storage().get_hard_clauses()


def clauses_of_pindakaas(pigeons: int, holes: int, capacity: int, encoding: str) -> list[list[int]]:
    import pindakaas as pk

    encoder = {"seqcounter": pk.Encoder.SEQUENTIAL_COUNTER, "totalizer": pk.Encoder.TOTALIZER}[encoding]
    cnf = pk.CNF()
    cells = list(cnf.new_vars(pigeons * holes))
    for p in range(pigeons):
        cnf.add_clause(cells[p * holes:(p + 1) * holes])
    for h in range(holes):
        cnf.add_encoding(sum(cells[p * holes + h] for p in range(pigeons)) <= capacity, encoder)
    return [[int(literal) for literal in clause] for clause in cnf.clauses()]


def clauses_of_pysat(pigeons: int, holes: int, capacity: int, encoding: str) -> list[list[int]]:
    from pysat.card import CardEnc, EncType

    top, clauses = pigeons * holes, []
    for p in range(pigeons):
        clauses.append([p * holes + h + 1 for h in range(holes)])
    for h in range(holes):
        encoded = CardEnc.atmost(lits=[p * holes + h + 1 for p in range(pigeons)], bound=capacity, top_id=top,
                                 encoding=getattr(EncType, encoding))
        top = max(top, encoded.nv)
        clauses.extend(encoded.clauses)
    return clauses


def clauses_of(side: str, instance: tuple[int, int, int]) -> list[list[int]]:
    if side == "package":
        return clauses_of_the_package(*instance)
    peer, encoding = side.split()
    return (clauses_of_pindakaas if peer == "pindakaas" else clauses_of_pysat)(*instance, encoding)


def solve_seconds(path: str, seed: int) -> float:
    """Processor seconds of the main thread solving one renumbering of the CNF at path."""
    from pysat.solvers import Solver
    from renumber import renumbered

    with open(path) as file:
        clauses = json.load(file)
    with Solver(name=SOLVER, bootstrap_with=renumbered(clauses, seed)) as solver:
        start = time.thread_time()
        solver.solve()
        return time.thread_time() - start


def run(arguments: list[str], timeout: float | None = None) -> str | None:
    """The last line a fresh process of this script prints; None past the timeout."""
    environment = {**os.environ, "PYTHONPATH": os.pathsep.join([str(peers_directory()),
                                                                os.environ.get("PYTHONPATH", "")])}
    try:
        done = subprocess.run([sys.executable, __file__, *arguments], env=environment, capture_output=True,
                              text=True, timeout=timeout, check=True)
    except subprocess.TimeoutExpired:
        return None
    return done.stdout.splitlines()[-1]


def measured(side: str, instance: tuple[int, int, int], limit: float, folder: str) -> dict:
    """The side's clause count and its median solve over the seeds; None past the limit on some seed."""
    path = os.path.join(folder, f"{side.replace(' ', '_')}_{'_'.join(map(str, instance))}.json")
    clauses = int(run(["--side", side, "--instance", json.dumps(instance), "--cnf", path]))
    times = []
    for seed in SEEDS:
        seconds = run(["--solve", path, "--seed", str(seed)], timeout=limit)
        if seconds is None:
            return {"clauses": clauses, "median": None}
        times.append(float(seconds))
    return {"clauses": clauses, "median": statistics.median(times)}


def shown(seconds: float | None, limit: float) -> str:
    return f"{seconds:8.3f}" if seconds is not None else f"{'>' + format(limit, '.0f'):>8}"


def main(limit: float, jobs: int) -> None:
    print(f"Pigeons with capacity, solved by {SOLVER}: median processor seconds over renumberings {SEEDS}")
    print(f"{'P/H/K':>8} " + " ".join(f"{side:>21}" for side in SIDES) + f" {'best peer':>21} {'ratio':>6}")
    totals: dict[str, float | None] = {side: 0.0 for side in SIDES}
    with tempfile.TemporaryDirectory() as folder, ThreadPoolExecutor(max_workers=jobs) as pool:
        for instance in INSTANCES:
            row = dict(zip(SIDES, pool.map(lambda side: measured(side, instance, limit, folder), SIDES)))
            for side in SIDES:
                total, median = totals[side], row[side]["median"]
                totals[side] = total + median if total is not None and median is not None else None
            peers = {side: row[side]["median"] for side in SIDES[1:] if row[side]["median"] is not None}
            best = min(peers, key=peers.get) if peers else None
            cells = " ".join(f"{shown(row[side]['median'], limit)} ({row[side]['clauses']:>9,})" for side in SIDES)
            ratio = (f"{row['package']['median'] / peers[best]:6.2f}"
                     if best and row["package"]["median"] is not None else "     -")
            print(f"{'/'.join(map(str, instance)):>8} {cells} {best or '-':>21} {ratio}", flush=True)
    complete_totals = {side: total for side, total in totals.items() if side != "package" and total is not None}
    best_total = min(complete_totals, key=complete_totals.get) if complete_totals else None
    total_cells = " ".join(f"{shown(totals[side], limit)} {'':>11}" for side in SIDES)
    ratio = (f"{totals['package'] / complete_totals[best_total]:6.2f}"
             if best_total and totals["package"] is not None else "     -")
    print(f"{'total':>8} {total_cells} {best_total or '-':>21} {ratio}")


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--limit", type=float, default=60.0, help="seconds one solve may take")
    parser.add_argument("--jobs", type=int, default=1, help="sides measured at once (each in its own process)")
    parser.add_argument("--side", help="build one side's CNF into --cnf and print its clause count")
    parser.add_argument("--instance")
    parser.add_argument("--cnf")
    parser.add_argument("--solve", help="solve the CNF at this path under --seed and print the seconds")
    parser.add_argument("--seed", type=int)
    arguments = parser.parse_args()
    if arguments.side:
        clauses = clauses_of(arguments.side, tuple(json.loads(arguments.instance)))
        with open(arguments.cnf, "w") as file:
            json.dump(clauses, file)
        print(len(clauses))
    elif arguments.solve:
        print(solve_seconds(arguments.solve, arguments.seed))
    else:
        main(arguments.limit, arguments.jobs)
