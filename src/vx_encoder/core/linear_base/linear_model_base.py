"""The base both linear models stand on: what they do alike, and one hook for
each thing they do differently.

What `LinearModelBase` does:
- holds the solver with its options, the variables by name and the column
  count (`__init__`);
- makes a variable: the checks both models make, then its block of columns with
  their bounds and integrality (`_new_variable`);
- merges the borders of a row: each side given once (`_border_given_once`), a
  missing side open (`_open_borders`);
- sets the objective: sense, costs, Hessian and constant, replacing all of the
  previous target (`_replace_objective`);
- keeps start values (`set_solution`), runs the solver and names the outcome in
  the model's own statuses (`_solved`), reads results (`objective_value`,
  `get_linsolver_solution`, `get_result`) and writes model files (`write_model`).

Hooks, one for each real difference between the models:
- `_variable_types`: the model's own `VariableType`, the only one it takes.
- `_checks_integer_bounds`: whether an integer variable's bounds must be integers
  (the text model's always are; the array model's under its debug switch).
- `_refuse_reserved_name`: the text model refuses the names its expression text
  reserves; the array model reads no text.
- `_solver_order`: where the solver holds a new block's cells. Both models number
  a variable's columns as one block; the text model numbers its first index
  fastest but has the solver hold the block row-major, the order in which its
  rows read the cells (`halvex/kelvo_engine/_column_order.py` maps the two); the
  array model numbers row-major itself.
- `_columns_added`: the array model's rows are as wide as the columns of every
  array model of the process (`VariableArray._total_created_variables`).
- `_variable_object`: the model's own variable of a new block (`LinearVariable`,
  `VariableArray`).
- `_cell_columns`: the columns of a variable's cells in row-major order of the
  cells, by which results and start values are read and written.
"""

import math
import typing as tp

import numpy as np

import halvex.kelvo_engine.linsolver as linsolver
from vx_encoder._exceptions import SolverError, VariableError
from vx_encoder.core.utilities.boolean_flags import flag_value
from vx_encoder.core.linear_base.column_names import cell_names
from vx_encoder.core.linear_base.model_file import FilePath, write_model_file
from vx_encoder.core.utilities.refusal import refuse
from vx_encoder.core.linear_base.variable_checks import (
    checked_cell_count, checked_column_bounds, checked_sizes, checked_start_values, refuse_a_bad_name,
    refuse_bounds_no_column_takes, refuse_integer_bounds_not_integral, refuse_unknown_variable_type,
)
from vx_encoder.core.linear_base.variable_results import integer_result_type, values_shaped_like
from vx_encoder.core.vx_logger import log_e, log_w

NO_SOLUTION = "There is no solution to the problem. Run 'solve' to find it"
NOT_SOLVED = "The model was not solved correctly"
BORDER_SET_TWICE = "The border is set twice"

# What a status that leaves no solution means, said after the solver's own name of it.
_STATUS = linsolver.LinsolverModelStatus
_WITHOUT_SOLUTION = {
    _STATUS.kInfeasible: "no values meet every row and bound",
    _STATUS.kUnbounded: "the objective improves without end",
    _STATUS.kUnboundedOrInfeasible: "the model is infeasible or unbounded, and the solver did not tell which",
    _STATUS.kModelEmpty: "the model has no columns",
    _STATUS.kTimeLimit: "the time limit stopped the run before any solution",
    _STATUS.kIterationLimit: "the iteration limit stopped the run before any solution",
}

# Outcomes of a run stopped early, with the warning given when the run left a usable solution.
_STOPPED_EARLY = {
    linsolver.LinsolverModelStatus.kTimeLimit:
        "Solution is suboptimal due to a time limit, but a primal solution is available",
    linsolver.LinsolverModelStatus.kIterationLimit:
        "Solution is suboptimal due to an iteration limit, but a primal solution is available",
}


class Hessian(tp.NamedTuple):
    """A target's quadratic part over the model's columns: column starts, then row numbers and values by column."""

    starts: np.ndarray
    rows: np.ndarray
    values: np.ndarray


class VariableBlock(tp.NamedTuple):
    """A new variable's block of columns, of which its model makes its own variable."""

    name: str
    # The bounds as given (a binary variable's columns take 0 and 1 whatever they are).
    lower: tp.Any
    upper: tp.Any
    binary: bool
    # Each dimension's name with its size, as given, and the sizes checked.
    dims: tp.Dict[str, tp.Any]
    sizes: tp.Tuple[int, ...]
    first_column: int
    # The NumPy type of the variable's results.
    result_type: type


