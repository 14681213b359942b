"""Instantiation of clause templates: every combination of index values of a
constraint gives one instance of its template, whose literals are numbered
and queued for the constraint's storage.

Every template is first read by the engine (`ke.ReadConstraint`): a
template of literal texts is read into its structured form (variable calls
over affine index arithmetic, quoted auxiliary names) and numbered natively;
a template whose index arithmetic the engine does not read for all instances
at once, or passes 64 bits, is evaluated by the host as one list
comprehension and numbered by the same queue, with identical results.
"""

import typing as tp
from abc import ABC, abstractmethod
from dataclasses import dataclass
from functools import reduce
from operator import index as as_integer
from operator import ior

import numpy as np

import halvex.kelvo_engine as ke
from vx_encoder import _vx_native as native
from vx_encoder.core.engine_assumptions import BXPR_AUXILIARY_PREFIX, PBCT_AUXILIARY_PREFIX
from vx_encoder.core.clause_queues import write_batches
from vx_encoder.core.mapping_parts import MappingPart, entries_of
from vx_encoder.core.refusal import refuse
from vx_encoder.core.vx_logger import *


@dataclass
class DumpArgs:
    """One constraint's record for instantiation: its template, weights, ranges, numbering and storage."""
    template_constraint: tp.Sequence[tp.Sequence[str]]
    weights: tp.Optional[tp.Sequence[int]]
    foralls: tp.Dict[str, tp.Sequence[int]]
    num_formula: int
    init_shift_variable: int
    shift_pb_variable: int
    shift_bx_variable: int
    offset_shift_for_formula: int
    eval_state: tp.Dict[str, tp.Any]
    cnf_stor: ke.wcnf_storage

    def variables(self) -> tp.Mapping[str, tp.Any]:
        """The variables the record's template names, as its state holds them."""
        return self.eval_state


class DeferredStateDumpArgs(DumpArgs):
    """A record whose state, a copy of every variable, is made only when read:
    instantiating reads the variables' shapes, not their copies.

    Args:
        variables: The variables by name; the record keeps them as they are now.
        **fields: Every other field of a DumpArgs.
    """

    def __init__(self, variables: tp.Mapping[str, tp.Any], **fields: tp.Any) -> None:
        self._variables = dict(variables)
        self._state: tp.Optional[tp.Dict[str, tp.Any]] = None
        super().__init__(eval_state=None, **fields)  # type: ignore[arg-type]

    @property  # type: ignore[override]
    def eval_state(self) -> tp.Dict[str, tp.Any]:
        """A copy of every variable, made at the first read."""
        if self._state is None:
            self._state = {name: variable.copy() for name, variable in self._variables.items()}
        return self._state

    @eval_state.setter
    def eval_state(self, state: tp.Optional[tp.Dict[str, tp.Any]]) -> None:
        self._state = state

    def variables(self) -> tp.Mapping[str, tp.Any]:
        """The variables as given, or their copies once the state was read."""
        return self._variables if self._state is None else self._state


def reduce_ex(mappings) -> tp.Dict[str, int]:
    """The union of mappings, later ones winning.

    Args:
        mappings: Dicts from names to numbers.

    Returns:
        One dict.
    """
    return reduce(ior, mappings, {})


def index_values(foralls: tp.Mapping[str, tp.Iterable[int]]) -> tp.Dict[str, tp.List[int]]:
    """Each index's values read once into a list of host integers, so that
    counting and enumerating see the same values."""
    return {_checked_index_name(name): _integer_list(name, values) for name, values in foralls.items()}


def foralls_read_once(foralls: tp.Mapping[str, tp.Iterable[int]]) -> tp.Dict[str, tp.Sequence[int]]:
    """The foralls as a constraint receives them, each value read once: a
    range stays a range (its text is what the formula encoder reads), any
    other iterable (a NumPy array, a generator, ``map``, ``filter``) becomes
    the list of its integers. Every later step reads this dict, never the
    caller's iterables, which a second reading would find empty."""
    return {_checked_index_name(name): values if isinstance(values, range) else _integer_list(name, values)
            for name, values in foralls.items()}


def _checked_index_name(name: str) -> str:
    if not isinstance(name, str) or not name.isidentifier():
        raise ValueError(f"Index name {name!r} is not an identifier")
    return name


def _integer_list(name: str, values: tp.Iterable[int]) -> tp.List[int]:
    if isinstance(values, range):
        return list(values)
    if isinstance(values, np.ndarray):
        if values.ndim != 1 or values.dtype.kind not in "iu":
            raise TypeError(f"Values of index {name} must be integers, not an array of {values.dtype} "
                            f"with {values.ndim} dimensions")
        return values.tolist()
    if isinstance(values, (str, bytes)) or not isinstance(values, tp.Iterable):
        raise TypeError(f"Values of index {name} must be a sequence of integers, not {type(values).__name__}")
    values = list(values)  # an iterator is read once, here
    try:
        return [int(as_integer(value)) for value in values]
    except TypeError:
        item = next(value for value in values if not _is_integer(value))
        raise TypeError(f"Values of index {name} must be integers, not {type(item).__name__} {item!r}") from None


