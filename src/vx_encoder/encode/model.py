"""The pseudo-Boolean model: its variables and indexes, hard and soft constraints and
target, and the builds into a CNF or weighted CNF storage.

`Model` checks what both of its roads share (types, names, flags, other models'
variables, the rules of its kind) and hands the rest to the road it chose when it
was made (`encode/model_road.py`): clause assembly, or the engine's formula encoder."""

import typing
from datetime import datetime
from math import prod
from numbers import Integral

import halvex.kelvo_engine as ke

from vx_encoder.encode.variables import Variable, Index
from vx_encoder.encode.expressions import Expression, occurrence_type_of
from vx_encoder.encode.expression_owners import ExpressionOwner
from vx_encoder.encode.model_road import ModelKind, ModelRoad
from vx_encoder.encode.clause_assembly_road import ClauseAssemblyRoad
from vx_encoder.encode.formula_encoder_road import FormulaEncoderRoad
from vx_encoder.encode.road_refusals import refuse_a_name_the_text_relies_on
from vx_encoder.encode.build_registration import duration_since, registered_build
from vx_encoder.core.pseudo_boolean.engine_assumptions import (BXPR_AUXILIARY_PREFIX, PBCT_AUXILIARY_PREFIX,
                                                               PLACEHOLDER_VARIABLE, debug_shown)
from vx_encoder.core.pseudo_boolean.constraint_arguments import LARGEST_WEIGHT, NO_FORALLS, Foralls
from vx_encoder._exceptions import VariableError, FormulaError, TargetError, BuildError
from vx_encoder.core.utilities.boolean_flags import flag_value
from vx_encoder.core.utilities.index_name_lists import check_index_names
from vx_encoder.core.utilities.largest_cell_number import LARGEST_CELL_NUMBER
from vx_encoder.core.utilities.normal_form_names import refuse_unless_normal_form
from vx_encoder.core.utilities.refusal import refuse, whole_variable_words
from vx_encoder.core.vx_logger import *  # noqa: F401,F403

_LETTERS_ONLY = "Variable must have a non-empty name containing only letters"
# Variable numbers are DIMACS literals here: 32-bit signed.
_LARGEST_LITERAL = LARGEST_CELL_NUMBER
_EITHER_SOFT_OR_TARGET = "a model takes soft constraints (build_wcnf) or one target (build_cnf), never both"
_TAKES_A_SUM = "takes a pseudo-Boolean sum or a variable occurrence, not a Boolean formula or a comparison"
# What a model that is no longer open refuses a hard constraint with.
_HARD_CONSTRAINTS_COME_FIRST = {
    ModelKind.WEIGHTED: "Soft constraint has already been defined: hard constraints come first, so add every hard "
                        "constraint before the first soft constraint",
    ModelKind.TARGET: "Target has already been defined: hard constraints come first, so add every hard constraint "
                      "before the target",
}


def _refuse_not_an_expression(what: str, given: typing.Any) -> typing.NoReturn:
    message = f"Variable '{what}' must contain only objects of type 'Expression', "
    if isinstance(given, Variable):
        refuse(TypeError, message + whole_variable_words(given.name, given.indexes))
    refuse(TypeError, message + f"not {type(given).__name__}")


