"""
The engine: logger, clause storage, variable mapping, witness interpreter and manager
"""
from __future__ import annotations
import collections.abc
import numpy
import numpy.typing
import os
import typing
from . import bxpr
from . import _linsolver_rows
from . import _linsolver_files
from . import pbct
# What a binding takes as it comes and checks itself, named as its signature names it.
Integer = typing.SupportsIndex  # an int, or anything with __index__ but a bool
Clause = collections.abc.Iterable[typing.SupportsIndex]  # signed variable numbers
IntegerArray = numpy.typing.ArrayLike  # one-dimensional, of integers, as NumPy reads it
Witness = collections.abc.Iterable[typing.SupportsIndex]  # signed variable numbers, as a SAT solver gives them
FilePath = str | bytes | os.PathLike[str] | os.PathLike[bytes]  # as open() takes it
LogSink = collections.abc.Callable[[str, log_level_type], object] | None
__all__: list[str] = ['ConstraintReader', 'Contradiction', 'ReadConstraint', 'SumWithoutBound', 'UnknownName', 'bxpr', 'canonical_index_text', 'debug_lines_shown', 'encode_comparisons', 'formula_encoder', 'get_log_level', 'get_python_version', 'log_encoder', 'log_level_type', 'manager', 'pbct', 'read_formula_template', 'set_log_level', 'set_log_sink', 'var_mapping', 'wcnf_storage', 'witness_interpreter']
class Contradiction(ValueError):
    """
    A hard constraint, or a bounded target, that never holds.
    """
class SumWithoutBound(ValueError):
    """
    A hard constraint that is a pseudo-Boolean sum without a bound.
    """
class UnknownName(ValueError):
    """
    A name that is neither a variable of the model nor an index with a range in the foralls; name: the name.
    """
    name: str
class log_level_type:
    """
    The levels of the engine's logger, most severe first.
    
    Members:
    
      critical
    
      error
    
      warning
    
      info
    
      debug
    
      trace
    """
    __members__: typing.ClassVar[dict[str, log_level_type]]
    critical: typing.ClassVar[log_level_type]
    debug: typing.ClassVar[log_level_type]
    error: typing.ClassVar[log_level_type]
    info: typing.ClassVar[log_level_type]
    trace: typing.ClassVar[log_level_type]
    warning: typing.ClassVar[log_level_type]
    @typing.overload
    def __eq__(self, other: log_level_type) -> bool:
        ...
    @typing.overload
    def __eq__(self, other: object) -> bool:
        ...
    def __getstate__(self) -> int:
        ...
    def __hash__(self) -> int:
        ...
    def __index__(self) -> int:
        ...
    def __init__(self, value: typing.SupportsInt | typing.SupportsIndex) -> None:
        ...
    def __int__(self) -> int:
        ...
    @typing.overload
    def __ne__(self, other: log_level_type) -> bool:
        ...
    @typing.overload
    def __ne__(self, other: object) -> bool:
        ...
    def __repr__(self) -> str:
        ...
    def __setstate__(self, state: typing.SupportsInt | typing.SupportsIndex) -> None:
        ...
    def __str__(self) -> str:
        ...
    @property
    def name(self) -> str:
        ...
    @property
    def value(self) -> int:
        ...
