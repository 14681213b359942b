"""The array model: variables as blocks of solver columns, constraints as sparse rows."""

from __future__ import annotations

import math
import os
import typing as tp
from enum import Enum, auto

import numpy as np
from scipy.sparse import csc_array

import halvex.kelvo_engine.linsolver as linsolver
from vx_encoder._exceptions import *  # noqa: F401,F403
from vx_encoder.core.vx_logger import *  # noqa: F401,F403
from vx_encoder.linear_parser2._expression import _CoefType, LinearExpression, LinearExpressionsArr
from vx_encoder.core.utilities.boolean_flags import flag_value
from vx_encoder.core.linear_base.linear_model_base import BORDER_SET_TWICE, Hessian, LinearModelBase, VariableBlock
from vx_encoder.core.utilities.refusal import refuse, refuse_variables_of_other_models
from vx_encoder.linear_parser2.variable import ColumnOwner, VariableArray

DEBUG = os.environ.get("DEBUG_SOLVER_MODE", False)


class SolutionStatus(Enum):
    """How a solve ended: ``OPTIMAL``, ``SUBOPTIMAL`` (a time or iteration limit stopped a run that has a solution) or ``INFEASIBLE`` (no solution)."""
    OPTIMAL = auto()
    SUBOPTIMAL = auto()
    INFEASIBLE = auto()


class VariableType(Enum):
    """The kind of a variable array's columns: ``REAL``, ``INTEGER`` or ``BINARY`` (0 or 1)."""
    REAL = auto()
    INTEGER = auto()
    BINARY = auto()


inf = linsolver.kLinsolverInf


