"""How fast a CDCL solver finishes on the package's weighted comparisons against every peer encoding of
the same models: the measurements a weighted encoding is chosen and justified by.

Three suites, each instance from the shared generators (`instances.py`) stated once as a linear
problem over Boolean variables (`pb_families.py`) that every side encodes:

- decisions: multi-knapsack at its optimum value and one past it, bin packing at the fewest bins and
  one bin short (random sizes, and exact triplets), market split satisfiable (planted) and not;
- border searches to the proven optimum: weighted set cover 50x100 and 60x120, knapsack with 2 and 3
  rows; solve, read the objective v of the solution, require at most v - 1 (minimum) or at least
  v + 1 (maximum), build and solve afresh, until unsatisfiable; rounds and total time are reported;
- a 0/1 knapsack of 25 items as soft literals under one hard weighted row, solved by RC2.

Each optimum, and so each decision's bound and answer, comes from HiGHS in this driver
(`pb_optimum.py`), and every side must agree with it: the same satisfiability on every renumbering, a
model that satisfies the problem, the same optimum at the end of a search and the same cost from RC2.
A disagreement is marked WRONG in the tables and fails the run.

Sides: the package as a user gets it (a Model with weighted `SumIt` comparisons, `add_target` and
`build_cnf(border, minimization)` for the searches, `build_wcnf` for RC2); the package with each
weighted encoding forced through the test module's `encode_pb` (adder, decision_diagram,
generalized_totalizer, binary_merge; one not built yet is reported as such); and every peer encoding
in its plain form (`pb_side_*.py`): pindakaas's encoders of a weighted comparison (the totalizer, its
default; adder, decision diagram, sequential counter, sorting network, mixed radix, watchdog, and the
watchdog with sorting networks, which is PBLib's binary merge), PBLib's through pypblib (its own
choice, BDD, binary merge, sorting networks, adder, sequential weight counter) and python-sat's
`PBEnc` (bdd, seqcounter, sortnetwrk, adder, binmerge, watchdog, totalizer, mixedradix; its `best` is
pindakaas's default, the same clauses as `totalizer`, and is left out). A cardinality comparison
(exactly one bin per item) gets each library's default for its shape.

Each side builds in a fresh process that imports only its side (build time: main-thread processor
time from the problem's data to the clause list); each CNF is solved by CaDiCaL 1.5.3 (python-sat
`cadical153`) under renumberings 0..4 (the shared `renumber.py`; `--renumberings N` for more), each
solve in a fresh process of its own, timed on the main thread's processor clock; a time is the median
over the renumberings, past the limit (wall-clock, per solve) shown as >limit. A CNF that two sides
write identically is solved once per renumbering and the time shared. Per suite: the totals, the best
single peer encoding (the lowest total), the per-instance best of all peer encodings, and the
package's ratios to both; sizes (variables, clauses) and build times beside. Raw results go to a JSON
file. Where the package's choice takes one encoding for every comparison of an instance, the package
and the package with that encoding forced write the same clauses, the model's in another order:
the gap between the two rows is the luck that the renumberings leave in a time. The shape of
each comparison, which the choice reads, and each encoding's size are in `pb_shapes.py`.

Run by hand from the repository root, with the package built in place (or installed) and the peers
in an environment of their own (pip install pindakaas pypblib python-sat):

    PYTHONPATH=src python bench/pb_solving.py --peer-python PEER_VENV/bin/python [--jobs N]
        [--limit SECONDS] [--renumberings N] [--only SIDE ...] [--family FAMILY ...] [--small] [--json PATH]

`--only package pblib` keeps the sides whose name begins with those words; `--family` keeps the
families named (knapsack_with_rows, bin_packing, triplets, market_split, set_cover, soft_knapsack);
`--small` runs small instances, to check the sides agree in seconds.

Goals: the decision suite and the border-search suite, each in total, at most the best single peer
encoding's time and at most 1.5 times the per-instance best of all peer encodings, no row past 3
times its per-instance best; the 25-item knapsack through RC2 at most the best peer's time; build
time at most the peers' build of the same encoding; clause counts reported, not judged, except that
an encoding is never larger than the same encoding of the smallest peer by more than 1.2 times.
"""

from __future__ import annotations

