"""The text linear model: variables and indexes, constraints and a target written as
expressions, solved by the engine's linear solver over HiGHS."""

import builtins
from enum import Enum, auto
import keyword
import typing as tp

import numpy as np
import halvex.kelvo_engine.linsolver as linsolver

from vx_encoder._exceptions import VariableError, FormulaError
from vx_encoder.core.utilities.boolean_flags import flag_value
from vx_encoder.core.utilities.index_name_lists import check_index_names
from vx_encoder.core.utilities.normal_form_names import refuse_unless_normal_form
from vx_encoder.core.utilities.refusal import (refuse, refuse_reserved_name, refuse_variables_of_other_models,
                                              whole_variable_words)
from vx_encoder.core.linear_base.linear_model_base import Hessian, LinearModelBase, VariableBlock
from vx_encoder.linear_parser.linear_variables import LinearVariable, Index, columns_in_row_major_order
from vx_encoder.linear_parser.compiled_linear_expressions import CompiledSum, CompiledLinearExpression, rows_by_row
from vx_encoder.linear_parser.linear_expression import (
    LinearExpression, _is_number, refuse_index_values_not_iterable,
)
from vx_encoder.core.utilities.expression_evaluator import evaluate_expression_text
from vx_encoder.encode.expression_owners import ExpressionOwner, owner_set
from vx_encoder.core.vx_logger import *

inf = linsolver.kLinsolverInf

# Prefix of the names under which add_constraint binds its foralls values for
# the evaluation; a variable of the same name is never shadowed (see
# __bind_forall_values).
_FORALL_VALUES = "_forall_values_"
# Foralls values read as they are, any number of times: text and sequences.
_READ_AGAIN = (str, range, list, tuple, np.ndarray)


def _native_text():
    """The native text reader, imported on first use: loading the sub-package loads
    only its four modules of expressions and the model."""
    from vx_encoder.linear_parser import native_text

    return native_text


class SolutionStatus(Enum):
    """How a solve ended: ``OPTIMAL``, or ``SUBOPTIMAL`` when a time or iteration limit stopped a run that has a solution."""
    OPTIMAL = auto()
    SUBOPTIMAL = auto()


class VariableType(Enum):
    """The kind of a linear variable's columns: ``REAL``, ``INTEGER`` or ``BINARY`` (0 or 1)."""
    REAL = auto()
    INTEGER = auto()
    BINARY = auto()


def _values_read_once(values) -> tp.Union[str, range, list, tuple, np.ndarray]:
    """Foralls values that every later step can read again: an inner loop reads its
    values once for every value of the outer ones, and a one-shot iterable would
    give them to the first only."""
    return values if isinstance(values, _READ_AGAIN) else list(values)