class LinearModel(LinearModelBase):
    """An interface for initializing and solving a MILP problem with a quadratic objective function"""

    _variable_types = VariableType
    _checks_integer_bounds = bool(DEBUG)

    def __init__(self, log_solver: bool = False, **options):
        """Create a mixed-integer model stated with variable arrays and sparse rows.

        Args:
            log_solver: Let the solver write its log to the console.
            **options: Solver options, each set by name (``time_limit=10``).

        Raises:
            TypeError: ``log_solver`` is not a bool (0 and 1 are taken too).
            ValueError: The solver refuses an option or its value.
        """
        super().__init__(log_solver, options)
        self._owner = ColumnOwner(self._variables)

    # Variables

    def get_variable(
        self,
        name: str,
        variable_type: VariableType,
        lower_bound: tp.Union[int, float] = -inf,
        upper_bound: tp.Union[int, float] = inf,
        **shape: int,
    ) -> VariableArray:
        """Create a variable array: a block of solver columns shaped by named dimensions.

        Args:
            name: The variable's name, an identifier in its NFKC form.
            variable_type: ``VariableType.REAL``, ``INTEGER`` or ``BINARY``.
            lower_bound: The lower bound of every column (0 for binary variables).
            upper_bound: The upper bound of every column (1 for binary variables).
            **shape: Each dimension's name with its size.

        Returns:
            The variable array; indexing it gives rows (``make[:, 0]``). Results of an
            integer variable are 64-bit where a bound or a value passes 32 bits.

        Raises:
            ValueError: The name is not an identifier in its NFKC form, a size is not a non-negative
                integer, the bounds leave no value (NaN, or a lower bound above the upper
                one) or lie past every float, the type is unknown, or the model's columns
                would pass 2^31 - 1.
            VariableError: The name is already in use.
        """
        return self._new_variable(name, variable_type, lower_bound, upper_bound, shape)

    def _columns_added(self, count: int) -> None:
        # Indexing makes rows as wide as the columns of every array model of the process.
        VariableArray._total_created_variables += count

    def _variable_object(self, block: VariableBlock) -> VariableArray:
        # A binary variable reports the bounds its columns take.
        lower, upper = (0, 1) if block.binary else (block.lower, block.upper)
        return VariableArray(block.name, block.sizes, lower, upper, block.result_type, block.first_column,
                             owner=self._owner)

    def _cell_columns(self, variable: VariableArray) -> np.ndarray:
        return variable._map()

    # Constraints and objective

    def add_constraint(
        self,
        constraint: LinearExpression,
        lower_bound: tp.Optional[tp.SupportsFloat] = None,
        upper_bound: tp.Optional[tp.SupportsFloat] = None,
        equation_bound: tp.Optional[tp.SupportsFloat] = None,
    ) -> None:
        """Add one row.

        Bounds come from the expression (``(e <= 5) >= 1``) or from the arguments;
        each side may be given once.

        Args:
            constraint: A one-row expression.
            lower_bound: The lower bound.
            upper_bound: The upper bound.
            equation_bound: Both bounds at once.

        Raises:
            ValueError: A bound is given both here and in the expression, or the row
                holds another model's variables.
            FormulaError: The expression has a quadratic part.
            BuildError: ``constraint`` is not a one-row expression, or ``equation_bound``
                is given beside another bound.
        """
        _refuse_other_kinds(constraint, LinearExpression, LinearExpressionsArr, "add_constraints")
        if equation_bound is not None:
            _refuse_bounds_beside_equation(lower_bound, upper_bound)
            lower_bound = upper_bound = equation_bound
        lower_bound, upper_bound = self._open_borders(
            self._border_given_once(lower_bound, constraint.lower_bound),
            self._border_given_once(upper_bound, constraint.upper_bound),
        )
        quadratic = constraint.quadratic_coefficients
        if quadratic is not None and quadratic.count_nonzero():
            refuse(FormulaError, "A constraint must be linear: quadratic terms are allowed only in the target")
        self.__refuse_other_models(constraint, "constraint")
        row = _canonical(constraint.linear_coefficients)
        if not math.isfinite(constraint.constant):
            _refuse_numbers_not_finite(row.data, constraint.constant, "a constraint")
        self._linsolver_model.addRow(
            float(lower_bound - constraint.constant),
            float(upper_bound - constraint.constant),
            row.nnz,
            row.indices,
            row.data,
        )

    def add_constraints(
        self,
        constraints: LinearExpressionsArr,
        lower_bounds: tp.Optional[np.ndarray] = None,
        upper_bounds: tp.Optional[np.ndarray] = None,
        equation_bounds: tp.Optional[np.ndarray] = None,
    ) -> None:
        """Add one row per row of an expression array.

        Args:
            constraints: An array of rows, possibly bounded (``x[:] <= 3``).
            lower_bounds: A number or one lower bound per row.
            upper_bounds: A number or one upper bound per row.
            equation_bounds: Both bounds at once, one per row.

        Raises:
            ValueError: A bound is given both here and in the expression, or the rows
                hold another model's variables.
            BuildError: ``constraints`` is not an expression array, or ``equation_bounds``
                is given beside another bound.
        """
        _refuse_other_kinds(constraints, LinearExpressionsArr, LinearExpression, "add_constraint")
        if equation_bounds is not None:
            _refuse_bounds_beside_equation(lower_bounds, upper_bounds)
            lower_bounds = equation_bounds.copy()
            upper_bounds = equation_bounds.copy()
        lower_bounds = self._border_given_once(lower_bounds, constraints.lower_bounds)
        upper_bounds = self._border_given_once(upper_bounds, constraints.upper_bounds)
        self.__refuse_other_models(constraints, "constraints")
        constants = constraints.constants
        matrix = _canonical(constraints.linear_coefficients)
        _refuse_rows_not_finite(matrix, constants)
        self._linsolver_model.addRows(
            constraints.num_constraints,
            _row_bounds(lower_bounds, constants, -inf),
            _row_bounds(upper_bounds, constants, inf),
            matrix.nnz,
            matrix.indptr,
            matrix.indices,
            matrix.data,
        )

    def add_target(self, target: LinearExpression, minimization: bool) -> None:
        """Set the whole objective, replacing an earlier one; its constant is the solver's objective offset.

        Args:
            target: A linear expression, possibly with a quadratic part (``x * x``).
            minimization: Minimise (True) or maximise (False, or None).

        Raises:
            TypeError: ``minimization`` is not a bool (0, 1 and None are taken too).
            BuildError: ``target`` is not a linear expression, or its quadratic part names
                columns the model lacks.
            ValueError: The target holds another model's variables, or a coefficient or constant
                that is not finite, or a linear coefficient the solver would read as infinite.
        """
        minimization = flag_value(minimization, "minimization", "add_target", none_is_false=True)
        if not isinstance(target, LinearExpression):
            refuse(BuildError, f"Unknown type {type(target)} for target")
        self.__refuse_other_models(target, "target")
        row = _canonical(target.linear_coefficients)
        quadratic = target.quadratic_coefficients
        hessian = None
        if quadratic is not None:
            matrix = self.__hessian_of(quadratic)
            hessian = Hessian(matrix.indptr, matrix.indices, matrix.data)
        self._replace_objective(minimization, row.indices, row.data, hessian, target.constant)

    def __refuse_other_models(self, expression: tp.Union[LinearExpression, LinearExpressionsArr], what: str) -> None:
        """Rows of another model's variables name columns of this model by their numbers."""
        owners = expression._owners
        if owners and (len(owners) > 1 or self._owner not in owners):
            others = "; ".join(owner.variable_names() for owner in owners if owner is not self._owner)
            refuse_variables_of_other_models(what, others, self._owner.variable_names())

    def __hessian_of(self, quadratic) -> csc_array:
        """The solver's H for the objective term xᵀQx: it reads ½·xᵀHx, so H = Q + Qᵀ
        (2Q for a symmetric Q), sized to this model's columns."""
        side = self._column_count
        square = csc_array(quadratic)
        columns = square.shape[1]
        entries_beyond = square.nnz and (
            square.indices.max() >= side or (columns > side and square.indptr[side] != square.nnz)
        )
        if entries_beyond:
            refuse(BuildError, f"The quadratic part of the target names columns beyond the model's {side} columns")
        if columns >= side:
            starts = square.indptr[: side + 1]
        else:
            starts = np.concatenate((square.indptr, np.full(side - columns, square.nnz, dtype=square.indptr.dtype)))
        square = csc_array((square.data, square.indices, starts), shape=(side, side))
        hessian = (square + square.T).tocsc()
        hessian.sort_indices()
        return hessian

    @staticmethod
    def _set_border(first_border: _CoefType, second_border: _CoefType) -> _CoefType:
        if DEBUG and first_border is not None and second_border is not None:
            raise BuildError(BORDER_SET_TWICE)
        return first_border if first_border is not None else second_border

    # Solving

    def solve(self, is_feasible: bool = False) -> SolutionStatus:
        """Solve the model.

        Args:
            is_feasible: Raise instead of reporting a model that was not solved.

        Returns:
            ``SolutionStatus.OPTIMAL``; ``SUBOPTIMAL`` when a time or iteration limit
            stopped a run that has a solution; ``INFEASIBLE`` when there is no solution.

        Raises:
            TypeError: ``is_feasible`` is not a bool (0 and 1 are taken too).
            SolverError: The solver refuses the model (a quadratic objective over
                integer columns, a non-convex one), or there is no solution and
                ``is_feasible`` is true.
        """
        is_feasible = flag_value(is_feasible, "is_feasible", "solve")
        # INFEASIBLE stands for every run without a solution; the warning says which it was.
        return self._solved(SolutionStatus, refuse_without_solution=is_feasible)


