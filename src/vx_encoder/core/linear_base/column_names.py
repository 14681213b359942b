"""Names of a variable's cells as model files show them."""

import itertools
import typing as tp


def cell_names(name: str, shape: tp.Sequence[int]) -> tp.List[str]:
    """x(0,1), x(0,2), ... in row-major order; x() for a variable without dimensions.

    Both file formats read these back, and the parentheses keep a variable named
    like a keyword of the LP format (end, bounds, free) from reading as one. A
    character beyond ASCII, which the files cannot hold, is written as its code
    point in hexadecimal between braces.
    """
    written = _written_name(name)
    return [f"{written}({','.join(map(str, cell))})" for cell in itertools.product(*map(range, shape))]


def _written_name(name: str) -> str:
    """A variable's name as model files hold it: été as {e9}t{e9}. No identifier
    holds a brace, so the written names of two variables never meet."""
    if name.isascii():
        return name
    return "".join(character if character.isascii() else f"{{{ord(character):x}}}" for character in name)