class wcnf_storage:
    """
    Hard and weighted soft clauses with their header; without soft clauses, a CNF.
    """
    def __init__(self) -> None:
        ...
    def __len__(self) -> int:
        ...
    def add_hard_clause(self, lits: Clause) -> None:
        """
        Add one hard clause.
        
        Args:
            lits: Signed variable numbers.
        
        Raises:
            TypeError: A literal is not an integer.
            ValueError: A literal is out of the 32-bit range.
        """
    def add_hard_clauses(self, literals: IntegerArray, offsets: IntegerArray) -> None:
        """
        Add many hard clauses in one call.
        
        Args:
            literals: All literals, an integer array.
            offsets: Clause boundaries, one more than the clauses, from 0 to the
                number of literals: clause c is literals[offsets[c]:offsets[c + 1]].
        
        Raises:
            TypeError: An array does not hold integers.
            ValueError: The offsets are malformed or a literal is out of the 32-bit range.
        """
    def add_soft_clause(self, lits: Clause, weight: Integer) -> None:
        """
        Add one soft clause with its weight.
        
        Args:
            lits: Signed variable numbers.
            weight: A non-negative integer.
        
        Raises:
            TypeError: A literal or the weight is not an integer.
            ValueError: A literal is out of the 32-bit range or the weight is negative.
        """
    def add_soft_clauses(self, literals: IntegerArray, offsets: IntegerArray, weights: IntegerArray) -> None:
        """
        Add many soft clauses in one call.
        
        Args:
            literals: All literals, as for add_hard_clauses.
            offsets: Clause boundaries, as for add_hard_clauses.
            weights: One non-negative weight per clause.
        
        Raises:
            TypeError: An array does not hold integers.
            ValueError: The offsets or weights are malformed, a weight is negative, or
                a literal is out of the 32-bit range.
        """
    def get_clause_count(self) -> int:
        """
        The header's clause count.
        """
    def get_hard_clause_count(self) -> int:
        """
        The number of hard clauses stored.
        """
    def get_hard_clauses(self) -> list[list[int]]:
        """
        The hard clauses as lists of signed variable numbers.
        """
    def get_model_name(self) -> str:
        """
        The model name.
        """
    def get_prefatory_values(self) -> list[int]:
        """
        The preliminary values, in insertion order.
        """
    def get_soft_clause_count(self) -> int:
        """
        The number of soft clauses stored.
        """
    def get_soft_clauses(self) -> list[tuple[list[int], int]]:
        """
        The soft clauses as (clause, weight) pairs.
        """
    def get_variable_count(self) -> int:
        """
        The header's variable count.
        """
    def get_weight_limit(self) -> int:
        """
        The weight limit of a weighted CNF.
        """
    def insert_prefatory_value(self, literal: Integer) -> None:
        """
        Keep a preliminary value of one variable; it is not written to files.
        
        Args:
            literal: A signed variable number.
        
        Raises:
            ValueError: The literal is 0, which names no variable, or out of the 32-bit range.
        """
    def merge(self, other: wcnf_storage) -> None:
        """
        Append another storage's clauses.
        
        Args:
            other: The wcnf_storage whose hard and soft clauses are appended.
        """
    def remove_hard_clauses(self, first: Integer, count: Integer) -> None:
        """
        Remove count hard clauses from position first on.
        
        Args:
            first: The position of the first clause removed.
            count: How many are removed.
        
        Raises:
            ValueError: An argument is negative.
            IndexError: The range lies beyond the clauses.
        """
    def remove_soft_clauses(self, first: Integer, count: Integer) -> None:
        """
        Remove count soft clauses (and their weights) from position first on.
        
        Args:
            first: The position of the first clause removed.
            count: How many are removed.
        
        Raises:
            ValueError: An argument is negative.
            IndexError: The range lies beyond the clauses.
        """
    def set_clause_count(self, count: Integer) -> None:
        """
        Set the header's clause count.
        
        Args:
            count: The number of clauses.
        """
    def set_model_name(self, name: str) -> None:
        """
        Set the model name, written as a comment line.
        
        Args:
            name: The model's name.
        """
    def set_variable_count(self, count: Integer) -> None:
        """
        Set the header's variable count.
        
        Args:
            count: The number of variables.
        """
    def set_weight_limit(self, limit: Integer) -> None:
        """
        Set the weight limit; the storage is then a weighted CNF, even without soft clauses.
        
        Args:
            limit: A non-negative integer.
        """
    def to_dimacs(self) -> str:
        """
        The storage as DIMACS text.
        
        Returns:
            "p cnf" DIMACS without soft clauses or weight limit; otherwise the weighted
            format without a top line ("h" before hard clauses, the weight before soft ones). The model
            name is a comment line.
        """
    def write_dimacs(self, path: FilePath) -> None:
        """
        Write the storage to a file, as to_dimacs gives it.
        
        Args:
            path: The file to write: str, bytes or os.PathLike; its missing folders are made.
        
        Raises:
            TypeError: The path is not str, bytes or os.PathLike.
            ValueError: The path holds a NUL byte.
            OSError: The file cannot be written (the message names the path, and a file standing where a
                folder of it should be).
        """