import argparse
import hashlib
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile
import threading
from collections import defaultdict
from concurrent.futures import ThreadPoolExecutor, as_completed
from dataclasses import dataclass, field
from pathlib import Path

from fresh_process_sides import peers_directory, run_side

sys.path.insert(0, str(peers_directory()))  # the shared generators, for the driver as for the sides

import pb_families as families  # noqa: E402
from instances import bin_packing, bin_packing_triplets  # noqa: E402
from pb_optimum import optimum  # noqa: E402
from pb_solving_tables import Cell, print_suite  # noqa: E402

BENCH = Path(__file__).resolve().parent
SOLVING = BENCH / "renumbered_solving.py"
RENUMBERINGS = 5  # the fewest a median is taken over
DECISIONS, SEARCHES, SOFT = "decisions", "border searches", "soft literals through RC2"
FAMILIES = ("knapsack_with_rows", "bin_packing", "triplets", "market_split", "set_cover", "soft_knapsack")


@dataclass(frozen=True)
class Side:
    name: str
    module: str
    encoding: str
    peer: bool


SIDES = (
    Side("package", "pb_side_package.py", "default", False),
    *(Side(f"package {encoding}", "pb_side_package.py", encoding, False)
      for encoding in ("adder", "decision_diagram", "generalized_totalizer", "binary_merge")),
    *(Side(f"pindakaas {encoding}", "pb_side_pindakaas.py", encoding, True)
      for encoding in ("totalizer", "adder", "decision_diagram", "sequential_counter", "sorting_network",
                       "mixed_radix", "watchdog", "binary_merge")),
    *(Side(f"pblib {encoding}", "pb_side_pblib.py", encoding, True)
      for encoding in ("best", "bdd", "binary_merge", "sorting_networks", "adder", "swc")),
    *(Side(f"pysat {encoding}", "pb_side_pysat.py", encoding, True)
      for encoding in ("bdd", "seqcounter", "sortnetwrk", "adder", "binmerge", "watchdog", "totalizer",
                       "mixedradix")),
)

# Instance sizes: (rows, items, seed) for knapsacks; (items, capacity, smallest, largest, seed) for bin
# packing; (bins filled, seed) for triplets; (rows, columns, seed) for market split (the seeds whose
# half totals no 0/1 vector reaches); (sets, elements, seed) for set cover; (items, seed) for the soft
# knapsack (one row of `multi_knapsack`). Chosen so that the fastest encodings take a fraction of a
# second and the package's adder up to tens of seconds.
FULL = {
    "knapsack_with_rows": [(5, 30, 0), (10, 30, 0)],
    "bin_packing": [(24, 120, 20, 70, 1), (20, 100, 20, 50, 0)],
    "triplets": [(7, 0)],
    "market_split": [(3, 20, 1), (4, 24, 0)],
    "set_cover": [(50, 100, 0), (60, 120, 0)],
    "search_knapsack": [(2, 30, 0), (3, 30, 0)],
    "soft_knapsack": [(25, 2)],
}
SMALL = {
    "knapsack_with_rows": [(3, 12, 0)],
    "bin_packing": [(9, 100, 20, 60, 0)],
    "triplets": [(3, 0)],
    "market_split": [(2, 10, 0)],
    "set_cover": [(10, 20, 0)],
    "search_knapsack": [(2, 12, 0)],
    "soft_knapsack": [(10, 0)],
}


@dataclass
class Row:
    suite: str
    label: str        # a column head: a few characters
    name: str         # what the instance is
    family: str
    problem: dict
    expected: object  # decisions: satisfiable; searches and RC2: the optimum


def rows_of(sizes: dict, wanted: set[str] | None) -> list[Row]:
    """Every instance with its decision bound and its answer from HiGHS, suite by suite; the families
    outside `wanted` left out."""
    makers = {"knapsack_with_rows": knapsack_rows, "bin_packing": bin_packing_rows, "triplets": triplet_rows,
              "market_split": market_split_rows, "set_cover": set_cover_rows, "soft_knapsack": soft_knapsack_rows}
    rows = [row for family, make in makers.items() if wanted is None or family in wanted for row in make(sizes)]
    return sorted(rows, key=lambda row: (DECISIONS, SEARCHES, SOFT).index(row.suite))


