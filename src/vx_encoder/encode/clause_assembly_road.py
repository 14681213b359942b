"""Clause assembly, a model's default road: each constraint is read into clauses as it arrives.

A constraint's road (docs/architecture.md): its text, read and numbered into
the queue of its kind in one native call (`FormulaContainer.add_hard_text`,
`add_soft_text`, `add_target_text`); where the engine declines the text, the
engine's reading of the host's clauses, numbered alike (`FormulaContainer.add`).
The target is kept unread until build_cnf bounds it.
"""

import math
import typing

import halvex.kelvo_engine as ke
import halvex.kelvo_engine.bxpr as bx
import halvex.kelvo_engine.pbct as pb

from vx_encoder.core.formula_container import FormulaContainer
from vx_encoder.core import pboperations, formulapb, manager, variable
from vx_encoder.core.pseudo_boolean.constraint_arguments import Foralls, checked_weights, refuse_unknown_name
from vx_encoder.core.pseudo_boolean.engine_assumptions import BXPR_AUXILIARY_PREFIX, debug_shown
from vx_encoder.core.utilities.expression_evaluator import evaluate_expression_text
from vx_encoder.core.utilities.refusal import refuse
from vx_encoder.core.vx_logger import log_d, log_i, log_t, log_w
from vx_encoder.encode.expressions import Expression
from vx_encoder.encode.host_comparisons import HostComparisons
from vx_encoder.encode.model_road import ModelKind, TargetBound
from vx_encoder.encode.road_refusals import (TARGET_CONTRADICTION, caller_source_line, refuse_a_name_the_text_relies_on,
                                             refuse_contradiction, refuse_sum_without_bound, target_bound)
from vx_encoder.encode.variables import Index, Variable
from vx_encoder._exceptions import BuildError, FormulaError
from vx_encoder import _vx_native as native

# A float is written into the text as the host prints it; these two are no
# literals, so the evaluation names them, to refuse them as any float is.
_FLOATS_IN_TEXT = {"nan": float("nan"), "inf": float("inf")}

# The host evaluates every text when this is off: the other road, for tests.
_ENGINE_READS_TEXTS = True

# What the container answers a constraint with, where the road must act.
_QUEUED = native.Queuing.queued
_DECLINED = native.Queuing.declined
_NEVER_HOLDS = native.Queuing.never_holds
_ALWAYS_HOLDS = native.Queuing.always_holds


