"""Model files of the linear models: the solver writes them; the package makes their folder."""

import os
from pathlib import Path
import typing as tp

from vx_encoder.core.refusal import refuse

if tp.TYPE_CHECKING:
    from halvex.kelvo_engine.linsolver import LinearSolver

FilePath = tp.Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def file_name(path: FilePath) -> str:
    """The file name of a path argument, taken as ``open()`` takes it.

    Raises:
        TypeError: The path is not str, bytes or os.PathLike.
        ValueError: The name holds a NUL character, which would cut it.
    """
    name = os.fsdecode(path)
    if "\0" in name:
        refuse(ValueError, "embedded null byte")
    return name


def write_model_file(solver: "LinearSolver", model_path: FilePath) -> None:
    path = Path(file_name(model_path))
    _make_folders_of(path)
    solver.writeModel(path.as_posix())


def _make_folders_of(path: Path) -> None:
    """The file's missing folders are made.

    Raises:
        OSError: A file stands where a folder of the path should be, or a folder cannot be made.
    """
    try:
        path.parent.mkdir(parents=True, exist_ok=True)
    except (FileExistsError, NotADirectoryError):
        # The nearest existing one is the file that stopped mkdir.
        standing = next(folder for folder in path.parents if folder.exists())
        if standing.is_dir():
            raise
        refuse(OSError, f"The model cannot be written to {str(path)!r}: {str(standing)!r} is a file, not a folder; "
                        "every folder of the path must be a folder or not exist yet")