class var_mapping:
    """
    Variable names (x[1,2]) to variable numbers, and back.
    """
    def __init__(self) -> None:
        ...
    def __len__(self) -> int:
        ...
    def add_auxiliary_runs(self, prefixes: collections.abc.Sequence[str], formula: typing.SupportsInt | typing.SupportsIndex, runs: typing.Annotated[numpy.typing.ArrayLike, numpy.int64]) -> None:
        """
        Append runs of auxiliary entries, each kept as one record.
        
        Args:
            prefixes: The auxiliary prefixes.
            formula: The constraint's number f.
            runs: Rows of five integers (prefix position, instance, first index,
                count, first number): prefix[f,instance,first_index + t] is first + t.
        
        Raises:
            ValueError: The runs are not rows of five integers or name a missing prefix.
        """
    def add_entries(self, mapping: dict) -> None:
        """
        Append entries; a name given again keeps its place and takes the new number.
        
        Args:
            mapping: A dict from names to variable numbers.
        
        Raises:
            TypeError: A name is not text or a number not an integer.
        """
    def add_variable_cells(self, name: str, sizes: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex], first: Integer) -> None:
        """
        Append one entry per cell of a variable, kept as one block.
        
        Args:
            name: The variable's name.
            sizes: The size of each dimension.
            first: The number of the first cell; name[v1,...] in row-major order.
        """
    def build_inverse_map(self) -> None:
        """
        Prepare the look-up of names by number.
        """
    def get_var_map(self) -> dict:
        """
        All entries as a dict from names to numbers, in order.
        """
    def get_var_name(self, number: Integer) -> str:
        """
        The name of a number.
        
        Args:
            number: A variable number.
        
        Returns:
            The name.
        
        Raises:
            KeyError: No entry has that number.
        """
    def get_var_number(self, name: str) -> int:
        """
        The number of a name.
        
        Args:
            name: A name such as x[1,2].
        
        Returns:
            The variable number.
        
        Raises:
            KeyError: No entry has that name.
        """
    def set_var_map(self, mapping: dict) -> None:
        """
        Replace the entries.
        
        Args:
            mapping: A dict from names to variable numbers.
        
        Raises:
            TypeError: A name is not text or a number not an integer.
        """
class witness_interpreter:
    """
    Reads a solver's model back as truth values of the named model variables.
    """
    def __init__(self) -> None:
        ...
    def build_mapping_tables(self, leave_out_auxiliaries: bool) -> bool:
        """
        Build the tables interpret reads, from the mapping as it is now.
        
        Args:
            leave_out_auxiliaries: Give auxiliary variables no entry.
        
        Returns:
            True; False (nothing built) for an empty mapping.
        """
    def get_auxiliary_vars(self) -> list[str]:
        """
        The prefixes of auxiliary variables.
        """
    def get_var_mapping(self) -> var_mapping | None:
        """
        The variable mapping, or None.
        """
    def interpret(self, model: Witness) -> dict[str, bool]:
        """
        Read a solver's model as the truth values of the named variables.
        
        Args:
            model: Signed variable numbers, as a SAT solver gives them.
        
        Returns:
            A dict from names (x[1,2]) to truth values, in the mapping's order; a
            number the model lacks is false.
        
        Raises:
            TypeError: The model does not hold integers.
            RuntimeError: The tables are not built.
        """
    def set_auxiliary_vars(self, prefixes: collections.abc.Sequence[str]) -> None:
        """
        Set the prefixes of auxiliary variables.
        
        Args:
            prefixes: Names starting with one of these are auxiliaries.
        """
    def set_var_mapping(self, mapping: var_mapping) -> None:
        """
        Set the variable mapping read from.
        
        Args:
            mapping: The var_mapping of the model.
        """
