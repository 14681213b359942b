"""The clauses of one pseudo-Boolean model, collected into one engine storage,
and the variable mapping of its model variables and auxiliary variables.

A constraint arrives as its text, or as the engine's reading of the host's
clauses (`ke.ReadConstraint`), and takes one road: one native call
(`native.ModelQueues`) reads it and numbers its instances into the queue of
its kind, and answers with what is left to the host: a text the engine
declines or a constraint that never or always holds goes back to the caller,
a reading whose literal texts the host must evaluate is evaluated here and
handed back. A constraint is numbered when it arrives, so that a bad one is
refused by the call that adds it; it is flushed when the next constraint of
its kind arrives or a build starts. Flushed clauses go into the storage in
batches before anything reads the storage (a build, the target,
`cnf_storage`): a model of many small constraints pays one write per batch,
not one per constraint. A write either writes every clause of its batch or
leaves the storage as it was.
"""

import typing as tp
from dataclasses import dataclass
from functools import reduce
from operator import mul

import halvex.kelvo_engine as ke
import halvex.kelvo_engine.bxpr as bx
from vx_encoder import _vx_native as native
from vx_encoder.core.pseudo_boolean.clause_queues import write_batches
from vx_encoder.core.pseudo_boolean.constraint_arguments import NO_FORALLS, Foralls, checked_weights
from vx_encoder.core.dumper import reduce_ex
from vx_encoder.core.pseudo_boolean.mapping_parts import (MappingPart, ModelVariable, add_part, entries_of,
                                                          largest_number_of)
from vx_encoder.core.pseudo_boolean.model_readings import add_model_variables, evaluated_instances, out_of_range_error

# Flushed clauses wait for their write until a batch holds this many clauses
# or constraints: the storage takes them in one call, and a batch of big
# constraints is written before it costs much memory.
_BATCH_CLAUSES = 1 << 16
_BATCH_CONSTRAINTS = 1 << 12

_QUEUED = native.Queuing.queued
_BATCH_FULL = native.Queuing.batch_full
_NEVER_HOLDS = native.Queuing.never_holds
_HOST_EVALUATES = native.Queuing.host_evaluates


@dataclass
class _Target:
    """Where the target's clauses and mapping part sit, so that a new target
    can replace them; the queues keep its block clear of what is added after it."""
    first_clause: int
    count_clauses: int
    mapping: tp.List[MappingPart]
    withdrawn: bool = False