class Model:
    """
    Main class of pseudo-boolean model
    """

    __BXPR_AUX: str = BXPR_AUXILIARY_PREFIX
    __PBCT_AUX: str = PBCT_AUXILIARY_PREFIX
    __DUMMY_VAR: str = PLACEHOLDER_VARIABLE

    def __init__(self, kmanager: ke.manager, name: str, use_formula_encoder: bool = False) -> None:
        """Create a pseudo-Boolean model, to be encoded into CNF or weighted CNF clauses.

        Boolean variables over named dimensions carry hard constraints, then either
        soft constraints or a target. A build hands the clause storage and a witness
        interpreter to the engine manager.

        Args:
            kmanager: The engine manager that receives what each build makes.
            name: The model's name, written into the storage.
            use_formula_encoder: Hand the description to the engine's formula encoder
                instead of assembling the clauses here.

        Raises:
            TypeError: The name is not text (every build writes it into the storage), or
                ``use_formula_encoder`` is not a bool.
        """
        if not isinstance(name, str):
            refuse(TypeError, f"The model name must be text, not {name!r}")
        self._kelvo_manager = kmanager
        self._model_name = name
        encoder_road = flag_value(use_formula_encoder, "use_formula_encoder", "Model")
        log_i(" python version : " + ke.get_python_version())
        log_i("     model name : " + str(self._model_name))
        log_i("           ksfe : " + str(encoder_road))
        self._used_vars: typing.Set[str] = set()
        # The model's cells are of its own kind, so that an expression tells
        # whose variables it holds.
        self._owner = ExpressionOwner(name, self._used_vars)
        self._occurrence_type = occurrence_type_of(self._owner)
        self._indexes: typing.Dict[str, Index] = {}
        self._cells = 0  # of every variable created, the placeholder's included
        self._kind = ModelKind.OPEN
        self._start_time = datetime.now()
        self._road: ModelRoad
        if encoder_road:
            self._road = FormulaEncoderRoad(kmanager, name, self._indexes)
        else:
            self._road = ClauseAssemblyRoad(name, self._indexes)
            self.create_variables(self.__DUMMY_VAR, d=1)

    def get_name(self) -> str:
        """The model's name.

        Returns:
            The name given at construction.
        """
        return self._model_name

    def create_variables(self, name: str, **dims: int) -> Variable:
        """Create a Boolean variable indexed over named dimensions.

        Args:
            name: The variable's name, letters only, in its NFKC form (as the host
                reads it).
            **dims: Each dimension's name with its positive integer size; without
                dimensions the variable is one cell.

        Returns:
            The model-side variable: ``x[i, j]`` writes an occurrence, ``x(a, b)`` gives
            a cell's variable number.

        Raises:
            ValueError: The name is empty, not letters only, not its own NFKC form, or
                shadows a name of the expression language; a size is not a positive
                integer; or the variable's numbers would pass 2^31 - 1, the largest
                literal.
            VariableError: The name is already in use.
        """
        if not isinstance(name, str):
            refuse(ValueError, _LETTERS_ONLY + ", not " + type(name).__name__ + " " + repr(name))
        refuse_unless_normal_form(name, _LETTERS_ONLY + "; the name")
        if not name or not (name.isalpha() or name == self.__DUMMY_VAR):
            refuse(ValueError, _LETTERS_ONLY)
        if name in self._used_vars:
            refuse(VariableError, "Variable named " + name + " is already in use")
        self._road.check_variable_name(name)
        self.__check_dimensions(name, dims)
        count = prod(dims.values())
        first_number = self._road.next_variable_number
        if first_number + count - 1 > _LARGEST_LITERAL:
            refuse(ValueError, "Variable " + name + " would take the numbers " + str(first_number) + " to "
                   + str(first_number + count - 1) + ", past " + str(_LARGEST_LITERAL) + ", the largest literal")
        new_variable = Variable(name, dims, first_number)
        new_variable._occurrence_type = self._occurrence_type
        self._road.add_variable(new_variable)
        self._used_vars.add(name)
        self._cells += count
        log_i("    add new var : " + name + str(dims) + " = [" + str(count) + "]")
        self._start_time = datetime.now()
        return new_variable

    # One name gives its index, more give a list: a checker cannot count a
    # list's names, so the general case is left to the caller.
    @typing.overload
    def get_indexes(self, indexes: typing.Tuple[str]) -> Index: ...

    @typing.overload
    def get_indexes(self, indexes: typing.Sequence[str]) -> typing.Any: ...

    def get_indexes(self, indexes: typing.Sequence[str]) -> typing.Union[Index, typing.List[Index]]:
        """Create indexes for writing occurrences such as ``x[i, j + 1]``.

        Args:
            indexes: The index names, identifiers.

        Returns:
            The one index for one name, otherwise a list of indexes in the given order.

        Raises:
            ValueError: No name is given, a name is not an identifier or not its own
                NFKC form, or it shadows a name of the expression language.
            VariableError: A name is reserved for auxiliaries or used by a variable.
        """
        check_index_names(indexes)
        created = []
        for name in indexes:
            if name == self.__BXPR_AUX or name == self.__PBCT_AUX:
                refuse(VariableError, "Names '" + self.__BXPR_AUX + "' and '" + self.__PBCT_AUX
                       + "' are reserved. Change the name to a valid one")
            if name in self._used_vars:
                refuse(VariableError, "Index named " + name + " is already in use")
            if not isinstance(name, str) or not name.isidentifier():
                refuse(ValueError, "Index name " + str(name) + " must be a valid identifier")
            refuse_unless_normal_form(name, "Index name")
            refuse_a_name_the_text_relies_on("Index", name)
            index = Index(name)
            self._indexes[name] = index
            created.append(index)
        return created if len(created) > 1 else created[0]

    def add_constraint(self, constraint: Expression, **foralls: typing.Iterable[typing.SupportsIndex]) -> None:
        """Add a hard constraint for every combination of the ``foralls`` values.

        Args:
            constraint: A comparison (``<=``, ``>=``, ``==`` with an integer) or a
                Boolean formula.
            **foralls: Each index's name with the integer values it takes; the first
                index is the outermost.

        Raises:
            TypeError: ``constraint`` is not an expression, a ``foralls`` value is not
                an integer, or an operand has the wrong kind (a Boolean formula in a sum
                or a product, a sum in a connective, too few or too many index values).
            TargetError: A soft constraint or a target was added before.
            FormulaError: The constraint is a sum without a bound, never holds, or names
                something that is neither a variable nor an index with values.
            ValueError: The text cannot be read or names an unknown literal, a
                ``foralls`` name is not an identifier in its NFKC form, or a
                comparison's encoding needs more clauses than one comparison may take.
            IndexError: Index values lie outside a variable's dimensions.
        """
        if not isinstance(constraint, Expression):
            _refuse_not_an_expression("constraint", constraint)
        self.__refuse_other_models(constraint, "constraint")
        if self._kind is not ModelKind.OPEN:
            refuse(TargetError, _HARD_CONSTRAINTS_COME_FIRST[self._kind])
        read_once = Foralls(foralls) if foralls else NO_FORALLS
        if debug_shown():
            log_d("     constraint : " + str(constraint) + "___" + str(read_once))
        self._road.add_hard(constraint, read_once)

    def add_soft_constraint(self, constraint: Expression, weight: typing.SupportsIndex = 1, minimization: bool = False,
                            **foralls: typing.Iterable[typing.SupportsIndex]) -> None:
        """Add a weighted soft constraint for every combination of the ``foralls`` values.

        Each term c·x becomes a soft literal of weight ``|weight·c|``, on the side that
        makes the sum smaller (minimisation) or larger.

        Args:
            constraint: A pseudo-Boolean sum or a variable occurrence.
            weight: The weight the terms are multiplied by.
            minimization: Prefer the sum small rather than large.
            **foralls: Each index's name with the integer values it takes.

        Raises:
            TypeError: ``constraint`` is not an expression, ``weight`` not an
                integer or ``minimization`` not a bool (0 and 1 are taken too).
            ValueError: ``weight``, ``weight`` times a coefficient, or the weight
                limit (1 plus every soft weight written) would pass 2^63 - 1.
            FormulaError: The model has a target, ``constraint`` is a Boolean formula
                or a comparison, or it names something that is neither a variable nor
                an index with values.
        """
        if not isinstance(constraint, Expression):
            _refuse_not_an_expression("constraint", constraint)
        self.__refuse_other_models(constraint, "constraint")
        # Both are written into evaluated text: only as literals of their type.
        # A plain int and bool are taken without the abstract-class test, a
        # frame of the host's per call on a road of millions of calls.
        if type(weight) is not int:
            if isinstance(weight, bool) or not isinstance(weight, Integral):
                refuse(TypeError, "The weight of a soft constraint must be an integer, not " + type(weight).__name__)
            weight = int(weight)
        if type(minimization) is not bool:
            minimization = flag_value(minimization, "minimization", "add_soft_constraint")
        # A soft literal weighs |weight·coefficient|, a signed 64-bit number on both roads.
        if abs(weight) > LARGEST_WEIGHT:
            refuse(ValueError, "The weight of a soft constraint must lie between -(2^63 - 1) and 2^63 - 1, not "
                   + str(weight))
        if self._kind is ModelKind.TARGET:
            refuse(FormulaError, "Current model already works with CNF: it has a target, and " + _EITHER_SOFT_OR_TARGET)
        if not constraint._soft:
            refuse(FormulaError, "Input constraint cannot be converted to a soft constraints: a soft constraint "
                   + _TAKES_A_SUM + "; to weigh a formula, tie it to a helper variable h by a hard constraint, "
                   "Implication(h[()], formula) (Implication(formula, h[()]) when minimising), and weigh h[()]")
        self._road.add_soft(constraint, weight, minimization, Foralls(foralls) if foralls else NO_FORALLS)
        # Only a soft constraint the road took makes the model weighted.
        self._kind = ModelKind.WEIGHTED

    @property
    def use_target(self) -> bool:
        """Is the target set in the model"""
        return self._kind is ModelKind.TARGET

    def add_target(self, target) -> None:
        """Keep a pseudo-Boolean sum without a bound as the model's target.

        ``build_cnf(border, minimization)`` adds it as "target at most ``border``" when
        minimising, "at least ``border``" otherwise. A new target replaces the old one.

        Args:
            target: A pseudo-Boolean sum or a variable occurrence.

        Raises:
            TypeError: ``target`` is not an expression.
            FormulaError: The model has soft constraints, or (with the formula encoder)
                ``target`` names something that is neither a variable nor an index
                with values.
            TargetError: ``target`` is a Boolean formula or a comparison.
        """
        if not isinstance(target, Expression):
            _refuse_not_an_expression("target", target)
        self.__refuse_other_models(target, "target")
        if self._kind is ModelKind.WEIGHTED:
            refuse(FormulaError, "Current model already works with WCNF: it has soft constraints, and "
                   + _EITHER_SOFT_OR_TARGET)
        if not target.soft:
            refuse(TargetError, "Target is not a pseudo-boolean function without border: a target " + _TAKES_A_SUM
                   + "; build_cnf(border, minimization) bounds it")
        if self._road.add_target(target):
            self._kind = ModelKind.TARGET

    def __refuse_other_models(self, expression: Expression, what: str) -> None:
        # Its text names variables by name only: another model's cell would
        # be read as this model's cell of that name.
        owners = expression._owners
        if owners is not None and owners is not self._owner:
            refuse(VariableError, f"The {what} holds variables of another model: "
                                  f"{self._owner.others_named_in(owners, str(expression))}; "
                                  f"a model's constraints and target name only its own variables")

    # --- builds ---

    def build_cnf(self, border: typing.Optional[int] = None, minimization: typing.Optional[bool] = None) -> bool:
        """Build the CNF and register it and its witness interpreter with the engine manager.

        Args:
            border: The target's bound; required with a target on the
                clause-assembly path (with the formula encoder, a target without
                it stays the encoder's objective).
            minimization: Bound the target from above (True) or below (False);
                given together with ``border``.

        Returns:
            True when the witness interpreter's tables were built, False for an empty
            variable mapping.

        Raises:
            BuildError: The model has soft constraints, a target lacks its border or
                direction, or nothing was added to build.
            TypeError: A target's border is not an integer or its ``minimization`` not
                a bool (0 and 1 are taken too); without a target both are ignored.
            FormulaError: The bounded target never holds, or names something that is
                neither a variable nor an index with values.
            ValueError: The bounded target's encoding needs more clauses than one
                comparison may take.
        """
        if self._kind is ModelKind.WEIGHTED:
            refuse(BuildError, "This expression is defined for WCNF format: the model has soft constraints; build it "
                               "with build_wcnf()")
        bound = None if border is None or minimization is None else (border, minimization)
        if self._kind is ModelKind.TARGET and bound is None:
            refuse(BuildError, "Border or minimization arguments are not defined, but target is set")
        storage = self._road.build(self._kind, bound, "      CNF build : started." + self.__target_variables())
        result = registered_build(self._kelvo_manager, storage, self.get_var_mapping, "CNF storage is empty")
        if result is None:
            return False
        label = self._road.build_label
        log_i("         action : CNF build finished" + (f" ({label})." if label else ".") + " Duration = "
              + duration_since(self._start_time))
        return result

    def build_wcnf(self) -> bool:
        """Build the weighted CNF and register it and its witness interpreter with the engine manager.

        With the formula encoder, a target stays the encoder's objective and is not
        written; a warning says so.

        Returns:
            True when the witness interpreter's tables were built, False for an empty
            variable mapping.

        Raises:
            BuildError: The model has no soft constraint.
        """
        if self._kind is not ModelKind.WEIGHTED:
            refuse(BuildError, "This expression is defined for CNF format: the model has no soft constraint; build it "
                               "with build_cnf(), or build_cnf(border, minimization) with a target")
        storage = self._road.build(self._kind, None, "     WCNF build : started." + self.__target_variables())
        result = registered_build(self._kelvo_manager, storage, self.get_var_mapping, "WCNF storage is empty")
        if result is None:
            return False
        label = self._road.build_label
        log_i("         action : WCNF build finished" + (f"({label})." if label else "."))
        return result

    def __target_variables(self) -> str:
        return " Model <" + str(self._model_name) + ">; Target variables = " + str(self._cells - 1)

    def get_cnf_storage(self) -> typing.Optional[ke.wcnf_storage]:
        """The model's clause storage.

        Returns:
            The storage the builds fill, or None before the first constraint.
        """
        return self._road.storage()

    def get_var_mapping(self) -> typing.Optional[ke.var_mapping]:
        """The mapping of variable names (``x[1,2]``, auxiliaries) to variable numbers.

        Returns:
            A new engine mapping with its inverse built, or None while the model has no
            constraint.
        """
        return self._road.mapping()

    # --- witnesses, metrics and preliminary values ---

    def save_metrics_json(self, filename: str):
        """Write the formula encoder's metrics as JSON.

        Args:
            filename: The file to write.

        Returns:
            The encoder's result; False without a formula encoder.
        """
        return self._road.save_metrics_json(filename)

    def save_metrics_csv(self, filename: str):
        """Write the formula encoder's metrics as CSV.

        Args:
            filename: The file to write.

        Returns:
            The encoder's result; False without a formula encoder.
        """
        return self._road.save_metrics_csv(filename)

    def reset(self) -> None:
        """Make the formula encoder forget everything; nothing happens without one.

        The forgotten variables' names and numbers are free again.
        """
        if self._road.reset():
            self._used_vars.clear()
            self._cells = 0

    def set_witness(self, witness) -> None:
        """Hand a solver's witness to the formula encoder; nothing happens without one.

        Args:
            witness: The witness, passed on unchanged.
        """
        self._road.set_witness(witness)

    def set_another_witness(self, witness) -> None:
        """Hand a second witness to the formula encoder; nothing happens without one.

        Args:
            witness: The witness, passed on unchanged.
        """
        self._road.set_another_witness(witness)

    def check_another_witness(self) -> bool:
        """Ask the formula encoder whether the other witness agrees with the first.

        Returns:
            The encoder's answer; False without a formula encoder.
        """
        return self._road.check_another_witness()

    def get_var_index(self, var: int) -> int:
        """The index of a variable number, which is the number itself.

        Args:
            var: A variable number.

        Returns:
            ``var`` unchanged.
        """
        return var

    def add_preliminary_var_value(self, var: int, negative=False):
        """Insert a preliminary value of one variable into the engine manager's storage.

        The value is logged at debug level whatever follows. While the engine
        manager holds no storage (before a build) nothing is inserted and the number
        is not checked; a storage checks what it takes.

        Args:
            var: The variable number.
            negative: Insert the negated number.

        Raises:
            TypeError: ``negative`` is not a bool (0 and 1 are taken too).
            ValueError: The engine manager holds a storage and the value is 0, which
                names no literal, or lies outside the 32-bit literals.
        """
        value = -var if flag_value(negative, "negative", "add_preliminary_var_value") else var
        log_d("Preliminary variable value was added: " + str(value))
        if self._kelvo_manager is None:
            return None
        storage = self._kelvo_manager.get_cnf_storage()
        if storage is not None:
            storage.insert_prefatory_value(value)
        return None

    def __check_dimensions(self, name: str, dims: typing.Dict[str, int]) -> None:
        for dimension, size in dims.items():
            if isinstance(size, bool) or not isinstance(size, Integral) or size <= 0:
                refuse(ValueError, "Dimension " + dimension + " of variable " + name
                       + " must have a positive integer size, not " + repr(size))
