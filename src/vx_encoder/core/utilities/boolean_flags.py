"""The one rule for a yes-or-no argument of the public API: read by its truth
value, a slip such as "max", "no" or -1 would choose a side without a word."""

import typing as tp
from numbers import Integral

import numpy as np

from vx_encoder.core.utilities.refusal import refuse


def flag_value(value: tp.Any, argument: str, operation: str, none_is_false: bool = False) -> bool:
    """`value` as a bool: True or False (NumPy's too), or the integer 0 or 1; None is
    False only where the interface gives it that meaning (`none_is_false`). Anything
    else is refused with TypeError naming the argument of `operation`, the value and
    what is taken."""
    if value is True or value is False:
        return value
    if isinstance(value, (np.bool_, Integral)) and value in (0, 1):
        return bool(value)
    if value is None and none_is_false:
        return False
    taken = "0 and 1, and None for False," if none_is_false else "0 and 1"
    refuse(TypeError, f"The argument {argument} of {operation} must be True or False ({taken} are taken too), "
                      f"not {type(value).__name__} {value!r}")
