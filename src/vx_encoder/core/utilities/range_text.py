"""The text of a range of index values in a builder's for clause, read back by the
host and by the native readers of both models."""

import typing as tp
from numbers import Integral

from vx_encoder.core.utilities.normal_form_names import refuse_unless_normal_form


def for_clauses(indexes: tp.Mapping[str, tp.Any]) -> str:
    """The for clauses of a builder over its indexes, each name as every road reads it."""
    for name in indexes:
        refuse_unless_normal_form(name, "Index name")
    return " ".join(f"for {name} in {range_text(values)}" for name, values in indexes.items())


def range_text(values: tp.Any) -> str:
    """A range's text as every road reads it: an array's printed form ("[0 1]")
    is no list in the text, so an array (anything with tolist) is written as
    the list of its values; so are the integers of a list or tuple whose text
    is no host integer (NumPy's "np.int64(0)"), and the values of any other
    iterable, read once here: a generator, ``map`` or ``filter`` prints as
    no range at all. A string is the range's own text; a range prints as one."""
    if isinstance(values, (str, range)):
        return format(values)
    if callable(getattr(values, "tolist", None)):
        return format(values.tolist())
    if isinstance(values, tuple):
        return format(tuple(_plain_integer(value) for value in values))
    if isinstance(values, tp.Iterable):
        return format([_plain_integer(value) for value in values])
    return format(values)


def _plain_integer(value: tp.Any) -> tp.Any:
    if isinstance(value, Integral) and not isinstance(value, (int, bool)):
        return int(value)
    return value
