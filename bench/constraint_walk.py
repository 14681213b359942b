"""The walk of one hard constraint through the package's own Python files, from
`Model.add_constraint` on the clause-assembly road.

The walk is every call into a function of the package's .py files
(sys.setprofile), in order; a stay is a run of consecutive calls in one file.
It prints each stay with its functions, then the number of stays, of files,
and of returns to encode/model.py (its stays after the first). The
constraint is a shape already read (`x[i] + x[i + 1] <= 1` over 9 values), the
model's steady state.

The floors: encode/model.py above its roads (encode/*road*.py), above the rest of
encode/, above core/'s own modules, above its folders pseudo_boolean/ and
linear_base/, above core/utilities/, above the package's frame (its root modules
and core/vx_logger.py). An import of a higher floor by a file of the walk is an
arrow back up; one made only for type checking is listed apart.

Run by hand: PYTHONPATH=src python bench/constraint_walk.py
"""

import ast
import sys
from pathlib import Path

import halvex.kelvo_engine as ke
import vx_encoder as package_root
from vx_encoder import Model

PACKAGE = Path(package_root.__file__).resolve().parent
ENTRY = "encode/model.py"


def recorded_calls(action) -> list:
    """(file relative to the package, function) of every call into the package's .py files while action runs."""
    calls = []

    def record(frame, event, argument):
        if event == "call":
            path = Path(frame.f_code.co_filename)
            if path.is_relative_to(PACKAGE):
                calls.append((path.relative_to(PACKAGE).as_posix(), frame.f_code.co_name))

    sys.setprofile(record)
    try:
        action()
    finally:
        sys.setprofile(None)
    return calls


def stays_of(calls: list) -> list:
    """Runs of consecutive calls in one file: (file, [functions])."""
    stays = []
    for file, function in calls:
        if stays and stays[-1][0] == file:
            stays[-1][1].append(function)
        else:
            stays.append((file, [function]))
    return stays


def floor_of(file: str) -> int:
    if file == ENTRY:
        return 0
    if file.startswith("encode/") and "road" in Path(file).stem:
        return 1
    if file.startswith("encode/"):
        return 2
    if file.startswith(("core/pseudo_boolean/", "core/linear_base/")):
        return 4
    if file.startswith("core/utilities/"):
        return 5
    if file.startswith("core/") and file != "core/vx_logger.py":
        return 3
    return 6


def package_imports(file: str) -> list:
    """(imported file, whether only for type checking) of every import of the package's modules in the file."""
    tree = ast.parse((PACKAGE / file).read_text())
    type_only = {id(node) for block in ast.walk(tree) if isinstance(block, ast.If)
                 and ast.unparse(block.test).endswith("TYPE_CHECKING") for node in ast.walk(block)}
    found = []
    for node in ast.walk(tree):
        if isinstance(node, ast.ImportFrom) and node.module and node.module.startswith("vx_encoder"):
            modules = [node.module] + [f"{node.module}.{alias.name}" for alias in node.names]
        elif isinstance(node, ast.Import):
            modules = [alias.name for alias in node.names if alias.name.startswith("vx_encoder")]
        else:
            continue
        for module in modules:
            candidate = Path(*module.split(".")[1:], "").with_suffix(".py") if "." in module else None
            if candidate is not None and (PACKAGE / candidate).is_file():
                found.append((candidate.as_posix(), id(node) in type_only))
    return found


def main() -> None:
    model = Model(ke.manager(), "walk")
    x = model.create_variables("x", i=10)
    i = model.get_indexes(["i"])
    model.add_constraint(x[i] + x[i + 1] <= 1, i=range(9))
    constraint = x[i] + x[i + 1] <= 1
    stays = stays_of(recorded_calls(lambda: model.add_constraint(constraint, i=range(9))))
    for number, (file, functions) in enumerate(stays, 1):
        print(f"{number:3}  {file:40} {', '.join(functions)}")
    files = {file for file, _ in stays}
    returns = sum(1 for file, _ in stays[1:] if file == ENTRY)
    print(f"\n{len(stays)} stays in {len(files)} files, {returns} returns to {ENTRY}")
    for file in sorted(files, key=floor_of):
        for imported, type_only in package_imports(file):
            if floor_of(imported) < floor_of(file):
                print(f"back up: {file} imports {imported}" + (" (for type checking only)" if type_only else ""))


if __name__ == "__main__":
    main()