class formula_encoder:
    """
    Reads a pseudo-Boolean model as text and encodes it into a CNF or WCNF storage natively.
    
    Args:
        name: The model's name.
    
    Raises:
        TypeError: The name is not text.
    """
    def __init__(self, name: str) -> None:
        ...
    def add_constraint(self, text: str, foralls: str) -> None:
        """
        Add a hard constraint for every combination of its index values.
        
        Args:
            text: The constraint's expression text.
            foralls: "Foralls: " and the text of the ranges dictionary.
        
        Raises:
            TypeError: An argument is not text.
            Contradiction: The constraint never holds (a ValueError).
            SumWithoutBound: The constraint is a pseudo-Boolean sum without a bound (a ValueError).
            UnknownName: The text names something neither a variable nor an index of the foralls (a ValueError).
            ValueError: The text cannot be read.
            IndexError: Index values lie outside a variable's sizes.
        """
    def add_soft_constraint(self, text: str, foralls: str, weight: Integer, minimization: bool) -> None:
        """
        Add a soft constraint: weighted unit literals for every combination of its index values.
        
        Args:
            text: The sum's expression text.
            foralls: "Foralls: " and the text of the ranges dictionary.
            weight: The weight the terms are multiplied by.
            minimization: Weigh the literals that make the sum smaller (True) or larger.
        
        Raises:
            TypeError: An argument has the wrong type.
            UnknownName: The text names something neither a variable nor an index of the foralls (a ValueError).
            ValueError: The text cannot be read.
        """
    def add_target(self, text: str) -> None:
        """
        Keep a target; a later target replaces it.
        
        Args:
            text: The sum's expression text.
        
        Raises:
            TypeError: The text is not text.
            UnknownName: The text names something that is not a variable (a ValueError).
            ValueError: The text cannot be read.
        """
    def check_another_witness(self) -> bool:
        """
        Whether the other witness satisfies every hard clause and agrees with the first on every model variable.
        """
    def create_variables(self, name: str, sizes: collections.abc.Iterable[Integer]) -> None:
        """
        Create a variable over dimensions of the given sizes.
        
        Args:
            name: The variable's name.
            sizes: The size of each dimension.
        
        Raises:
            TypeError: The name is not text or a size not an integer.
            ValueError: The name is in use or one the reader needs, or a size is not positive.
        """
    def generate_cnf(self, border: Integer | None = None, minimization: bool | None = None) -> None:
        """
        Number the auxiliaries and write the storage and the variable mapping.
        
        Args:
            border: The target's bound; without it the target stays the objective.
            minimization: Bound the target from above (True) or below (False).
        
        Raises:
            Contradiction: The bounded target can never hold (a ValueError).
            ValueError: Only one of border and minimization is given.
        """
    def get_cnf_storage(self) -> wcnf_storage | None:
        """
        The wcnf_storage of the last generate_cnf, or None.
        """
    def get_model_name(self) -> str:
        """
        The model's name.
        """
    def get_objective(self) -> list[tuple[int, int]] | None:
        """
        The target as (variable number, coefficient) pairs in text order, or None without a target.
        """
    def get_var_mapping(self) -> var_mapping | None:
        """
        The var_mapping of the last generate_cnf, or None.
        """
    def reset(self) -> None:
        """
        Forget every variable, constraint, target and witness.
        """
    def save_metrics_csv(self, filename: FilePath) -> bool:
        """
        Write per constraint the instances, clauses, auxiliaries and time, and the totals, as CSV.
        
        Args:
            filename: The file to write; its missing folders are made.
        
        Returns:
            True when written; False (with an error logged that names the path) when the file cannot be
            written.
        
        Raises:
            TypeError: The name is not str, bytes or os.PathLike.
            ValueError: The name holds a NUL byte.
        """
    def save_metrics_json(self, filename: FilePath) -> bool:
        """
        Write per constraint the instances, clauses, auxiliaries and time, and the totals, as JSON.
        
        Args:
            filename: The file to write; its missing folders are made.
        
        Returns:
            True when written; False (with an error logged that names the path) when the file cannot be
            written.
        
        Raises:
            TypeError: The name is not str, bytes or os.PathLike.
            ValueError: The name holds a NUL byte.
        """
    def set_another_witness(self, witness: Witness) -> None:
        """
        Keep a second solver's model to check against the first.
        
        Args:
            witness: Signed variable numbers.
        """
    def set_witness(self, witness: Witness) -> None:
        """
        Keep a solver's model.
        
        Args:
            witness: Signed variable numbers.
        """
