"""The one way the package refuses: log the message as an error, then raise it."""

from __future__ import annotations

from typing import Mapping, NoReturn

from vx_encoder.core.vx_logger import log_e


def refuse(error_type: type[Exception], message: str) -> NoReturn:
    log_e(message)
    raise error_type(message)


def refuse_reserved_name(kind: str, name: str) -> NoReturn:
    """Refuses a name that would change what a model's expression text means."""
    refuse(ValueError, f"{kind} name {name} is reserved by the expression language; "
                       "change the name to a valid one")


def whole_variable_words(name: str, sizes: Mapping[str, int]) -> str:
    """What a refusal of a whole variable, where one expression is taken, adds: how to name its cells."""
    ranges = ", ".join(f"{dimension}=range({size})" for dimension, size in sizes.items())
    return f"not the whole variable {name}: name its cells, as in Sum({name}[{', '.join(sizes)}], {ranges})"


def refuse_variables_of_other_models(what: str, others: str, own: str) -> NoReturn:
    """Refuses an expression that holds another model's variables, which its model would
    read as its own columns or names: `others` names them, `own` the model's own."""
    refuse(ValueError, f"The {what} holds variables of another model ({others}); this model's variables are: {own}")
