"""What both roads of a model refuse in the same words: a constraint or target that
never holds, a sum without a bound, a target's bound that is no integer, a name
the expression text relies on; and the caller's statement such words name."""

import keyword
import os
import re
import sys
import traceback
import typing
from numbers import Integral

from vx_encoder._exceptions import FormulaError
from vx_encoder.core.utilities.boolean_flags import flag_value
from vx_encoder.core.pseudo_boolean.engine_assumptions import PLACEHOLDER_VARIABLE
from vx_encoder.core.utilities.refusal import refuse, refuse_reserved_name

TARGET_CONTRADICTION = "Contradiction was detected in target"

# Names the expression text relies on: a variable or index of such a name
# would shadow them in every later evaluation on the host. The text uses no
# other built-in than range, so `sum`, `id` or `map` stay free.
NAMESPACE_NAMES = frozenset(("Sum", "FormulaPB", "bx", "pb", "manager"))
_BUILTINS_IN_TEXT = frozenset(("range",))

# The package's folder: the caller's statement is the first frame outside it.
_PACKAGE = os.path.dirname(os.path.dirname(os.path.abspath(__file__))) + os.sep
_TRACEBACK_ENTRY = re.compile("(.*),\\sline\\s(\\d+),(.*)\n(.*)")


def refuse_contradiction() -> typing.NoReturn:
    """Refuses a hard constraint that never holds, naming the caller's statement."""
    source, line = caller_source_line()
    refuse(FormulaError, "Contradiction was detected in formula " + source + ", line " + line)


def refuse_sum_without_bound(text: str) -> typing.NoReturn:
    refuse(FormulaError, "A hard constraint needs a comparison or a Boolean formula, "
                         "not a pseudo-Boolean sum without a bound: " + text)


def target_bound(border: typing.Any, minimization: typing.Any) -> typing.Tuple[int, bool]:
    """A target's border and direction as written into its bound, refused in
    the same words on both roads otherwise."""
    if not isinstance(border, Integral):
        refuse(TypeError, "Type 'int' is expected for left side of expression: a border must be an integer, not "
                          f"{type(border).__name__} {border!r}")
    return int(border), flag_value(minimization, "minimization", "build_cnf")


def refuse_a_name_the_text_relies_on(kind: str, name: str) -> None:
    """Refuses a variable's or index's name that would shadow a name of the expression text."""
    if name != PLACEHOLDER_VARIABLE and (name in NAMESPACE_NAMES or name in _BUILTINS_IN_TEXT
                                         or keyword.iskeyword(name)):
        refuse_reserved_name(kind, name)


def caller_source_line() -> typing.Tuple[str, str]:
    """Source text and line number of the statement outside the package that called the model."""
    frame: typing.Optional[typing.Any] = sys._getframe(1)
    while frame is not None and frame.f_code.co_filename.startswith(_PACKAGE):
        frame = frame.f_back
    if frame is None:
        return "", ""
    entry = traceback.format_stack(frame, limit=1)[0]
    if not entry.endswith("\n"):
        entry += "\n"
    if entry.count("\n") < 2:
        entry += "\n"
    match = _TRACEBACK_ENTRY.match(entry)
    if match is None:
        return "", ""
    return match.group(4).strip(), match.group(2).strip()
