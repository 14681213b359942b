"""Names as the host reads them: its compiler takes an identifier by its NFKC
form, so that `ｘ` in a text it evaluates names `x`, while the engine's readers
take a name as written. Every model takes a name only in that form, so that
every road reads one name as one variable."""

import unicodedata

from vx_encoder.core.utilities.refusal import refuse


def refuse_unless_normal_form(name: str, opening: str) -> None:
    """Refuses `name` unless it is its own NFKC form, giving that form; `opening`
    begins the message in the words the caller refuses a bad name with."""
    if name.isascii():
        return
    normal = unicodedata.normalize("NFKC", name)
    if normal != name:
        refuse(ValueError, f"{opening} {name!r} is not in normal form NFKC: write {normal!r}")