def _refuse_other_kinds(constraint, accepted: type, mistaken: type, instead: str) -> None:
    if isinstance(constraint, accepted):
        return
    if isinstance(constraint, mistaken):
        refuse(BuildError, f"To add a constraint of type '{mistaken.__name__}', the '{instead}' function is used.")
    refuse(BuildError, f"Unknown type {type(constraint)}")


def _refuse_bounds_beside_equation(lower_bound, upper_bound) -> None:
    # The equation bound would silently replace them.
    if lower_bound is not None or upper_bound is not None:
        refuse(BuildError, BORDER_SET_TWICE)


def _refuse_numbers_not_finite(coefficients: np.ndarray, constant, what: str) -> None:
    """Refuses the row of a constant that is not finite. A coefficient that is not
    finite makes the constant NaN (0 times it) and is named first: the constant
    moves into the bounds, and the solver would speak of a bound."""
    unfit = coefficients[~np.isfinite(coefficients)]
    if len(unfit):
        refuse(ValueError, f"The coefficients of {what} must be finite numbers, not {unfit[0]}")
    refuse(ValueError, f"The constant of {what} must be a finite number, not {constant}")


def _refuse_rows_not_finite(matrix, constants: np.ndarray) -> None:
    """Refuses a block of rows in which a constant is not finite, naming the first such row."""
    unfit = np.flatnonzero(~np.isfinite(np.asarray(constants, dtype=np.float64)))
    if len(unfit):
        row = int(unfit[0])
        entries = slice(matrix.indptr[row], matrix.indptr[row + 1])
        _refuse_numbers_not_finite(matrix.data[entries], constants[row], f"row {row} of the constraints")


def _row_bounds(bounds, constants: np.ndarray, open_side: float) -> np.ndarray:
    """Bounds of a block of rows less their constants, as the solver's 64-bit floats; an
    open side stays infinite whatever the constants (and whatever their type)."""
    if bounds is None:
        return np.full(constants.shape, open_side, dtype=np.float64)
    return np.ascontiguousarray(np.asarray(bounds, dtype=np.float64) - constants, dtype=np.float64)


def _canonical(sparse):
    """The solver refuses a column named twice in one row: repeated entries of a row
    built by hand are added up first (rows built by the operators never have any)."""
    if sparse.has_canonical_format:
        return sparse
    sparse = sparse.copy()
    sparse.sum_duplicates()
    return sparse
