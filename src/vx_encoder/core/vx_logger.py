"""The package's log functions, one per level, each handing its message to the engine's logger."""

import logging
import typing as _typing

import halvex.kelvo_engine as ke

logging.basicConfig(level=logging.WARNING, format="%(asctime)s %(name)s %(levelname)s: %(message)s")


def _log_function(level: str) -> _typing.Callable[[str], None]:
    """The log function of one level, named ``log_`` and the level's initial."""

    def log(msg: str) -> None:
        # The level is read at every call, not bound when the module loads.
        ke.log_encoder(msg, getattr(ke.log_level_type, level))

    log.__name__ = log.__qualname__ = f"log_{level[0]}"
    log.__doc__ = f"""Hand a message to the engine's logger at the {level} level.

    Args:
        msg: The message, passed on unchanged.
    """
    return log


log_c = _log_function("critical")
log_e = _log_function("error")
log_w = _log_function("warning")
log_i = _log_function("info")
log_d = _log_function("debug")
log_t = _log_function("trace")
