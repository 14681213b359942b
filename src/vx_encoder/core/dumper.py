"""The interface's frame of instantiation: a record per constraint
(`DumpArgs`) whose template of literal texts a `Dumper` instantiates into the
record's storage, every combination of index values one instance.

A record's template is read by the engine (`ke.ReadConstraint`) and numbered
on the model's own road (`core/pseudo_boolean/model_readings.py`), with identical results.
"""

import typing as tp
from abc import ABC, abstractmethod
from dataclasses import dataclass
from functools import reduce
from operator import ior

import halvex.kelvo_engine as ke
from vx_encoder import _vx_native as native
from vx_encoder.core.pseudo_boolean.engine_assumptions import BXPR_AUXILIARY_PREFIX, PBCT_AUXILIARY_PREFIX
from vx_encoder.core.pseudo_boolean.clause_queues import write_batches
from vx_encoder.core.pseudo_boolean.constraint_arguments import Foralls, checked_weights
from vx_encoder.core.pseudo_boolean.mapping_parts import MappingPart, entries_of
from vx_encoder.core.pseudo_boolean.model_readings import add_model_variables, queue_reading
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


def reduce_ex(mappings) -> tp.Dict[str, int]:
    """The union of mappings, later ones winning.

    Args:
        mappings: Dicts from names to numbers.

    Returns:
        One dict.
    """
    return reduce(ior, mappings, {})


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
    foralls = Foralls(a.foralls)
    reader = ke.ConstraintReader()
    add_model_variables(reader, a.eval_state.items())
    reading = reader.read_literal_template(template, foralls.names, a.shift_pb_variable, a.shift_bx_variable,
                                           weights or [])
    queue = native.ConstraintQueue(weights is not None)
    queue_reading(queue, reading, foralls, a.init_shift_variable, a.num_formula, a.eval_state)
    queue.flush()
    names = queue.take_flushed_names()
    return queue, names[0] if names else {}