def knapsack_rows(sizes: dict) -> list[Row]:
    """Each decision knapsack at its greatest value and one past it; each search knapsack to its optimum."""
    rows = []
    for number, (m, n, seed) in enumerate(sizes["knapsack_with_rows"], 1):
        stated = families.knapsack_with_rows(m, n, seed)
        best = proven(stated)
        for past in (0, 1):
            rows.append(Row(DECISIONS, f"mk{number}{'+1' if past else '='}",
                            f"multi-knapsack {m}x{n} seed {seed}, value >= {best + past}", "knapsack_with_rows",
                            families.objective_bounded(stated, best + past), not past))
    for number, (m, n, seed) in enumerate(sizes["search_knapsack"], 1):
        stated = families.knapsack_with_rows(m, n, seed)
        rows.append(Row(SEARCHES, f"ks{number}", f"knapsack {m} rows x {n} items seed {seed}, greatest value",
                        "knapsack_with_rows", stated, proven(stated)))
    return rows


def bin_packing_rows(sizes: dict) -> list[Row]:
    return [row for number, (items, capacity, smallest, largest, seed) in enumerate(sizes["bin_packing"], 1)
            for row in packing_rows(f"bp{number}", f"bin packing of {items} items {smallest}..{largest} into "
                                    f"capacity {capacity}, seed {seed}", "bin_packing",
                                    *bin_packing(items, capacity, smallest, largest, seed))]


def triplet_rows(sizes: dict) -> list[Row]:
    return [row for number, (filled, seed) in enumerate(sizes["triplets"], 1)
            for row in packing_rows(f"tr{number}", f"triplets filling {filled} bins, seed {seed}", "triplets",
                                    *bin_packing_triplets(filled, seed))]


def market_split_rows(sizes: dict) -> list[Row]:
    rows = []
    for number, (m, n, seed) in enumerate(sizes["market_split"], 1):
        for planted in (True, False):
            stated = families.market_split_of(m, n, seed, planted)
            feasible = optimum(stated) is not None
            rows.append(Row(DECISIONS, f"ms{number}{'s' if feasible else 'u'}",
                            f"market split {m}x{n} seed {seed}, {'planted' if planted else 'half the totals'}",
                            "market_split", stated, feasible))
    return rows


def set_cover_rows(sizes: dict) -> list[Row]:
    return [Row(SEARCHES, f"sc{number}", f"weighted set cover {sets}x{elements} seed {seed}, least cost", "set_cover",
                stated, proven(stated))
            for number, (sets, elements, seed) in enumerate(sizes["set_cover"], 1)
            for stated in [families.set_cover_of(sets, elements, seed)]]


def soft_knapsack_rows(sizes: dict) -> list[Row]:
    return [Row(SOFT, f"kp{items}", f"0/1 knapsack of {items} items seed {seed}, soft literals, greatest value",
                "soft_knapsack", stated, proven(stated))
            for items, seed in sizes["soft_knapsack"] for stated in [families.knapsack_with_rows(1, items, seed)]]


def proven(stated: families.Problem) -> int:
    """The optimum of a problem that has one."""
    best = optimum(stated)
    if best is None:
        raise ValueError("an instance meant to be feasible is not")
    return best


