"""The engine's formula encoder as a model's road: the model's description handed
over as names, sizes and text, encoded natively at the build.

The encoder refuses in its own types what the package words in its own terms:
`ke.Contradiction`, `ke.SumWithoutBound` and `ke.UnknownName`, each mapped here
to the words clause assembly uses.
"""

import math
import typing

import halvex.kelvo_engine as ke

from vx_encoder.core.pseudo_boolean.constraint_arguments import Foralls, refuse_unknown_name
from vx_encoder.core.utilities.refusal import refuse
from vx_encoder.core.vx_logger import log_i, log_w
from vx_encoder.encode.expressions import Expression
from vx_encoder.encode.model_road import ModelKind, TargetBound
from vx_encoder.encode.road_refusals import (TARGET_CONTRADICTION, refuse_contradiction, refuse_sum_without_bound,
                                             target_bound)
from vx_encoder.encode.variables import Index, Variable
from vx_encoder._exceptions import BuildError, FormulaError


class FormulaEncoderRoad:
    """Hands the model's description to the engine's formula encoder, made at its first use.

    Args:
        kmanager: The engine manager, which makes the encoder.
        name: The model's name.
        indexes: The model's indexes by name, kept as the same dict: an unknown
            name among them is an index without values.
    """

    build_label = "formula encoder"

    def __init__(self, kmanager: typing.Optional[ke.manager], name: str,
                 indexes: typing.Mapping[str, Index]) -> None:
        self._kelvo_manager = kmanager
        self._model_name = name
        self._indexes = indexes
        self._encoder: typing.Optional[ke.formula_encoder] = None
        # The engine numbers the cells from 1 in creation order.
        self._next_number = 1

    def __made_encoder(self) -> ke.formula_encoder:
        if self._encoder is None:
            if self._kelvo_manager is None:
                refuse(BuildError, "Kelvo manager is not set or empty")
            self._encoder = self._kelvo_manager.create_formula_encoder(self._model_name)
        return self._encoder

    # --- variables ---

    @property
    def next_variable_number(self) -> int:
        return self._next_number

    def check_variable_name(self, name: str) -> None:
        """The encoder refuses the names its own reader needs, when it takes the variable."""

    def add_variable(self, variable: Variable) -> None:
        encoder = self.__made_encoder()
        sizes = list(variable.indexes.values())
        try:
            encoder.create_variables(variable.name, sizes)
        except ValueError as error:
            refuse(ValueError, str(error))
        self._next_number += math.prod(sizes)

    # --- constraints and the target ---

    def add_hard(self, constraint: Expression, foralls: Foralls) -> None:
        encoder = self.__made_encoder()
        text = str(constraint)
        try:
            encoder.add_constraint(text, foralls.text)
        except ke.Contradiction:
            refuse_contradiction()
        except ke.SumWithoutBound:
            refuse_sum_without_bound(text)
        except ke.UnknownName as refusal:
            refuse_unknown_name(refusal.name, self._indexes)

    def add_soft(self, constraint: Expression, weight: int, minimization: bool, foralls: Foralls) -> None:
        encoder = self.__made_encoder()
        try:
            encoder.add_soft_constraint(str(constraint), foralls.text, weight, minimization)
        except ke.UnknownName as refusal:
            refuse_unknown_name(refusal.name, self._indexes)

    def add_target(self, target: Expression) -> bool:
        """The encoder keeps the target as its objective: the model's kind stays as it is."""
        encoder = self.__made_encoder()
        try:
            encoder.add_target(str(target))
        except ke.UnknownName as refusal:
            refuse_unknown_name(refusal.name, self._indexes)
        return False

    # --- builds ---

    def build(self, kind: ModelKind, bound: typing.Optional[TargetBound],
              start_line: str) -> typing.Optional[ke.wcnf_storage]:
        """The encoder bounds its target by `bound` when it has one, as clause
        assembly does; without a target the bound is ignored."""
        log_i(start_line)
        encoder = self.__made_encoder()
        checked = None if bound is None or encoder.get_objective() is None else target_bound(*bound)
        try:
            if checked is None:
                encoder.generate_cnf()
            else:
                encoder.generate_cnf(*checked)
        except ke.Contradiction:
            refuse(FormulaError, TARGET_CONTRADICTION)
        if checked is None and encoder.get_objective() is not None:
            # A target is no clause without its bound; the build must not lose it unsaid.
            log_w("The target is not written into the " + ("WCNF" if kind is ModelKind.WEIGHTED else "CNF")
                  + ": the formula encoder keeps it as its objective")
        return encoder.get_cnf_storage()

    def storage(self) -> typing.Optional[ke.wcnf_storage]:
        return None if self._encoder is None else self._encoder.get_cnf_storage()

    def mapping(self) -> typing.Optional[ke.var_mapping]:
        return None if self._encoder is None else self._encoder.get_var_mapping()

    # --- witnesses, metrics and forgetting: the encoder's, once it exists ---

    def save_metrics_json(self, filename: typing.Any) -> typing.Any:
        return False if self._encoder is None else self._encoder.save_metrics_json(filename)

    def save_metrics_csv(self, filename: typing.Any) -> typing.Any:
        return False if self._encoder is None else self._encoder.save_metrics_csv(filename)

    def set_witness(self, witness: typing.Any) -> None:
        if self._encoder is not None:
            self._encoder.set_witness(witness)

    def set_another_witness(self, witness: typing.Any) -> None:
        if self._encoder is not None:
            self._encoder.set_another_witness(witness)

    def check_another_witness(self) -> typing.Any:
        return False if self._encoder is None else self._encoder.check_another_witness()

    def reset(self) -> bool:
        if self._encoder is None:
            return False
        self._encoder.reset()
        self._next_number = 1
        return True