class FormulaContainer:
    """The clauses of one pseudo-Boolean model, collected into one engine storage with the variable mapping.

    Args:
        target_variables: The model's variables by name, kept as the same dict.
        shift_target_variable: The first number of the auxiliary blocks.
        reader: The model's constraint reader, which holds the same variables;
            without one the container keeps its own.
    """

    def __init__(self, target_variables, shift_target_variable: int,
                 reader: tp.Optional[ke.ConstraintReader] = None):
        self._target_variables = target_variables
        self._reader = reader
        # A reader of the container's own takes the model's variables as the model adds them.
        self._reads_on_its_own = reader is None
        self._read_variables = 0
        self._queues = native.ModelQueues(shift_target_variable, _BATCH_CLAUSES, _BATCH_CONSTRAINTS)
        self._cnf_stor = self.__create_cnf_storage()
        # A model variable's part is the variable itself: its cells are
        # spelled out only when the whole mapping is asked for.
        self._mappings: tp.List[MappingPart] = list(target_variables.values())
        self._target: tp.Optional[_Target] = None

    @property
    def hard_weight(self) -> int:
        """The weight of a hard clause: 1 plus every soft weight written."""
        return self._queues.soft.weight_limit

    @property
    def mapping(self) -> tp.Dict[str, int]:
        """The variable mapping: names (``x[1,2]``, auxiliaries) to numbers."""
        return reduce_ex(entries_of(part) for part in self.__mapping_parts())

    def var_mapping(self) -> ke.var_mapping:
        """The engine's mapping of the same entries, in the same order, filled
        in bulk: a model variable's cells, or a constraint's auxiliaries, go in with one call."""
        var_mapping = ke.var_mapping()
        for part in self.__mapping_parts():
            add_part(var_mapping, part)
        return var_mapping

    @property
    def largest_variable(self) -> int:
        """The largest number of the mapping, 0 when it is empty."""
        return max((largest_number_of(part) for part in self.__mapping_parts()), default=0)

    @property
    def num_clauses(self) -> int:
        """The number of clauses of the constraints added."""
        return self._queues.clauses

    @property
    def first_free_variable(self) -> int:
        """Where the next constraint's auxiliary block, or an adopted
        variable's cells, begin: after every block, the target's included."""
        return self._queues.first_free

    def cnf_storage(self) -> tp.Optional[ke.wcnf_storage]:
        """The container's storage, the same object at every call, holding every flushed clause.

        Returns:
            The ``wcnf_storage``.
        """
        self.__write_flushed()
        return self._cnf_stor

    def add_hard_text(self, text: str, foralls: Foralls) -> native.Queuing:
        """Read a hard constraint's text with the model's reader and number it
        for every combination of its ``foralls`` values. Its clauses join the
        storage when the next hard constraint arrives or at a build.

        Args:
            text: The constraint's expression text.
            foralls: The indexes' names, the text's index names in order, and their values.

        Returns:
            ``declined`` for a text the engine leaves to the host, which reads
            it and hands its reading to `add`; ``never_holds`` and
            ``always_holds`` for a constraint that adds nothing, which the
            caller words (the cells of one that always holds are checked);
            ``queued`` otherwise.

        Raises:
            IndexError: Index values lie outside a variable's dimensions.
            TypeError: An operand has the wrong kind.
            ValueError: The text cannot be read, or its encoding needs more
                clauses than one comparison may take.
        """
        return self.__queue(self._queues.add_hard_text, foralls, self.__reader(), text, foralls.names,
                            foralls.values)

    def add_soft_text(self, text: str, foralls: Foralls, weight: int, minimization: bool) -> native.Queuing:
        """Read a soft constraint's term and number it as `add_hard_text` does,
        one unit clause of weight ``|weight * c|`` per entry c, on the side that
        makes the sum smaller (minimization) or larger.

        Raises:
            ValueError: The weight limit, 1 plus every soft weight, would pass 2^63 - 1.
        """
        return self.__queue(self._queues.add_soft_text, foralls, self.__reader(), text, foralls.names,
                            foralls.values, weight, minimization)

    def add_target_text(self, text: str) -> native.Queuing:
        """Read the bounded target's text and number it at once, as `add_target` does."""
        answer = self.__queue(self._queues.add_target_text, NO_FORALLS, self.__reader(), text)
        if answer is _QUEUED:
            self.__place_target()
        return answer

    def add(self, reading: ke.ReadConstraint, foralls: Foralls, soft: bool) -> native.Queuing:
        """Number a constraint as the engine read it for every combination of its ``foralls`` values.

        Its clauses join the storage when the next constraint of its kind arrives or at a build.

        Args:
            reading: The engine's reading of the host's clauses.
            foralls: The indexes' names, the reading's in order, and their values.
            soft: Whether it is a soft constraint, its clauses weighted.

        Returns:
            ``never_holds`` and ``always_holds`` for a reading that adds
            nothing (the cells of one that always holds are checked),
            ``queued`` otherwise.

        Raises:
            IndexError: Index values lie outside a variable's dimensions.
            ValueError: The weight limit, 1 plus every soft weight, would pass 2^63 - 1.
        """
        return self.__queue(self._queues.add_reading, foralls, reading, foralls.values, soft)

    def add_target(self, reading: ke.ReadConstraint) -> native.Queuing:
        """Number the bounded target at once, replacing an earlier target: its
        block starts after the blocks of the hard and soft constraints.

        Returns:
            ``never_holds`` and ``always_holds`` for a reading that adds
            nothing, ``queued`` otherwise.
        """
        answer = self.__queue(self._queues.add_target_reading, NO_FORALLS, reading)
        if answer is _QUEUED:
            self.__place_target()
        return answer

    def add_hard_constraint(self, template_constraint: bx.BaseExpr, foralls: tp.Dict[str, tp.Sequence[int]],
                            shift_pb_variable: int, shift_bx_variable: int) -> None:
        """Instantiate a hard constraint's clause template for every combination of its ``foralls`` values.

        Args:
            template_constraint: The clause template, a formula in clause form.
            foralls: Each index's name with its integer values.
            shift_pb_variable: The encoder's auxiliaries per instance.
            shift_bx_variable: The Tseytin auxiliaries per instance.

        Raises:
            ValueError: A literal is neither a variable call nor an auxiliary name, or
                an auxiliary lies outside its instance's block.
            IndexError: Index values lie outside a variable's dimensions.
            TypeError: A ``foralls`` value is not an integer.
        """
        read_once = Foralls(foralls)
        _refuse_if_never_holding(self.add(self.__reading_of(template_constraint, read_once, shift_pb_variable,
                                                            shift_bx_variable), read_once, soft=False))

    def add_soft_formula(self, template_constraint: bx.BaseExpr, weights: tp.Sequence[int],
                         foralls: tp.Dict[str, tp.Sequence[int]], shift_pb_variable: int,
                         shift_bx_variable: int) -> None:
        """Instantiate a soft constraint's clause template for every combination of its ``foralls`` values.

        Args:
            template_constraint: The clause template, as for `add_hard_constraint`.
            weights: One weight per template clause; a clause of weight 0 is dropped.
            foralls: Each index's name with its integer values.
            shift_pb_variable: The encoder's auxiliaries per instance.
            shift_bx_variable: The Tseytin auxiliaries per instance.

        Raises:
            ValueError: A literal cannot be numbered, the weights do not fit, a
                clause's weight or the weight limit would pass 2^63 - 1.
            IndexError: Index values lie outside a variable's dimensions.
            TypeError: A ``foralls`` value is not an integer.
        """
        read_once = Foralls(foralls)
        self.add(self.__reading_of(template_constraint, read_once, shift_pb_variable, shift_bx_variable, weights),
                 read_once, soft=True)

    def add_target_constraint(self, template_constraint: bx.BaseExpr, foralls: tp.Dict[str, tp.Sequence[int]],
                              shift_pb_variable: int, shift_bx_variable: int) -> None:
        """Instantiate the target's clause template at once, replacing an earlier target."""
        _refuse_if_never_holding(self.add_target(self.__reading_of(template_constraint, Foralls(foralls),
                                                                   shift_pb_variable, shift_bx_variable)))

    def reset_target(self) -> None:
        """Withdraws the target. Its clauses and mapping part stay in place for
        the build that has just been made; the next target or build removes
        them first."""
        if self._target is not None:
            self._target.withdrawn = True

    def adopt_variable(self, variable: ModelVariable) -> None:
        """Takes in a model variable created after the container: its cells
        must begin at the first free number, which moves past them, and its
        map joins the mapping."""
        first_free = self.first_free_variable
        if variable.st_shift != first_free:
            raise ValueError(f"Variable {variable.name} starts at number {variable.st_shift}, but the container's "
                             f"first free number is {first_free}")
        self.__mapping_parts().append(variable)
        self._queues.skip_to(first_free + reduce(mul, variable.indexes.values(), 1))

    def build_cnf_formula(self, name_formula: str) -> None:
        """Write the pending hard constraints and the header (name, variable and clause counts).

        Args:
            name_formula: The model's name.
        """
        self.__drop_withdrawn_target()
        self.__write([self._queues.hard], with_pending=True)
        self.__write_header(name_formula)

    def build_wcnf_formula(self, name_formula: str) -> None:
        """Write the pending hard and soft constraints, the header and the weight limit.

        Args:
            name_formula: The model's name.
        """
        self.__drop_withdrawn_target()
        self.__write([self._queues.hard, self._queues.soft], with_pending=True)
        self.__write_header(name_formula)
        self._cnf_stor.set_weight_limit(self.hard_weight)

    def __write_header(self, name_formula: str) -> None:
        # The count of what is stored: pending soft constraints at a CNF
        # build are not, a withdrawn target no longer is.
        self._cnf_stor.set_model_name(name_formula)
        self._cnf_stor.set_variable_count(self.largest_variable)
        self._cnf_stor.set_clause_count(len(self._cnf_stor))

    def __queue(self, add: tp.Callable[..., native.Queuing], foralls: Foralls, *arguments: tp.Any) -> native.Queuing:
        """The queues' answer to add(*arguments), what the host does for it done:
        a reading's literal texts evaluated and handed back, a full batch written."""
        try:
            answer = add(*arguments)
        except native.CellOutOfRange as error:
            raise out_of_range_error(self._target_variables, self._queues.constraints, *error.args) from None
        if answer is _QUEUED:
            return answer
        if answer is _HOST_EVALUATES:
            queues = self._queues
            answer = queues.add_evaluated(evaluated_instances(queues.held_reading, foralls, queues.held_block,
                                                              queues.constraints, self._target_variables))
        if answer is _BATCH_FULL:
            self.__write_flushed()
            return _QUEUED
        return answer

    def __place_target(self) -> None:
        """Writes the target just numbered after every flushed clause, in place of an earlier target."""
        queue = self._queues.target
        clauses = queue.pending_clauses
        self.__write_flushed()
        first_clause = self._cnf_stor.get_hard_clause_count()
        write_batches(self._cnf_stor, [queue], with_pending=True)
        if self._target is not None:
            # The earlier target's clauses stand before the new ones.
            first_clause -= self._target.count_clauses
            self.__drop_target()
        target = _Target(first_clause, clauses, queue.take_flushed_names())
        self._mappings.extend(target.mapping)
        self._target = target

    def __reading_of(self, template: bx.BaseExpr, foralls: Foralls,
                     shift_pb_variable: int, shift_bx_variable: int,
                     weights: tp.Optional[tp.Sequence[int]] = None) -> ke.ReadConstraint:
        """A clause template, a formula in clause form, as the engine reads the host's clauses."""
        weights = [] if weights is None else checked_weights(weights, _clause_count(template))
        return ke.read_formula_template(template, foralls.names, self.__reader(), shift_pb_variable,
                                        shift_bx_variable, weights)

    def __reader(self) -> ke.ConstraintReader:
        """The model's reader, which the model gives its variables as it
        creates them; or the container's own, which takes the model's
        variables here as the model adds them: the model only adds them."""
        if not self._reads_on_its_own:
            return tp.cast(ke.ConstraintReader, self._reader)
        if self._reader is None:
            self._reader = ke.ConstraintReader()
        variables = list(self._target_variables.items())
        add_model_variables(self._reader, variables[self._read_variables:])
        self._read_variables = len(variables)
        return self._reader

    def __mapping_parts(self) -> tp.List[MappingPart]:
        """The mapping's parts in order, the auxiliaries of every constraint flushed so far included."""
        self._mappings.extend(self._queues.hard.take_flushed_names())
        return self._mappings

    def __write_flushed(self) -> None:
        self.__write([self._queues.hard, self._queues.soft], with_pending=False)

    def __write(self, queues: tp.List[native.ConstraintQueue], with_pending: bool) -> None:
        """Writes the queues' flushed clauses, with_pending their pending ones
        too, into the storage, hard ones first: all or none."""
        if with_pending:
            # The other kind's flushed clauses stand before these, as they were flushed before.
            self.__write_flushed()
        write_batches(self._cnf_stor, queues, with_pending)

    def __drop_withdrawn_target(self) -> None:
        if self._target is not None and self._target.withdrawn:
            self.__drop_target()
            self._queues.forget_target()

    def __drop_target(self) -> None:
        target = self._target
        if target is None:
            return
        self.__write_flushed()
        self._cnf_stor.remove_hard_clauses(target.first_clause, target.count_clauses)
        self._mappings = [part for part in self.__mapping_parts() if not any(part is own for own in target.mapping)]
        self._target = None

    def __create_cnf_storage(self) -> ke.wcnf_storage:
        return ke.wcnf_storage()


def _refuse_if_never_holding(answer: native.Queuing) -> None:
    """A clause template that is the constant false, handed to the container itself, has no instances."""
    if answer is _NEVER_HOLDS:
        raise ValueError("a constraint that never holds has no instances")


def _clause_count(template: bx.BaseExpr) -> int:
    """The clauses of a formula in clause form: none in true, a conjunction's conjuncts, else the one."""
    if isinstance(template, bx.One):
        return 0
    return len(template.get_args()) if isinstance(template, bx.And) else 1