class manager:
    """
    Holds the storage and the witness interpreter of the model built last.
    """
    def __init__(self) -> None:
        ...
    def create_formula_encoder(self, name: str) -> formula_encoder:
        """
        A new formula encoder for the model of that name.
        
        Args:
            name: The model's name.
        
        Returns:
            The formula_encoder.
        """
    def get_cnf_storage(self) -> wcnf_storage | None:
        """
        The storage held, or None.
        """
    def get_witness_interpreter(self) -> witness_interpreter | None:
        """
        The witness interpreter held, or None.
        """
    def set_cnf_storage(self, storage: wcnf_storage | None) -> None:
        """
        Hold a storage.
        
        Args:
            storage: A wcnf_storage, or None.
        """
    def set_witness_interpreter(self, interpreter: witness_interpreter | None) -> None:
        """
        Hold a witness interpreter.
        
        Args:
            interpreter: A witness_interpreter, or None.
        """
class ReadConstraint:
    """
    One constraint as the engine read it, its text or the host's clauses: a template compiled for instantiation, or the literal texts the host evaluates.
    """
    def checked_texts(self, index_names: collections.abc.Sequence[str]) -> list[str]:
        """
        The literals no clause keeps, whose cells must lie inside their variables all the same.
        """
    def clause_texts(self, index_names: collections.abc.Sequence[str]) -> list[list[str]]:
        """
        The clauses' literal texts, as the host evaluates them.
        """
    @property
    def always_holds(self) -> bool:
        """
        Whether it has no clause: every instance holds, its cells checked all the same.
        """
    @property
    def bxpr_count(self) -> int:
        """
        The Tseytin conversion's auxiliaries of each instance.
        """
    @property
    def compiled(self) -> bool:
        """
        Whether the instantiator numbers it; otherwise the host evaluates its texts.
        """
    @property
    def never_holds(self) -> bool:
        """
        Whether it is a contradiction, whatever its index values.
        """
    @property
    def pbct_count(self) -> int:
        """
        The encoder's auxiliaries of each instance.
        """
    @property
    def weights(self) -> list[int]:
        """
        A soft constraint's weight per clause; empty for a hard one.
        """
class ConstraintReader:
    """
    A model's variables, held as the model creates them, and the shapes of the constraints read so far: texts that differ only in their cells are read once.
    """
    def __init__(self) -> None:
        ...
    def __len__(self) -> int:
        """
        The number of shapes read.
        """
    def add_variable(self, name: str, sizes: collections.abc.Sequence[typing.SupportsInt | typing.SupportsIndex], first: typing.SupportsInt | typing.SupportsIndex) -> None:
        """
        The model's next variable, its cells numbered row-major from first.
        """
    def read(self, text: str, index_names: collections.abc.Sequence[str], pb_config: pbct.PBConfig | None = None) -> ReadConstraint | None:
        """
        A hard constraint's text read with the index names symbolic, or None when the engine leaves it to the host (why: declined). Raises TypeError for an operand of the wrong kind.
        """
    def read_literal_template(self, clauses: collections.abc.Sequence[collections.abc.Sequence[str]], index_names: collections.abc.Sequence[str], pbct_count: typing.SupportsInt | typing.SupportsIndex = 0, bxpr_count: typing.SupportsInt | typing.SupportsIndex = 0, weights: collections.abc.Sequence[Integer] = [], checked: collections.abc.Sequence[str] = []) -> ReadConstraint:
        """
        The host's clauses given as literal texts, read with the index names symbolic.
        
        Args:
            clauses: Each clause as its literal texts: a variable call over integer
                index arithmetic ("x(i + 1,j)"), "-" before it when negated, or an
                auxiliary name between quotes ("'_pbct_aux_0'", "'~_bxpr_aux_1'").
            index_names: The names of the foralls indexes.
            pbct_count, bxpr_count: The auxiliaries of each kind per instance.
            weights: A soft constraint's, one per clause; a clause of weight 0 is only checked.
            checked: Literals no clause keeps, whose cells are checked all the same.
        
        Returns:
            A ReadConstraint: compiled where the index arithmetic is read for all
            instances at once, its literal texts for the host otherwise.
        
        Raises:
            ValueError: An auxiliary lies outside its instance's block, or the
                weights do not match the clauses.
        """
    def read_soft(self, text: str, index_names: collections.abc.Sequence[str], weight: typing.SupportsInt | typing.SupportsIndex, minimization: bool) -> ReadConstraint | None:
        """
        A soft constraint's term read with the index names symbolic, one weighted unit clause per entry, or None when the host reads it (why: declined).
        """
    @property
    def declined(self) -> str:
        """
        Why the engine left the last text it declined to the host.
        """
