"""A constraint's arguments as a user gives them, read once where they enter
and checked: its foralls, and a soft constraint's weights."""

import typing as tp
from operator import index as as_integer

import numpy as np

from vx_encoder.core.utilities.normal_form_names import refuse_unless_normal_form
from vx_encoder.core.utilities.refusal import refuse


class Foralls:
    """A constraint's foralls as a user gives them, read once where they enter
    and checked: the indexes' names in order, the first outermost, and their
    values, a range kept as it is and any other iterable (a NumPy array, a
    generator, ``map``, ``filter``) as the list of its integers. Every later
    step reads this value, never the caller's iterables, which a second
    reading would find empty: clause assembly its names and values, the
    formula encoder its text."""

    __slots__ = ("names", "values")

    def __init__(self, given: tp.Mapping[str, tp.Iterable[tp.SupportsIndex]]) -> None:
        self.names: tp.List[str] = []
        self.values: tp.List[tp.Sequence[int]] = []
        for name, values in given.items():
            if not isinstance(name, str) or not name.isidentifier():
                raise ValueError(f"Index name {name!r} is not an identifier")
            if not name.isascii():  # only a name past ASCII can differ from its NFKC form
                refuse_unless_normal_form(name, "Index name")
            self.names.append(name)
            self.values.append(values if isinstance(values, range) else _integer_list(name, values))

    def __str__(self) -> str:
        """The host's text of the dict of the names and their values."""
        return str(dict(zip(self.names, self.values)))

    @property
    def text(self) -> str:
        """The foralls as the formula encoder reads them."""
        return "Foralls: " + str(self)

    def instance_count(self) -> int:
        """The number of combinations of index values."""
        count = 1
        for sequence in self.values:
            count *= len(sequence)
        return count


# A constraint without foralls: its one instance.
NO_FORALLS = Foralls({})


def _integer_list(name: str, values: tp.Iterable[tp.SupportsIndex]) -> tp.List[int]:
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


def refuse_index_without_values(name: tp.Optional[str]) -> tp.NoReturn:
    """Refuses a constraint that names an index the foralls give no values."""
    # The error types load after the clause assembly, as the package's loading order has it.
    from vx_encoder._exceptions import FormulaError
    refuse(FormulaError, f"The constraint names {name}, which is neither a variable nor an index with values: give "
                         f"an index its values in the constraint's foralls ({name}=...) or in a builder's keyword")


def refuse_unknown_name(name: tp.Optional[str], index_names: tp.Collection[str]) -> tp.NoReturn:
    """Refuses a constraint that names something the model lacks: one of its
    indexes the foralls give no values, or a name that is neither a variable
    nor an index, such as the text of a string written as an index value."""
    if name in index_names:
        refuse_index_without_values(name)
    from vx_encoder._exceptions import FormulaError
    refuse(FormulaError, f"The constraint names {name}, which is neither a variable nor an index of the model: an "
                         f"index value is an integer or an index made by get_indexes, and a string is read as index "
                         f"names, one a character")
