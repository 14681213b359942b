"""What every build of a model ends with, on either road: the storage and a
witness interpreter of the variable mapping handed to the engine manager, and
the build's duration as its end line shows it."""

import typing
from datetime import datetime

import halvex.kelvo_engine as ke

from vx_encoder._exceptions import BuildError
from vx_encoder.core.pseudo_boolean.engine_assumptions import BXPR_AUXILIARY_PREFIX, PBCT_AUXILIARY_PREFIX
from vx_encoder.core.utilities.refusal import refuse
from vx_encoder.core.vx_logger import log_e


def registered_build(kmanager: typing.Optional[ke.manager], storage: typing.Optional[ke.wcnf_storage],
                     mapping: typing.Callable[[], typing.Optional[ke.var_mapping]],
                     empty_storage_message: str) -> typing.Optional[bool]:
    """Hands the storage, then a witness interpreter of the mapping, to the engine manager.

    Returns:
        The result of building the interpreter's tables, which registers it when
        true; None when there is no mapping, the storage handed over all the same.
    """
    if storage is None:
        refuse(BuildError, empty_storage_message)
    if kmanager is None:
        refuse(BuildError, "Kelvo manager is not set or empty")
    kmanager.set_cnf_storage(storage)
    var_mapping = mapping()
    if var_mapping is None:
        log_e("Variable mapping is empty")
        return None
    interpreter = ke.witness_interpreter()
    interpreter.set_var_mapping(var_mapping)
    interpreter.set_auxiliary_vars([BXPR_AUXILIARY_PREFIX, PBCT_AUXILIARY_PREFIX])
    result = interpreter.build_mapping_tables(True)
    if result:
        kmanager.set_witness_interpreter(interpreter)
    return result


def duration_since(start: datetime) -> str:
    """The time since start as hours, minutes, seconds and milliseconds, 00:00:02.045."""
    elapsed = datetime.now() - start
    try:
        return (datetime.min + elapsed).strftime("%H:%M:%S.%f")[:-3]
    except OverflowError:  # the clock was set back
        return "-" + (datetime.min - elapsed).strftime("%H:%M:%S.%f")[:-3]