def canonical_index_text(text: str) -> str | None:
    """
    The canonical text of an index value's text, every name in it an index.
    
    One text per affine form the model text's reader reads ("i - i" and "0",
    "i + 1" and "1 + i"): its terms by index name, then its constant, which the
    reader reads back as the same form.
    
    Args:
        text: An index value as the host writes it, such as "2 * i - j + 1".
    
    Returns:
        The canonical text, or None when the reader reads no affine form in the
        text (i ** 2, a number past 64 bits, text outside its grammar).
    """
def debug_lines_shown() -> bool:
    """
    Whether debug lines are shown, asked once per constraint: a bool, without the level's object.
    """
def encode_comparisons(formula: bxpr.BaseExpr, comparisons: collections.abc.Sequence[tuple[bxpr.BaseExpr, pbct.PBConstraint]], variables: collections.abc.Sequence[bxpr.BaseExpr], first_auxiliary: typing.SupportsInt | typing.SupportsIndex, pb_config: pbct.PBConfig) -> tuple:
    """
    Encode the comparisons of a formula the host evaluated by their polarity in it, as the
    engine encodes those of every text it reads.
    
    Args:
        formula: The formula, each comparison standing for its placeholder variable.
        comparisons: (placeholder, pbct.PBConstraint) pairs, one bound each; a
            term's variable number n is variables[n - 1].
        variables: The formulas of the variable numbers.
        first_auxiliary: The n of the first _pbct_aux_n to name: placeholders that
            stay and the encoder's auxiliaries, in the engine's order.
        pb_config: The pbct.PBConfig of the encoder.
    
    Returns:
        (the formula with the comparisons encoded, the number of _pbct_aux
        variables named from first_auxiliary on).
    
    Raises:
        ValueError: A placeholder is no variable, a term names no variable given,
            a comparison has two different bounds, or the encoder refuses one.
    """
def get_log_level() -> log_level_type:
    """
    The log_level_type from which messages are shown.
    """
def get_python_version() -> str:
    """
    The version of the running Python, as platform.python_version() gives it.
    """
def log_encoder(message: object, level: log_level_type) -> None:
    """
    Log a message at a level; messages at or above the threshold reach the sink.
    
    Args:
        message: The message; any other object is logged as its str().
        level: A log_level_type.
    """
def read_formula_template(formula: bxpr.BaseExpr, index_names: collections.abc.Sequence[str], reader: ConstraintReader, pbct_count: typing.SupportsInt | typing.SupportsIndex = 0, bxpr_count: typing.SupportsInt | typing.SupportsIndex = 0, weights: collections.abc.Sequence[Integer] = [], checked: collections.abc.Sequence[str] = []) -> ReadConstraint:
    """
    The host's formula in clause form (its Tseytin result, or its weighted literals), read as
    ConstraintReader.read_literal_template reads its literal texts, without handing the texts to the host.
    
    Raises:
        ValueError: The formula is not in clause form, or as read_literal_template.
    """
def set_log_level(level: log_level_type) -> None:
    """
    Show messages at this level and the more severe ones (default: warning).
    
    Args:
        level: A log_level_type.
    """
def set_log_sink(sink: LogSink) -> None:
    """
    Send each shown message as sink(message, level) instead of to standard error.
    
    Args:
        sink: A callable, or None to restore standard error.
    
    Raises:
        TypeError: sink is neither callable nor None.
    """
_logger: object  # the engine's logger, which the package's native module writes through