class LinearModel(LinearModelBase):
    """A mixed-integer linear problem with an optional quadratic objective, written as expression text.

    Args:
        log_solver: Let the solver write its log to the console.
        **options: Solver options, each set by name (``time_limit=10``).

    Raises:
        TypeError: ``log_solver`` is not a bool (0 and 1 are taken too).
        ValueError: The solver refuses an option or its value.
    """

    _variable_types = VariableType

    def __init__(self, log_solver: bool = False, **options):
        super().__init__(log_solver, options)
        self._indexes: tp.Dict[str, Index] = {}
        self._formulas_dir = {"CompiledSum": CompiledSum}
        # Text names a variable by its name only: expressions carry the owner of
        # their variables' model, so another model's x is not read as this one's.
        self._owner = ExpressionOwner("LinearModel", self._variables)

    def get_variables(
        self,
        name: str,
        variable_type: VariableType,
        lo: tp.Union[int, float] = -inf,
        hi: tp.Union[int, float] = inf,
        **dims: int,
    ) -> LinearVariable:
        """Create a variable: a block of solver columns over named dimensions.

        Args:
            name: The variable's name, an identifier in its NFKC form.
            variable_type: ``VariableType.REAL``, ``INTEGER`` or ``BINARY``.
            lo: The lower bound of every column (ignored for binary variables).
            hi: The upper bound of every column (ignored for binary variables).
            **dims: Each dimension's name with its non-negative integer size.

        Returns:
            The variable: ``x[i, j]`` writes an element for expressions.

        Raises:
            ValueError: The name is not an identifier in its NFKC form (as the host reads
                it) or is reserved by the expression language (a keyword, CompiledSum or a
                built-in name), a size is not a non-negative integer, the bounds leave no
                value (NaN, or a lower bound above the upper one) or lie past every float,
                an integer variable's bounds are neither integers nor infinite, the type is
                unknown, or the model's columns would pass 2^31 - 1.
            VariableError: The name is already in use.
        """
        return self._new_variable(name, variable_type, lo, hi, dims)

    # One name gives its index, more give a list: a checker cannot count a
    # list's names, so the general case is left to the caller.
    @tp.overload
    def get_indexes(self, indexes: tp.Tuple[str]) -> Index: ...

    @tp.overload
    def get_indexes(self, indexes: tp.Sequence[str]) -> tp.Any: ...

    def get_indexes(self, indexes: tp.Sequence[str]) -> tp.Union[Index, tp.List[Index]]:
        """Provides indexes for writing expressions.

        :param indexes: sequence of index names.
        :return: sequence of indexes or single index.
        """
        check_index_names(indexes)
        for name in indexes:
            self._refuse_reserved_name("Index", name)
            if name in self._variables:
                refuse(VariableError, "Index named " + name + " is already in use")
            refuse_unless_normal_form(name, "Index name")
        # Stored once every name has passed, so that a refused call stores none.
        result = [Index(name) for name in indexes]
        self._indexes.update((index_object.name, index_object) for index_object in result)
        return result if len(result) > 1 else result[0]

    def add_constraint(
        self,
        expression: LinearExpression,
        lo: tp.Optional[tp.SupportsFloat] = None,
        hi: tp.Optional[tp.SupportsFloat] = None,
        eq: tp.Optional[tp.SupportsFloat] = None,
        **foralls,
    ) -> None:
        """Add one row for every combination of the ``foralls`` values.

        Bounds come from the expression (``e <= 5``) or from ``lo``, ``hi`` or ``eq``;
        each side may be given once.

        Args:
            expression: A linear expression, usually compared with a number.
            lo: The lower bound.
            hi: The upper bound.
            eq: Both bounds at once.
            **foralls: Each index's name with its values; a string is evaluated as text
                (``j="range(i)"``), a range, list, tuple or array is iterated as it is, and
                any other iterable (a generator, ``iter``, ``map``, ``filter``) is read once,
                at the call.

        Raises:
            TypeError: ``expression`` is not a linear expression, a bound is not a
                number, a ``foralls`` value is neither text nor iterable, or a row is not
                a linear expression.
            ValueError: A bound is given twice, a ``foralls`` name is not its own NFKC form, or the
                expression holds another model's variables.
            FormulaError: A row has a quadratic part.
            IndexError: Index values lie outside a variable's dimensions.
        """
        if not isinstance(expression, LinearExpression):
            refuse(TypeError, "Type 'LinearExpression' is expected for constraint")
        self.__refuse_other_models(expression, "constraint")
        lo = self._border_given_once(lo, expression.lo)
        hi = self._border_given_once(hi, expression.hi)
        if eq is not None:
            if lo is not None or hi is not None:
                raise ValueError("The borders is set twice")
            lo = hi = eq
        lo, hi = self._open_borders(lo, hi)
        for border in (lo, hi):
            if not _is_number(border):
                refuse(TypeError, f"The borders of a constraint must be numbers, not {border!r}")
        for name, values in foralls.items():
            refuse_unless_normal_form(name, "Index name")
            refuse_index_values_not_iterable(name, values)
        foralls = {name: _values_read_once(values) for name, values in foralls.items()}

        # One row of numbered terms is read as numbers, anything else from its text.
        rows = None if foralls else _native_text().read_numbered_rows(expression, self._variables)
        if rows is None:
            rows = self.__rows_of_text(expression, foralls)
        constants, starts, indexes, coefficients = rows
        if not len(constants):
            return
        self._linsolver_model.addRows(
            len(constants), lo - constants, hi - constants, len(indexes), starts, indexes, coefficients
        )

    def add_target(self, expression: LinearExpression, minimization: bool) -> None:
        """Set the objective; a new target replaces the whole previous one, and its constant
        is the solver's objective offset.

        Args:
            expression: A linear or quadratic expression, or a number.
            minimization: Minimise (True) or maximise (False, or None).

        Raises:
            TypeError: The target is neither a number nor a linear or quadratic expression,
                or ``minimization`` is not a bool (0, 1 and None are taken too).
            ValueError: The target holds another model's variables, or a coefficient or constant
                that is not finite, or a linear coefficient the solver would read as infinite.
        """
        if isinstance(expression, LinearVariable):
            # Its text is no expression: the host would refuse it as bad syntax.
            refuse(TypeError, "The target must evaluate to a linear or quadratic expression, "
                              + whole_variable_words(expression._name, expression._indexes))
        minimization = flag_value(minimization, "minimization", "add_target", none_is_false=True)
        if isinstance(expression, LinearExpression):
            self.__refuse_other_models(expression, "target")
        # Numbered terms are read as numbers, anything else from its text.
        target = _native_text().read_numbered_expression(expression, self._variables)
        if target is None:
            target = self.__target_of_text(str(expression))
        if _is_number(target):
            target = CompiledSum([target])
        elif not isinstance(target, CompiledLinearExpression):
            refuse(TypeError, "The target must evaluate to a linear or quadratic expression")

        hessian = Hessian(*target._hessian_by_column(self._column_count)) if target._has_quadratic_part else None
        self._replace_objective(
            minimization, target.linear_coefficients_indexes, target.linear_coefficients, hessian, target.constant
        )

    def solve(self) -> SolutionStatus:
        """Solve the model.

        Returns:
            ``SolutionStatus.OPTIMAL``, or ``SUBOPTIMAL`` when a time or iteration limit
            stopped a run that has a solution.

        Raises:
            SolverError: The model is infeasible, unbounded, not solved, or refused by
                the solver.
        """
        return self._solved(SolutionStatus, refuse_without_solution=True)

    # Hooks of the base

    def _solver_order(self, sizes: tp.Sequence[int]) -> tp.Optional[np.ndarray]:
        # The solver holds the block in row-major order of the elements, the order
        # in which rows over the last index read them, and solves such rows
        # markedly faster; the model's column numbers stay the first index fastest.
        return columns_in_row_major_order(0, sizes) if len(sizes) > 1 else None

    def _variable_object(self, block: VariableBlock) -> LinearVariable:
        return LinearVariable(block.name, block.lower, block.upper, block.dims, block.first_column,
                              type_var=np.dtype(block.result_type).name, owner=self._owner)

    def _cell_columns(self, variable: LinearVariable) -> np.ndarray:
        return variable._columns()

    def _refuse_reserved_name(self, kind: str, name: str) -> None:
        """Refuses a name that would change the meaning of expression text: a keyword,
        a name of the evaluation namespace or a built-in name."""
        if keyword.iskeyword(name) or name in self._formulas_dir or hasattr(builtins, name):
            refuse_reserved_name(kind, name)

    def __refuse_other_models(self, expression: LinearExpression, what: str) -> None:
        owners = expression._owners
        if owners is None or owners is self._owner:
            return
        text = str(expression)
        found = sorted({name for owner in owner_set(owners) if owner is not self._owner for name in owner.names_in(text)})
        # A name this model lacks is surely another's; a shared one is named when no other is.
        surely_foreign = [name for name in found if name not in self._variables]
        others = ", ".join(surely_foreign or found)
        refuse_variables_of_other_models(what, others, ", ".join(self._variables) or "none")

    def __evaluation_namespace(self) -> dict:
        return {**self._formulas_dir, **self._variables}

    def __bind_forall_values(self, bound: dict, position: int, values) -> str:
        """The text of a foralls range: a string as it is, any other value bound by a name in bound.

        Binding the value itself keeps arrays, NumPy scalars and any other
        iterable exact, where their printed form may not read back.
        """
        if isinstance(values, str):
            return values
        name = f"{_FORALL_VALUES}{position}"
        while name in self._variables or name in self._formulas_dir:
            name = "_" + name
        bound[name] = values
        return name

    def __target_of_text(self, text: str):
        """What a target's text evaluates to: a compiled expression, a number or anything else the host makes."""
        target = _native_text().read_expression(text, self._variables)
        if target is None:
            target = evaluate_expression_text(text, self.__evaluation_namespace())
        return target

    def __rows_of_text(self, expression: LinearExpression, foralls: dict):
        """(constants, starts, column indexes, coefficients) of the rows of an expression's text over the foralls."""
        bound = {}
        fors = " ".join(
            f"for {name} in {self.__bind_forall_values(bound, position, values)}"
            for position, (name, values) in enumerate(foralls.items())
        )
        text = f"[{expression} {fors}]"
        rows = _native_text().read_rows(text, self._variables, bound)
        if rows is None:
            rows = self.__rows_evaluated_by_host(text, {**self.__evaluation_namespace(), **bound})
        return rows

    def __rows_evaluated_by_host(self, text: str, namespace: dict):
        """(constants, starts, column indexes, coefficients) of the rows the host evaluates from text."""
        constraints = evaluate_expression_text(text, namespace)
        self.__check_rows(constraints)
        constants = np.array([constraint.constant for constraint in constraints], dtype=np.float64)
        return (constants, *rows_by_row(constraints))

    @staticmethod
    def __check_rows(constraints: list) -> None:
        for constraint in constraints:
            if not isinstance(constraint, CompiledLinearExpression):
                refuse(
                    TypeError, f"A constraint must evaluate to linear expressions, not {type(constraint).__name__}"
                )
            if constraint._has_quadratic_part:
                refuse(
                    FormulaError, "A constraint must be linear: quadratic terms are allowed only in the target"
                )