class LinearModelBase:
    """What both linear models share; a model sets the hooks the module's docstring lists."""

    # An Enum of REAL, INTEGER and BINARY.
    _variable_types: tp.ClassVar[tp.Any]
    _checks_integer_bounds: tp.ClassVar[bool] = True

    def __init__(self, log_solver: bool, options: tp.Mapping[str, tp.Any]) -> None:
        log_solver = flag_value(log_solver, "log_solver", "LinearModel")
        self._linsolver_model = linsolver.LinearSolver()
        self._linsolver_model.setOptionValue("log_to_console", log_solver)
        for name, value in options.items():
            self._linsolver_model.setOptionValue(name, value)
        # The model's variables by name, in the order made.
        self._variables: tp.Dict[str, tp.Any] = {}
        # Columns made so far: the first column of the next variable.
        self._column_count = 0
        # Start values by column, once set_solution gave some.
        self._prev_solution: tp.Optional[np.ndarray] = None
        self._solution: tp.Optional[linsolver.LinsolverSolution] = None
        self._solution_values: tp.Optional[np.ndarray] = None
        self._objective_value: tp.Optional[float] = None
        # The current objective, so that a new target replaces all of it.
        self._target_columns = np.zeros(0, dtype=np.int64)
        self._target_has_hessian = False
        # Variables whose columns carry their names in the solver (for model files).
        self._named_variables = 0

    # Hooks

    def _refuse_reserved_name(self, kind: str, name: str) -> None:
        """Refuses a name the model reserves; `kind` says what is named."""

    def _solver_order(self, sizes: tp.Sequence[int]) -> tp.Optional[np.ndarray]:
        """Where the solver holds a new block: its k-th column at the block's position
        `order[k]`; None keeps the model's numbering."""
        return None

    def _columns_added(self, count: int) -> None:
        """The solver has `count` more columns of this model."""

    def _variable_object(self, block: VariableBlock) -> tp.Any:
        """The model's own variable of a new block."""
        raise NotImplementedError

    def _cell_columns(self, variable: tp.Any) -> np.ndarray:
        """The columns of a variable's cells, in row-major order of the cells."""
        raise NotImplementedError

    # Variables

    def _new_variable(self, name: str, variable_type: tp.Any, lower: tp.Any, upper: tp.Any,
                      dims: tp.Dict[str, tp.Any]) -> tp.Any:
        """Makes a variable: its block of columns in the solver, then the model's own variable of it."""
        sizes = self.__checked_variable_sizes(name, variable_type, lower, upper, dims)
        first_column = self._column_count
        count = checked_cell_count(name, sizes, first_column)
        integer = variable_type == self._variable_types.INTEGER
        binary = variable_type == self._variable_types.BINARY
        if binary:
            lower_columns, upper_columns = np.zeros(count, dtype=np.int32), np.ones(count, dtype=np.int32)
            result_type: type = np.int32
        else:
            lower_columns, upper_columns = checked_column_bounds(name, lower, upper, count)
            result_type = integer_result_type(lower, upper) if integer else np.float64
        # Every refusal comes before the first solver call: a refused variable
        # leaves the model as it was, its name free.
        self.__add_columns(sizes, lower_columns, upper_columns)
        if integer or binary:
            self.__mark_integer(first_column, count)
        variable = self._variable_object(
            VariableBlock(name, lower, upper, binary, dims, tuple(sizes), first_column, result_type)
        )
        self._variables[name] = variable
        return variable

    def __checked_variable_sizes(self, name: str, variable_type: tp.Any, lower: tp.Any, upper: tp.Any,
                                 dims: tp.Dict[str, tp.Any]) -> tp.List[int]:
        """The checked sizes of a variable the model takes: its name, sizes, bounds and type
        are refused first, in this order."""
        refuse_a_bad_name(name)
        self._refuse_reserved_name("Linear variable", name)
        if name in self._variables:
            refuse(VariableError, "Linear variable named " + name + " is already in use")
        sizes = checked_sizes(name, dims)
        kinds = self._variable_types
        refuse_bounds_no_column_takes(name, lower, upper, variable_type != kinds.BINARY)
        refuse_unknown_variable_type(variable_type, kinds)
        if variable_type == kinds.INTEGER and self._checks_integer_bounds:
            refuse_integer_bounds_not_integral(lower, upper)
        return sizes

    def __add_columns(self, sizes: tp.Sequence[int], lower: np.ndarray, upper: np.ndarray) -> None:
        count = len(lower)
        order = self._solver_order(sizes)
        if order is None:
            self._linsolver_model.addVars(count, lower, upper)
        else:
            self._linsolver_model.addVars(count, lower, upper, order)
        # Counted at once, so that the model and the solver agree on the
        # number of columns even if a later call fails.
        self._column_count += count
        self._columns_added(count)

    def __mark_integer(self, first_column: int, count: int) -> None:
        self._linsolver_model.changeColsIntegrality(
            count,
            np.arange(first_column, first_column + count),
            np.full(count, fill_value=linsolver.LinsolverVarType.kInteger),
        )

    # Borders of rows

    @staticmethod
    def _border_given_once(first_border, second_border):
        """The one border given of two; both given is refused (not logged)."""
        if first_border is not None and second_border is not None:
            raise ValueError(BORDER_SET_TWICE)
        return first_border if first_border is not None else second_border

    @staticmethod
    def _open_borders(lower, upper) -> tp.Tuple[tp.Any, tp.Any]:
        """A missing side of a row is open: the solver's infinity."""
        return (-linsolver.kLinsolverInf if lower is None else lower,
                linsolver.kLinsolverInf if upper is None else upper)

    # Objective

    def _replace_objective(
        self, minimization: bool, columns: np.ndarray, costs: np.ndarray, hessian: tp.Optional[Hessian],
        constant: float,
    ) -> None:
        """Makes the target the whole objective, with its sense: costs of columns only the
        previous target named go back to 0, its Hessian goes, and the constant is the solver's
        objective offset, so that the reported value and model files include it. A Hessian
        spans the model's columns. A refused target changes nothing: every check comes first."""
        # Coefficients first: a coefficient that is not finite makes the constant NaN too.
        quadratic = () if hessian is None else hessian.values
        linear = np.asarray(costs, dtype=np.float64)
        if not (np.isfinite(linear).all() and np.isfinite(np.asarray(quadratic, dtype=np.float64)).all()):
            refuse(ValueError, "The coefficients of a target must be finite numbers")
        self.__refuse_costs_read_as_infinite(linear)
        if not math.isfinite(constant):
            refuse(ValueError, f"The constant of a target must be a finite number, not {constant}")
        solver = self._linsolver_model
        solver.changeObjectiveSense(linsolver.ObjSense.kMinimize if minimization else linsolver.ObjSense.kMaximize)
        old = self._target_columns
        if len(old):
            solver.changeColsCost(len(old), old, np.zeros(len(old)))
            self._target_columns = np.zeros(0, dtype=np.int64)
        solver.changeColsCost(len(columns), columns, costs)
        self._target_columns = np.asarray(columns, dtype=np.int64)
        solver.changeObjectiveOffset(constant)
        side = self._column_count
        if hessian is not None:
            solver.passHessian(
                side, len(hessian.values), linsolver.HessianFormat.kTriangular,
                hessian.starts, hessian.rows, hessian.values,
            )
        elif self._target_has_hessian:
            solver.passHessian(side, 0, linsolver.HessianFormat.kTriangular, np.zeros(side + 1, dtype=np.int64), [], [])
        self._target_has_hessian = hessian is not None

    def __refuse_costs_read_as_infinite(self, costs: np.ndarray) -> None:
        """The solver takes a cost of its infinite_cost or more as infinite, and would report an
        infinite objective as optimal."""
        limit = self._linsolver_model.infinite_cost
        too_large = costs[np.abs(costs) >= limit]
        if len(too_large):
            refuse(ValueError, f"The coefficients of a target must be below {limit:g} in magnitude, which the solver "
                               f"reads as infinite (its option infinite_cost), not {too_large[0]:g}")

    # Start values and solving

    def set_solution(self, variable_name: str, solution: np.ndarray) -> None:
        """Give start values of one variable for the next solve; other columns start at 0.

        Args:
            variable_name: The variable's name.
            solution: Values shaped like the variable (or flat, in row-major order).

        Raises:
            TypeError: The name is no str (a variable itself, say).
            KeyError: No variable has that name.
            ValueError: A start value is NaN or infinite; nothing changes.
        """
        columns = self._cell_columns(self._variable_named(variable_name, "set_solution"))
        values = checked_start_values(variable_name, solution, len(columns))
        self.__start_over_every_column()[columns] = values

    def __start_over_every_column(self) -> np.ndarray:
        """The start values over every column made so far; columns new to them start at 0.0."""
        start = self._prev_solution
        if start is None:
            start = self._prev_solution = np.zeros(self._column_count)
        elif len(start) < self._column_count:
            start = self._prev_solution = np.concatenate((start, np.zeros(self._column_count - len(start))))
        return start

    def _solved(self, statuses: tp.Any, refuse_without_solution: bool) -> tp.Any:
        """Runs the solver from the start values and names the outcome among `statuses`:
        OPTIMAL, SUBOPTIMAL where a time or iteration limit left a solution, else a
        SolverError that says the solver's model status, or, unless refused, that
        message as a warning and INFEASIBLE."""
        if self._prev_solution is not None:
            start = linsolver.LinsolverSolution()
            start.col_value = self.__start_over_every_column()
            self._linsolver_model.setSolution(start)
        self.__run()
        optimal = self.__read_outcome()
        if optimal is not None:
            return statuses.OPTIMAL if optimal else statuses.SUBOPTIMAL
        message = self.__not_solved()
        if refuse_without_solution:
            refuse(SolverError, message)
        log_w(message)
        return statuses.INFEASIBLE

    def __run(self) -> None:
        """Runs the solver; a model it refuses (such as a quadratic objective over integer
        columns) is not an infeasible one, and the error says the solver's reason."""
        try:
            self._linsolver_model.run()
        except linsolver.LinsolverError as error:
            message = f"{NOT_SOLVED}: {error}"
            log_e(message)
            raise SolverError(message) from error

    def __not_solved(self) -> str:
        """Why the last run left no solution: the solver's model status, and what it means."""
        status = self._linsolver_model.getModelStatus()
        meaning = _WITHOUT_SOLUTION.get(status)
        return f"{NOT_SOLVED}: the solver's model status is {status.name}" + (f", {meaning}" if meaning else "")

    def __read_outcome(self) -> tp.Optional[bool]:
        """Keeps the run's solution: True when optimal, False when a time or iteration
        limit left a feasible one, None when there is none to keep."""
        solver = self._linsolver_model
        self._solution = solution = solver.getSolution()
        status = solver.getModelStatus()
        optimal = status == linsolver.LinsolverModelStatus.kOptimal
        if not optimal:
            warning = _STOPPED_EARLY.get(status)
            if warning is None or not solution.value_valid:
                return None
            log_w(warning)
        self._solution_values = np.array(solution.col_value)
        self._objective_value = solver.getInfo().objective_function_value
        return optimal

    # Results and model files

    @property
    def objective_value(self) -> float:
        """The objective value of the last solve.

        Raises:
            SolverError: No solve has found a solution.
        """
        if self._solution_values is None:
            refuse(SolverError, NO_SOLUTION)
        return self._objective_value

    def get_linsolver_solution(self) -> linsolver.LinsolverSolution:
        """The solver's own solution of the last solve.

        Returns:
            The engine's ``LinsolverSolution`` (column and row values).

        Raises:
            SolverError: The model was not solved.
        """
        if self._solution is None:
            refuse(SolverError, NO_SOLUTION)
        return self._solution

    def get_result(self, variable_name: str) -> np.ndarray:
        """The values of one variable in the last solution.

        Args:
            variable_name: The variable's name.

        Returns:
            An array shaped like the variable; integer and binary values are rounded
            to the nearest integer.

        Raises:
            SolverError: No solve has found a solution.
            TypeError: The name is no str (a variable itself, say).
            KeyError: No variable has that name.
        """
        if self._solution_values is None:
            refuse(SolverError, NO_SOLUTION)
        variable = self._variable_named(variable_name, "get_result")
        return values_shaped_like(self._solution_values, self._cell_columns(variable), variable.type,
                                  variable.shape)

    def _variable_named(self, variable_name: str, operation: str):
        """The model's variable of that name; a variable given for its name is refused with its name."""
        if isinstance(variable_name, str):
            return self._variables[variable_name]
        named = [name for name, variable in self._variables.items() if variable is variable_name]
        hint = f": pass its name, {named[0]!r}" if named else ""
        refuse(TypeError, f"{operation} takes a variable's name (a str), not a {type(variable_name).__name__}{hint}")

    def write_model(self, model_path: FilePath) -> None:
        """Write the model to a file: MPS for ``.mps``, the LP format for ``.lp``.

        The file's folders are created. Columns are named after their variable and
        cell, ``x(0,1)`` (``x()`` without dimensions). A character of a variable's
        name beyond ASCII, which the files cannot hold, is written as its code
        point in hexadecimal between braces: the cell ``été(0)`` as ``{e9}t{e9}(0)``;
        every other name is kept as it is.

        Args:
            model_path: The file to write: str, bytes or os.PathLike, as ``open()`` takes it.

        Raises:
            TypeError: The path is not str, bytes or os.PathLike.
            ValueError: The name holds a NUL character or ends in neither ``.mps`` nor ``.lp``.
            OSError: A file stands where a folder of the path should be, or the file cannot
                be written.
        """
        self.__name_new_columns()
        write_model_file(self._linsolver_model, model_path)

    def __name_new_columns(self) -> None:
        """Columns written to a file read as their variable's cells, such as x(0,1)."""
        variables = list(self._variables.items())
        for name, variable in variables[self._named_variables:]:
            columns = self._cell_columns(variable)
            self._linsolver_model.passColNames(columns, cell_names(name, variable.shape))
        self._named_variables = len(variables)