def _is_integer(value) -> bool:
    try:
        as_integer(value)
    except TypeError:
        return False
    return True


LARGEST_WEIGHT = 2 ** 63 - 1


def checked_weights(weights: tp.Optional[tp.Sequence[int]], clause_count: int) -> tp.Optional[tp.List[int]]:
    """The weights of a soft constraint's clauses, one per template clause."""
    if weights is None:
        return None
    weights = list(weights)
    if not all(_is_integer(weight) for weight in weights):
        raise TypeError(f"Weights must be integers, got {weights!r}")
    weights = [int(as_integer(weight)) for weight in weights[:clause_count]]
    if len(weights) < clause_count:
        raise IndexError(f"The soft constraint has {clause_count} clauses but only {len(weights)} weights")
    if any(weight < 0 for weight in weights):
        raise ValueError(f"Weights must not be negative, got {weights!r}")
    too_heavy = [weight for weight in weights if weight > LARGEST_WEIGHT]
    if too_heavy:
        # The storage holds signed 64-bit weights.
        raise ValueError(f"the weight times a coefficient overflows: {too_heavy[0]} passes 2^63 - 1")
    return weights


def instance_count(values: tp.Mapping[str, tp.Sequence[int]]) -> int:
    """The number of combinations of index values.

    Args:
        values: Each index's name with its values.

    Returns:
        The product of the lengths.
    """
    count = 1
    for sequence in values.values():
        count *= len(sequence)
    return count


class Dumper(ABC):
    """Instantiates records of constraints into their storages."""

    __BXPR_AUX = BXPR_AUXILIARY_PREFIX
    __PBCT_AUX = PBCT_AUXILIARY_PREFIX

    @classmethod
    @abstractmethod
    def dump(cls, dump_args: tp.Sequence[DumpArgs]):
        """Instantiate the records into their storages.

        Args:
            dump_args: The records.

        Returns:
            The auxiliary mapping of all records.
        """
        pass

    @staticmethod
    def _dump_cnf(a: DumpArgs) -> tp.Dict[str, int]:
        return entries_of(Dumper._dump_cnf_part(a))

    @staticmethod
    def _dump_cnf_part(a: DumpArgs) -> MappingPart:
        """Instantiates the record into its storage; returns its auxiliary
        mapping as a part, its keys spelled only when asked for."""
        if a.cnf_stor is None:
            return {}
        queue, mapping = numbered_clauses(a)
        write_batches(a.cnf_stor, [queue], with_pending=True)
        return mapping


class One2OneDumper(Dumper):
    """Instantiates records one after another."""

    @classmethod
    def dump(cls, list_dump_args: tp.Sequence[DumpArgs]) -> tp.Dict[str, int]:
        """Instantiate the records one after another into their storages.

        Args:
            list_dump_args: The records.

        Returns:
            The auxiliary mapping of all records.
        """
        return reduce_ex([cls._dump_cnf(record) for record in list_dump_args])


def numbered_clauses(a: DumpArgs) -> tp.Tuple[native.ConstraintQueue, MappingPart]:
    """The record's instances numbered into a queue of its own, pending there,
    and its auxiliary mapping as a part, its keys spelled only when asked for.
    The record's storage is not touched: the caller writes the clauses where they belong."""
    template = [list(clause) for clause in a.template_constraint]
    weights = checked_weights(a.weights, len(template))
    values = index_values(a.foralls)
    reader = ke.ConstraintReader()
    add_model_variables(reader, a.variables().items())
    reading = reader.read_literal_template(template, list(values), a.shift_pb_variable, a.shift_bx_variable,
                                           weights or [])
    queue = native.ConstraintQueue(weights is not None)
    queue_reading(queue, reading, values, a.init_shift_variable, a.num_formula, a.variables())
    queue.flush()
    names = queue.take_flushed_names()
    return queue, names[0] if names else {}


