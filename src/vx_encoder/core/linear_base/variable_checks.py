"""Checks both linear models make before a variable or its start values change anything."""

import math
import typing as tp
from enum import Enum
from numbers import Real
from operator import index

import numpy as np

from vx_encoder.core.utilities.largest_cell_number import LARGEST_CELL_NUMBER
from vx_encoder.core.utilities.normal_form_names import refuse_unless_normal_form
from vx_encoder.core.utilities.refusal import refuse

_NOT_A_NAME = "Linear variable must have a non-empty name containing only letters"


def refuse_a_bad_name(name: tp.Any) -> None:
    """A variable's name is an identifier in its NFKC form, as the host reads it."""
    if isinstance(name, str):
        refuse_unless_normal_form(name, _NOT_A_NAME + "; the name")
    if not isinstance(name, str) or not name or not name.isidentifier():
        refuse(ValueError, _NOT_A_NAME)


def checked_sizes(name: str, dims: tp.Mapping[str, tp.Any]) -> tp.List[int]:
    """The dimension sizes, refused unless each is a non-negative integer."""
    sizes = []
    for dimension, size in dims.items():
        try:
            checked = index(size)
        except TypeError:
            checked = -1
        if isinstance(size, (bool, np.bool_)) or checked < 0:
            refuse(
                ValueError,
                f"Dimension {dimension} of linear variable {name} must have a non-negative integer size, "
                f"not {size!r}",
            )
        sizes.append(checked)
    return sizes


def refuse_unknown_variable_type(variable_type: tp.Any, accepted: tp.Type[Enum]) -> None:
    """Refuses a variable type that is no member of the model's own enumeration, naming
    the members it takes and where they come from: each linear interface has its own."""
    if isinstance(variable_type, accepted):
        return
    interface = _interface_of(accepted)
    if isinstance(variable_type, Enum):
        given = f"{type(variable_type).__name__}.{variable_type.name} of {_interface_of(type(variable_type))}"
    else:
        given = repr(variable_type)
    members = ", ".join(f"{accepted.__name__}.{member.name}" for member in accepted)
    refuse(ValueError, f"Invalid variable format: {given} is not a {accepted.__name__} of {interface}; "
                       f"use one of {members} from {interface}")


def _interface_of(kind: type) -> str:
    """The public package of a class: the model's module lies in it."""
    return kind.__module__.rpartition(".")[0] or kind.__module__


def refuse_integer_bounds_not_integral(lower: tp.Any, upper: tp.Any) -> None:
    """An integer variable's bounds are integers (bool included) or infinite, an open side."""
    if not all(isinstance(bound, int) or (isinstance(bound, float) and math.isinf(bound)) for bound in (lower, upper)):
        refuse(ValueError, "For integer variables, the boundaries must be integers (or infinite): "
                           f"got {lower!r} and {upper!r}")


def checked_cell_count(name: str, sizes: tp.Sequence[int], first_column: int) -> int:
    """The number of cells of a variable, refused before anything is allocated when the
    model's columns would pass the most the solver counts."""
    count = math.prod(sizes)
    if first_column + count > LARGEST_CELL_NUMBER:
        refuse(ValueError, f"Linear variable {name} of {count} cells would take the model to "
                           f"{first_column + count} columns, past {LARGEST_CELL_NUMBER}, the most a model holds")
    return count


def checked_column_bounds(name: str, lower: tp.Any, upper: tp.Any, count: int) -> tp.Tuple[np.ndarray, np.ndarray]:
    """The bounds of `count` columns as the solver's 64-bit floats, which hold every
    integer a solver tells apart instead of wrapping around in 32 bits; a bound past
    every float is refused."""
    try:
        return np.full(count, lower, dtype=np.float64), np.full(count, upper, dtype=np.float64)
    except OverflowError:
        refuse(ValueError, f"The boundaries {lower} and {upper} of linear variable {name} are out of range")


def refuse_bounds_no_column_takes(name: str, lower: tp.Any, upper: tp.Any, columns_take_bounds: bool) -> None:
    """A NaN bound, a lower bound of +inf or an upper bound of -inf leaves a column no value;
    so does a lower bound above the upper one, where the columns take the bounds given
    (a binary variable's are 0 and 1 whatever was given). Equal bounds fix the value."""
    for bound, excluded in ((lower, math.inf), (upper, -math.inf)):
        if isinstance(bound, (float, np.floating)) and (math.isnan(bound) or bound == excluded):
            _refuse_bounds(name, lower, upper)
    if columns_take_bounds and isinstance(lower, Real) and isinstance(upper, Real) and lower > upper:
        _refuse_bounds(name, lower, upper)


def _refuse_bounds(name: str, lower: tp.Any, upper: tp.Any) -> tp.NoReturn:
    refuse(ValueError, f"The bounds {lower} and {upper} of linear variable {name} leave it no value")


def checked_start_values(name: str, solution: tp.Any, cells: int) -> np.ndarray:
    """Start values of a variable of `cells` cells as 64-bit floats, refused when one is
    NaN or infinite (no column takes it) or when they are neither one value nor one per cell."""
    values = np.ravel(solution).astype(np.float64)
    if values.size not in (1, cells):
        refuse(ValueError, f"Linear variable {name} has {cells} cells, but {values.size} start values were given")
    if np.isnan(values).any():
        refuse(ValueError, f"Start values of linear variable {name} must not be NaN")
    if np.isinf(values).any():
        refuse(ValueError, f"Start values of linear variable {name} must be finite, not {values[np.isinf(values)][0]}")
    return values
