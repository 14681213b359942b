"""The one protocol of a pseudo-Boolean model's two roads, and the model's kind.

A `Model` checks what both roads share (types, names, flags, other models'
variables, the kind's rules) and hands everything else to the road it chose
when it was made: clause assembly (`encode/clause_assembly_road.py`), which
reads each constraint into clauses as it arrives, or the engine's formula
encoder (`encode/formula_encoder_road.py`), which takes the whole description
as text and encodes it at the build.
"""

import enum
import typing

import halvex.kelvo_engine as ke

from vx_encoder.core.pseudo_boolean.constraint_arguments import Foralls
from vx_encoder.encode.expressions import Expression
from vx_encoder.encode.variables import Variable

# A target's border and direction as the caller gave them to build_cnf.
TargetBound = typing.Tuple[typing.Any, typing.Any]


class ModelKind(enum.Enum):
    """What a model takes besides hard constraints, which fixes its build. Hard
    constraints come first: once a model is no longer OPEN it takes none."""
    OPEN = "open"  # hard constraints only: build_cnf
    TARGET = "target"  # a target its road bounds at build_cnf(border, minimization)
    WEIGHTED = "weighted"  # soft constraints: build_wcnf


class ModelRoad(typing.Protocol):
    """What a model hands its road once its own checks have passed."""

    # The road's name in a build's end line; empty for clause assembly, the default road.
    build_label: str

    @property
    def next_variable_number(self) -> int:
        """The first number of the next variable's cells."""

    def check_variable_name(self, name: str) -> None:
        """Refuses a name the road's reading of the text would misread, before the sizes are checked."""

    def add_variable(self, variable: Variable) -> None:
        """Takes a new variable, its cells from `next_variable_number`."""

    def add_hard(self, constraint: Expression, foralls: Foralls) -> None:
        """Takes a hard constraint for every combination of the foralls values."""

    def add_soft(self, constraint: Expression, weight: int, minimization: bool, foralls: Foralls) -> None:
        """Takes a soft constraint, a sum of weighted literals, for every combination of the foralls values."""

    def add_target(self, target: Expression) -> bool:
        """Takes a target, replacing an earlier one. True when the road keeps it
        for build_cnf's bound, which makes the model's kind TARGET."""

    def build(self, kind: ModelKind, bound: typing.Optional[TargetBound],
              start_line: str) -> typing.Optional[ke.wcnf_storage]:
        """The finished storage of a build of the model's kind, a target bounded
        by `bound` (None without one); the road logs `start_line` once what
        comes before the build proper is done."""

    def storage(self) -> typing.Optional[ke.wcnf_storage]:
        """The storage the builds fill, or None before the road has one."""

    def mapping(self) -> typing.Optional[ke.var_mapping]:
        """A new engine mapping of the variables' names to numbers, or None while there is none."""

    def save_metrics_json(self, filename: typing.Any) -> typing.Any:
        """The road's metrics written as JSON; False where it keeps none."""

    def save_metrics_csv(self, filename: typing.Any) -> typing.Any:
        """The road's metrics written as CSV; False where it keeps none."""

    def set_witness(self, witness: typing.Any) -> None:
        """Keeps a solver's witness where the road checks witnesses."""

    def set_another_witness(self, witness: typing.Any) -> None:
        """Keeps a second witness where the road checks witnesses."""

    def check_another_witness(self) -> typing.Any:
        """Whether the other witness agrees with the first; False where the road checks none."""

    def reset(self) -> bool:
        """Forgets everything where the road can: True when its variables'
        names and numbers are free again."""