def queue_reading(queue: native.ConstraintQueue, reading: ke.ReadConstraint, values: tp.Dict[str, tp.List[int]],
                  first_auxiliary: int, num_formula: int,
                  variables: tp.Mapping[str, tp.Any]) -> tp.Tuple[int, int, bool]:
    """The reading numbered into the queue, natively or, where the host
    evaluates its literal texts, by the host: its clauses, the end of its
    blocks, and whether the flushed clauses fill a batch. Changes nothing on a refusal.

    Raises:
        IndexError: Index values lie outside a variable's dimensions, in the variable's own words.
        FormulaError: The template names an index without values.
        ValueError: A literal cannot be numbered.
    """
    try:
        queued = queue.add(reading, list(values.values()), first_auxiliary, num_formula)
    except native.CellOutOfRange as error:
        raise out_of_range_error(variables, num_formula, *error.args) from None
    if queued is not None:
        return queued
    names = list(values)
    block = (first_auxiliary, reading.pbct_count, reading.bxpr_count)
    clauses = reading.clause_texts(names)
    # A refused auxiliary is refused however many instances there are.
    native.check_auxiliary_literals(clauses, *block)
    state = {name: variable.copy() if hasattr(variable, "copy") else variable for name, variable in variables.items()}
    instances = _evaluate_on_host(state, num_formula, clauses, reading.checked_texts(names), values)
    return queue.add_evaluated(instances, *block, reading.weights, num_formula)


def add_model_variables(reader: ke.ConstraintReader, variables: tp.Iterable[tp.Tuple[str, tp.Any]]) -> None:
    """Hands the reader each model-side variable of the (name, variable)
    pairs, its sizes and first number, in order; other entries are left to the host."""
    for name, variable in variables:
        try:
            first = int(as_integer(variable.st_shift))
            sizes = [int(as_integer(size)) for size in variable.indexes.values()]
        except (AttributeError, TypeError):
            continue
        reader.add_variable(name, sizes, first)


def _evaluate_on_host(state: tp.Mapping[str, tp.Any], num_formula: int, template: tp.List[tp.List[str]],
                      checked: tp.List[str], values: tp.Dict[str, tp.List[int]]) -> list:
    """All instances as one comprehension, the first index outermost, each the
    template's clauses evaluated; the checked literals are evaluated too, and
    dropped. The values are bound as names, never written as text."""
    namespace = dict(state)
    if instance_count(values) == 0:
        _check_cells_named_by_no_index(num_formula, template + [checked], values, namespace)
        return []
    fors = []
    for position, (name, sequence) in enumerate(values.items()):
        # Variable names hold letters only, so these names cannot collide.
        value_name = f"_vx_values_{position}"
        namespace[value_name] = sequence
        fors.append(f"for {name} in {value_name}")
    clauses = ",".join("[" + ",".join(clause) + "]" for clause in template)
    if checked:
        instances = _evaluated(num_formula, "[([" + clauses + "], [" + ",".join(checked) + "]) " + " ".join(fors) + "]",
                               namespace)
        return [instance for instance, _ in instances]
    return _evaluated(num_formula, "[[" + clauses + "] " + " ".join(fors) + "]", namespace)


def _check_cells_named_by_no_index(num_formula: int, template: tp.List[tp.List[str]],
                                   values: tp.Dict[str, tp.List[int]], namespace: tp.Dict[str, tp.Any]) -> None:
    """Without instances, a literal that names none of the indexes is still
    one cell, and one outside its variable is the caller's mistake whatever
    the index values: it is numbered, and refused as in an instance."""
    for clause in template:
        for literal in clause:
            code = compile(literal, "<literal>", "eval")
            if not any(name in values for name in code.co_names):
                _evaluated(num_formula, code, namespace)


def _evaluated(num_formula: int, source: tp.Any, namespace: tp.Dict[str, tp.Any]) -> tp.Any:
    """The host's value of a template's text, its refusals naming the constraint."""
    try:
        return eval(source, namespace)
    except IndexError as error:
        raise IndexError(f"{error} in constraint {num_formula}") from error
    except NameError as error:
        # In a model, whose namespace held the name: an index the foralls give no values.
        refuse_index_without_values(error.name)


def refuse_index_without_values(name: tp.Optional[str]) -> tp.NoReturn:
    """Refuses a constraint that names an index the foralls give no values."""
    # The error types load after the clause assembly, as the package's loading order has it.
    from vx_encoder._exceptions import FormulaError
    refuse(FormulaError, f"The constraint names {name}, which is neither a variable nor an index with values: give "
                         f"an index its values in the constraint's foralls ({name}=...) or in a builder's keyword")


def out_of_range_error(variables: tp.Mapping[str, tp.Any], num_formula: int, variable_name: str,
                       values: tp.Tuple[int, ...]) -> IndexError:
    """The variable's own refusal of the values, naming the constraint."""
    try:
        variables[variable_name](*values)
    except IndexError as error:
        return IndexError(f"{error} in constraint {num_formula}")
    return IndexError(f"Index values ({','.join(map(str, values))}) are out of range for variable "
                      f"{variable_name} in constraint {num_formula}")
