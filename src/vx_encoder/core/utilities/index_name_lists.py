"""The names a model's `get_indexes` takes: a sequence of them, where a string is
the sequence of its characters ("ij" gives i and j), so that a longer string is
said in a warning, as it may have meant one index of that name."""

import typing as tp

from vx_encoder.core.utilities.refusal import refuse
from vx_encoder.core.vx_logger import log_w


def check_index_names(indexes: tp.Sequence[str]) -> None:
    """Refuses no names at all; warns of a string of several characters, each an index."""
    if len(indexes) == 0:
        refuse(ValueError, "The indexes parameter must contain a non-empty sequence of index names")
    if isinstance(indexes, str) and len(indexes) > 1:
        log_w(f"The index names were given as the string {indexes!r}, a sequence of the names "
              + ", ".join(indexes) + f"; pass the list [{indexes!r}] for one index of that name")