class ClauseAssemblyRoad:
    """Reads each constraint into the clauses of the model's `FormulaContainer` as it arrives.

    Args:
        name: The model's name, written into the storage.
        indexes: The model's indexes by name, kept as the same dict: the host's
            evaluation names them.
    """

    build_label = ""

    def __init__(self, name: str, indexes: typing.Mapping[str, Index]) -> None:
        self._model_name = name
        self._indexes = indexes
        self._variables: typing.Dict[str, Variable] = {}
        self._next_number = 0
        self._container: typing.Optional[FormulaContainer] = None
        self._target: typing.Optional[Expression] = None
        self._manager = manager.Manager()
        self._formulas_dir = {
            "Sum": pboperations.Sum,
            "FormulaPB": formulapb.FormulaPB,
            "bx": bx,
            "pb": pb,
            "manager": self._manager,
        }
        # The model's variables held by the engine, and the shapes of its constraints read so far.
        self._reader = ke.ConstraintReader()

    # --- variables ---

    @property
    def next_variable_number(self) -> int:
        # Once the container exists it owns the numbering: a later variable
        # starts after every auxiliary block and joins the mapping.
        return self._next_number if self._container is None else self._container.first_free_variable

    def check_variable_name(self, name: str) -> None:
        refuse_a_name_the_text_relies_on("Variable", name)

    def add_variable(self, variable: Variable) -> None:
        name = variable.name
        self._manager.registration_generator_variables(name)
        self._variables[name] = variable
        sizes = list(variable.indexes.values())
        self._reader.add_variable(name, sizes, variable.st_shift)
        if self._container is not None:
            self._container.adopt_variable(variable)
        self._next_number += math.prod(sizes)

    # --- constraints and the target ---

    def add_hard(self, constraint: Expression, foralls: Foralls) -> None:
        container = self.__container()
        text = str(constraint)
        answer = container.add_hard_text(text, foralls) if _ENGINE_READS_TEXTS else _DECLINED
        if answer is _QUEUED:
            return
        if answer is _DECLINED:
            reading = self.__read_by_the_host("Constraint", self.__host_hard_reading, text, foralls.names)
            log_t("Enumerating hard utility variables")
            answer = container.add(reading, foralls, soft=False)
        if answer is _NEVER_HOLDS:
            refuse_contradiction()
        if answer is _ALWAYS_HOLDS:
            source, line = caller_source_line()
            log_w("Redundant constraint was detected in formula " + source + ", line " + line)

    def add_soft(self, constraint: Expression, weight: int, minimization: bool, foralls: Foralls) -> None:
        container = self.__container()
        text = str(constraint)
        if debug_shown():
            log_d("Building soft constraint: " + text)
        answer = container.add_soft_text(text, foralls, weight, minimization) if _ENGINE_READS_TEXTS else _DECLINED
        if answer is _DECLINED:
            reading = self.__read_by_the_host("Soft constraint", self.__host_soft_reading, constraint, foralls.names,
                                              weight, minimization)
            container.add(reading, foralls, soft=True)

    def add_target(self, target: Expression) -> bool:
        self.__container()
        if self._target is not None:
            log_w("Target already used")
        self._target = target
        return True

    def __container(self) -> FormulaContainer:
        if self._container is None:
            self._container = FormulaContainer(self._variables, self._next_number, self._reader)
        return self._container

    # --- builds ---

    def build(self, kind: ModelKind, bound: typing.Optional[TargetBound],
              start_line: str) -> typing.Optional[ke.wcnf_storage]:
        if kind is ModelKind.TARGET and bound is not None:
            self.__build_target(*target_bound(*bound))
        log_i(start_line)
        container = self._container
        if container is None:
            refuse(BuildError, "The model doesn't contain any formula container")
        if kind is ModelKind.WEIGHTED:
            container.build_wcnf_formula(self._model_name)
        else:
            container.build_cnf_formula(self._model_name)
        if kind is ModelKind.TARGET:
            # This build's target stays in the storage; the next build replaces it.
            container.reset_target()
        return container.cnf_storage()

    def __build_target(self, border: int, minimization: bool) -> None:
        container = self.__container()
        target = typing.cast(Expression, self._target)
        bounded = target <= border if minimization else target >= border
        log_i("Building target")
        text = str(bounded)
        answer = container.add_target_text(text) if _ENGINE_READS_TEXTS else _DECLINED
        if answer is _DECLINED:
            reading = self.__read_by_the_host("Constraint", self.__host_hard_reading, text, [])
            log_d("Enumerating target utility variables")
            answer = container.add_target(reading)
        if answer is _NEVER_HOLDS:
            refuse(FormulaError, TARGET_CONTRADICTION)
        if answer is _ALWAYS_HOLDS:
            log_w("Redundant constraint was detected in target")

    def storage(self) -> typing.Optional[ke.wcnf_storage]:
        return None if self._container is None else self._container.cnf_storage()

    def mapping(self) -> typing.Optional[ke.var_mapping]:
        if self._container is None:
            return None
        var_mapping = self._container.var_mapping()
        if len(var_mapping) == 0:
            return None
        var_mapping.build_inverse_map()
        return var_mapping

    # Witnesses and metrics are the formula encoder's: this road keeps none, and forgets nothing.

    def save_metrics_json(self, filename: typing.Any) -> bool:
        return False

    def save_metrics_csv(self, filename: typing.Any) -> bool:
        return False

    def set_witness(self, witness: typing.Any) -> None:
        pass

    def set_another_witness(self, witness: typing.Any) -> None:
        pass

    def check_another_witness(self) -> bool:
        return False

    def reset(self) -> bool:
        return False

    # --- the host's road, for a text the engine declines ---

    def __read_by_the_host(self, what: str, read: typing.Callable[..., ke.ReadConstraint],
                           *arguments: typing.Any) -> ke.ReadConstraint:
        """The engine's reading of the host's clauses of a text, read(*arguments),
        where the engine declined the text: why is written at debug level."""
        if _ENGINE_READS_TEXTS and debug_shown():
            log_d(what + " read by the host: " + self._reader.declined)
        try:
            return read(*arguments)
        except NameError as error:
            refuse_unknown_name(error.name, self._indexes)
        finally:
            self._manager.reset()

    def __host_hard_reading(self, text: str, names: typing.List[str]) -> ke.ReadConstraint:
        """The host's Tseytin form of the text, read by the engine with the
        cells the encoding folded away (a zero coefficient, a tautology), which
        must lie inside their variables all the same."""
        # The engine encodes the comparisons by their polarity, as in every text it reads.
        comparisons = HostComparisons(self._manager)
        formula = comparisons.encoded(self.__boolean_formula(text, FormulaPB=comparisons))
        template = formula.tseytin(self._manager.bx_context, BXPR_AUXILIARY_PREFIX)
        kept = {str(kept_variable) for kept_variable in template.support()}
        # The cells the evaluation named are the registry's own entries with a
        # call's "(" (the encoder's auxiliaries come in blocks or without one).
        folded = [name for name in self._manager.name2pb.single_entries() if "(" in name and name not in kept]
        # The constraint's own context: the Tseytin conversion named its new variables from 0.
        return ke.read_formula_template(template, names, self._reader, self._manager.cnt_pbvar,
                                        self._manager.bx_context.fresh_variable_count(BXPR_AUXILIARY_PREFIX), [],
                                        folded)

    def __host_soft_reading(self, constraint: Expression, names: typing.List[str], weight: int,
                            minimization: bool) -> ke.ReadConstraint:
        """The host's weighted literals of the term, read by the engine; one of weight 0 is only checked."""
        template, weights = self.__evaluate(str((weight * constraint).maxsat(minimization)))
        weights = checked_weights(weights, len(weights))
        return ke.read_formula_template(template, names, self._reader, 0, 0, weights)

    def __boolean_formula(self, text: str, **overrides: typing.Any) -> bx.BaseExpr:
        formula = self.__evaluate(text, **overrides)
        if isinstance(formula, variable.Variable):
            formula = formula.to_bx()
        if isinstance(formula, pboperations.PBBaseOp):
            refuse_sum_without_bound(text)
        if not isinstance(formula, bx.BaseExpr):
            refuse(FormulaError, "A hard constraint needs a comparison or a Boolean formula, not "
                                 + type(formula).__name__ + ": " + text)
        return formula

    def __evaluate(self, text: str, **overrides: typing.Any) -> typing.Any:
        namespace = {**_FLOATS_IN_TEXT, **self._formulas_dir, **self._indexes, **self._manager.name2genvar}
        return evaluate_expression_text(text, {**namespace, **overrides})