def packing_rows(label: str, name: str, family: str, sizes: list[int], capacity: int) -> list[Row]:
    """The packing at its fewest bins (satisfiable) and one bin short (not); the fewest found upward
    from the bound of the total size."""
    bins = -(-sum(sizes) // capacity)
    while optimum(families.packing(sizes, capacity, bins)) is None:
        bins += 1
    return [Row(DECISIONS, f"{label}=", f"{name}, {bins} bins", family, families.packing(sizes, capacity, bins), True),
            Row(DECISIONS, f"{label}-1", f"{name}, {bins - 1} bins", family,
                families.packing(sizes, capacity, bins - 1), False)]


@dataclass
class Built:
    """A side's CNF (or WCNF) of a problem, written to a file named by its content."""
    path: str = ""
    seconds: float = 0.0
    variables: int = 0
    clauses: int = 0
    failure: str = ""   # why there is none: the side's error, or past the limit


@dataclass
class Measured:
    """One side on one row: the sizes of its CNF (a search's proving round), its build times and each
    renumbering's solve time (a search's: all its rounds)."""
    variables: int = 0
    clauses: int = 0
    build_seconds: list = field(default_factory=list)
    seconds: list = field(default_factory=list)   # math.inf past the limit
    rounds: list = field(default_factory=list)    # searches
    failure: str = ""
    wrong: str = ""

    @property
    def median(self) -> float | None:
        """None: no time (a failure); math.inf: past the limit on most renumberings."""
        return None if self.failure or not self.seconds else statistics.median(self.seconds)

    def sized_by(self, built: Built) -> None:
        self.variables, self.clauses = built.variables, built.clauses


class Bench:
    """Builds and solves in fresh processes, each CNF solved once per renumbering whoever wrote it."""

    def __init__(self, limit: float, seeds: tuple[int, ...], folder: str, peer_python: str) -> None:
        self.limit, self.seeds, self.folder, self.peer_python = limit, seeds, folder, peer_python
        self.solved: dict[tuple[str, int], dict | None] = {}
        self.locks: defaultdict[tuple[str, int], threading.Lock] = defaultdict(threading.Lock)
        self.guard = threading.Lock()

    def measure(self, side: Side, row: Row) -> Measured:
        return self.search(side, row) if row.suite == SEARCHES else self.decide(side, row)

    def decide(self, side: Side, row: Row) -> Measured:
        """A decision, or RC2 on a WCNF: one build, solved under each renumbering."""
        built = self.build(side, row)
        if built.failure:
            return Measured(failure=built.failure)
        measured = Measured(build_seconds=[built.seconds])
        measured.sized_by(built)
        for seed in self.seeds:
            answer = self.solve(built, seed, row)
            if answer is not None and "failure" in answer:
                return Measured(failure=answer["failure"])
            if answer is None:
                measured.seconds.append(math.inf)
                if past_the_limit_on_most(measured.seconds, self.seeds):
                    break
                continue
            measured.seconds.append(answer["seconds"])
            measured.wrong = measured.wrong or disagreement(row, answer)
        return measured

    def search(self, side: Side, row: Row) -> Measured:
        """The border search under each renumbering; a border's CNF is built once for them all."""
        builds: dict[int | None, Built] = {}
        measured = Measured()
        for seed in self.seeds:
            searched = self.search_once(side, row, seed, builds)
            if searched.failure:
                return searched
            measured.seconds += searched.seconds
            measured.rounds += searched.rounds
            measured.build_seconds += searched.build_seconds
            measured.wrong = measured.wrong or searched.wrong
            if searched.clauses:
                measured.sized_by(Built(variables=searched.variables, clauses=searched.clauses))
            if past_the_limit_on_most(measured.seconds, self.seeds):
                break
        return measured

    def search_once(self, side: Side, row: Row, seed: int, builds: dict[int | None, Built]) -> Measured:
        """Solve, bound the objective one past the solution's value, solve afresh, until unsatisfiable:
        the rounds, their solve and build seconds, and the proving round's sizes."""
        border: int | None = None
        best, rounds, solving, building = None, 0, 0.0, 0.0
        while True:
            if border not in builds:
                builds[border] = self.build(side, row, border)
            built = builds[border]
            if built.failure:
                return Measured(failure=built.failure)
            answer = self.solve(built, seed, row)
            if answer is not None and "failure" in answer:
                return Measured(failure=answer["failure"])
            if answer is None:
                return Measured(seconds=[math.inf], rounds=[rounds + 1], build_seconds=[building + built.seconds])
            rounds, solving, building = rounds + 1, solving + answer["seconds"], building + built.seconds
            if not answer["satisfiable"]:
                done = Measured(seconds=[solving], rounds=[rounds], build_seconds=[building])
                done.sized_by(built)
                if best != row.expected:
                    done.wrong = f"renumbering {seed}: optimum {best}, HiGHS {row.expected}"
                return done
            true = set(answer["true"])
            if not families.holds(row.problem if border is None else families.objective_bounded(row.problem, border),
                                  true):
                return Measured(seconds=[solving], rounds=[rounds], build_seconds=[building],
                                wrong=f"renumbering {seed}: a model that breaks the bound {border}")
            best = families.value(row.problem["objective"], true)
            border = best - 1 if row.problem["minimise"] else best + 1

    def build(self, side: Side, row: Row, border: int | None = None) -> Built:
        """The side's CNF in a fresh process of its own; the objective bounded by `border` where given."""
        function, arguments = ("wcnf", [side.encoding, row.problem]) if row.suite == SOFT else \
            ("cnf", [side.encoding, row.problem, border])
        try:
            measured = run_side(BENCH / side.module, function, arguments,
                                python=self.peer_python if side.peer else sys.executable, timeout=self.limit)
        except subprocess.TimeoutExpired:
            return Built(failure=f"build past {self.limit:.0f} s")
        except subprocess.CalledProcessError as error:
            return Built(failure=last_line(error))
        formula = measured["result"]
        hard = formula[0] if row.suite == SOFT else formula
        return Built(self.written(formula), measured["seconds"],
                     max((abs(number) for clause in hard for number in clause), default=0), len(hard))

    def written(self, formula: list) -> str:
        """The file that holds the formula, named by its content: one file, and one solve per
        renumbering, for the sides that write the same clauses."""
        text = json.dumps(formula)
        path = os.path.join(self.folder, hashlib.sha256(text.encode()).hexdigest() + ".json")
        if not os.path.exists(path):
            partial = f"{path}.{threading.get_ident()}"
            with open(partial, "w") as file:
                file.write(text)
            os.replace(partial, path)
        return path

    def solve(self, built: Built, seed: int, row: Row) -> dict | None:
        """One renumbering's solve in a fresh process ({"seconds", "satisfiable" or "cost", "true"}, or
        {"failure"} where the solver's process failed); None past the limit."""
        key = (built.path, seed)
        with self.guard:
            lock = self.locks[key]
        with lock:
            if key not in self.solved:
                try:
                    self.solved[key] = run_side(SOLVING, "optimise" if row.suite == SOFT else "solve",
                                                [built.path, seed, row.problem["variables"]],
                                                timeout=self.limit)["result"]
                except subprocess.TimeoutExpired:
                    self.solved[key] = None
                except subprocess.CalledProcessError as error:
                    self.solved[key] = {"failure": f"solve failed: {last_line(error)}"}
            return self.solved[key]


def last_line(error: subprocess.CalledProcessError) -> str:
    lines = (error.stderr or "").strip().splitlines()
    return lines[-1] if lines else f"exit status {error.returncode}"


def past_the_limit_on_most(seconds: list[float], seeds: tuple[int, ...]) -> bool:
    """Whether the median is past the limit already, whatever the renumberings left would take."""
    return sum(1 for time in seconds if time == math.inf) > len(seeds) // 2


def disagreement(row: Row, answer: dict) -> str:
    """How a side's answer on a decision or on RC2 differs from the exact solver's; "" where it agrees."""
    true = set(answer["true"])
    if row.suite == SOFT:
        value = families.value(row.problem["objective"], true)
        lost = sum(coefficient for _, coefficient in row.problem["objective"]) - value
        if answer["cost"] != lost or value != row.expected or not families.holds(row.problem, true):
            return f"RC2 cost {answer['cost']} and value {value}, HiGHS value {row.expected}"
        return ""
    if answer["satisfiable"] != row.expected:
        return f"{'satisfiable' if answer['satisfiable'] else 'unsatisfiable'}, HiGHS says otherwise"
    if answer["satisfiable"] and not families.holds(row.problem, true):
        return "a model that breaks the problem"
    return ""


def selected_sides(only: list[str] | None) -> list[Side]:
    """The sides named, or whose names begin with one of the words; all without any."""
    if not only:
        return list(SIDES)
    chosen = [side for side in SIDES if any(side.name == word or side.name.startswith(word + " ") for word in only)]
    if not chosen:
        raise SystemExit(f"no side is named by {only}; the sides: {', '.join(side.name for side in SIDES)}")
    return chosen


def measured_all(rows: list[Row], sides: list[Side], bench: Bench, jobs: int) -> dict[tuple[str, str], Measured]:
    """Every side on every row, `jobs` at once, each printed as it ends."""
    results: dict[tuple[str, str], Measured] = {}
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        tasks = {pool.submit(bench.measure, side, row): (row, side) for row in rows for side in sides}
        for done, task in enumerate(as_completed(tasks), 1):
            row, side = tasks[task]
            measured = results[row.label, side.name] = task.result()
            median = measured.median
            print(f"[{done}/{len(tasks)}] {row.label} {side.name}: {measured.wrong or measured.failure or median}",
                  flush=True)
    return results


def print_tables(rows: list[Row], sides: list[Side], results: dict[tuple[str, str], Measured], limit: float,
                 renumberings: int) -> None:
    clock = f"median processor seconds of CaDiCaL 1.5.3 over renumberings 0..{renumberings - 1}"
    titles = {DECISIONS: f"decisions: {clock}", SEARCHES: f"border searches: {clock}, all rounds of a search",
              SOFT: f"soft literals through RC2: {clock}"}
    for suite, title in titles.items():
        chosen = [row for row in rows if row.suite == suite]
        if chosen:
            cells: dict[tuple[str, str], Cell] = dict(results)
            print_suite(title, [(row.label, f"{row.name} ({answer_of(row)})") for row in chosen],
                        [(side.name, side.peer) for side in sides], cells, limit, suite == SEARCHES)


def answer_of(row: Row) -> str:
    if row.suite == DECISIONS:
        return "SAT" if row.expected else "UNSAT"
    return f"optimum {row.expected}"


def dumped(rows: list[Row], sides: list[Side], results: dict[tuple[str, str], Measured],
           arguments: argparse.Namespace) -> dict:
    """The raw results: every renumbering's seconds (None past the limit), rounds, sizes, build times."""
    return {
        "settings": {"limit": arguments.limit, "renumberings": arguments.renumberings, "jobs": arguments.jobs,
                     "small": arguments.small},
        "rows": [{"suite": row.suite, "family": row.family, "label": row.label, "name": row.name,
                  "expected": row.expected} for row in rows],
        "results": {row.label: {side.name: {
            "seconds": [None if time == math.inf else time for time in results[row.label, side.name].seconds],
            "rounds": results[row.label, side.name].rounds,
            "build_seconds": results[row.label, side.name].build_seconds,
            "variables": results[row.label, side.name].variables,
            "clauses": results[row.label, side.name].clauses,
            "failure": results[row.label, side.name].failure,
            "wrong": results[row.label, side.name].wrong,
        } for side in sides} for row in rows},
    }


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--jobs", type=int, default=1, help="processes at once (builds and solves)")
    parser.add_argument("--limit", type=float, default=60.0, help="wall-clock seconds one build or solve may take")
    parser.add_argument("--renumberings", type=int, default=RENUMBERINGS,
                        help=f"renumberings (seeds 0..N-1) a median is taken over, at least {RENUMBERINGS}")
    parser.add_argument("--only", nargs="+", help="the sides named, or whose names begin with these words")
    parser.add_argument("--family", nargs="+", choices=FAMILIES, help="these families only")
    parser.add_argument("--small", action="store_true", help="small instances, to check the sides agree")
    parser.add_argument("--peer-python", default=os.environ.get("VX_BENCH_PEER_PYTHON", sys.executable),
                        help="the interpreter that has the peers (default $VX_BENCH_PEER_PYTHON, else this one)")
    parser.add_argument("--json", default=os.path.join(tempfile.gettempdir(), "pb_solving.json"),
                        help="where the raw results go")
    arguments = parser.parse_args()
    if arguments.renumberings < RENUMBERINGS:
        parser.error(f"a median takes at least {RENUMBERINGS} renumberings")
    sides = selected_sides(arguments.only)
    rows = rows_of(SMALL if arguments.small else FULL, set(arguments.family) if arguments.family else None)
    print(f"{len(rows)} instances x {len(sides)} sides, {arguments.jobs} at once, limit {arguments.limit:.0f} s;"
          f" load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores", flush=True)
    with tempfile.TemporaryDirectory() as folder:
        results = measured_all(rows, sides, Bench(arguments.limit, tuple(range(arguments.renumberings)), folder,
                                                      arguments.peer_python),
                               arguments.jobs)
    print_tables(rows, sides, results, arguments.limit, arguments.renumberings)
    with open(arguments.json, "w") as file:
        json.dump(dumped(rows, sides, results, arguments), file, indent=1)
    print(f"\nraw results: {arguments.json}; load average at the end {os.getloadavg()[0]:.1f}")
    wrong = [f"{side.name} on {row.name}: {results[row.label, side.name].wrong}"
             for row in rows for side in sides if results[row.label, side.name].wrong]
    assert not wrong, "sides disagree with the exact solver:\n" + "\n".join(wrong)


if __name__ == "__main__":
    main()
