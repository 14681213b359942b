"""Every module of vx_encoder.core imports only from its own folder and the floors below it, as the map in
core/__init__.py draws them: core's own modules above pseudo_boolean/ and linear_base/, which never import each
other, above utilities/, above the package's frame; nothing of core imports the models above it."""

import ast
from pathlib import Path

import pytest

PACKAGE = Path(__file__).resolve().parents[2] / "src" / "vx_encoder"
# Top down; a module stands on the longest entry that holds its dotted name below vx_encoder.
FLOORS = [["core"], ["core.pseudo_boolean", "core.linear_base"], ["core.utilities"],
          ["core.vx_logger", "_exceptions", "_vx_native", "version"]]


def place_of(dotted: str) -> tuple[int, str] | None:
    """(floor, entry) of a dotted name below vx_encoder, or None where no floor holds it."""
    holders = [(len(entry), number, entry) for number, floor in enumerate(FLOORS) for entry in floor
               if dotted == entry or dotted.startswith(entry + ".")]
    if not holders:
        return None
    _, number, entry = max(holders)
    return number, entry


def imported_names(text: str) -> list[str]:
    """Every name imported from the package, below vx_encoder: a from-import's module with each name it takes,
    since the name may be a module itself (`from vx_encoder.core import variable`)."""
    names = []
    for node in ast.walk(ast.parse(text)):
        if isinstance(node, ast.ImportFrom) and node.level == 0 and node.module and \
                (node.module + ".").startswith("vx_encoder."):
            names += [f"{node.module}.{alias.name}".removeprefix("vx_encoder.") for alias in node.names]
        elif isinstance(node, ast.Import):
            names += [alias.name.removeprefix("vx_encoder.") for alias in node.names
                      if alias.name.startswith("vx_encoder.")]
    return names


def imports_going_up(sources: dict[str, str]) -> list[str]:
    """Each import of a module (dotted name below vx_encoder) that is neither of its own entry nor of a lower
    floor, as `module -> name`; a module no floor holds, as `module -> (no floor)`."""
    faults = []
    for module, text in sorted(sources.items()):
        place = place_of(module)
        if place is None:
            faults.append(f"{module} -> (no floor)")
            continue
        for name in imported_names(text):
            target = place_of(name)
            if target is None or not (target[1] == place[1] or target[0] > place[0]):
                faults.append(f"{module} -> {name}")
    return faults


def core_sources() -> dict[str, str]:
    return {".".join(path.relative_to(PACKAGE).with_suffix("").parts).removesuffix(".__init__"): path.read_text()
            for path in (PACKAGE / "core").rglob("*.py")}


def test_every_import_of_core_goes_down_its_floors():
    assert imports_going_up(core_sources()) == []


@pytest.mark.parametrize("sources, faults", [
    ({"core.manager": "from vx_encoder.core.pseudo_boolean.engine_backed_map import EngineBackedMap\n"
                      "from vx_encoder.core import variable\nfrom vx_encoder import _vx_native as native"}, []),
    ({"core.utilities.refusal": "from vx_encoder.core.vx_logger import log_e\nimport vx_encoder.core.utilities.b"},
     []),
    ({"core.utilities.refusal": "from vx_encoder.core.formulapb import FormulaPB"},
     ["core.utilities.refusal -> core.formulapb.FormulaPB"]),
    ({"core.linear_base.a": "import typing as tp\nif tp.TYPE_CHECKING:\n    import vx_encoder.core.pseudo_boolean.b"},
     ["core.linear_base.a -> core.pseudo_boolean.b"]),
    ({"core.formula_container": "from vx_encoder.encode.variables import Variable"},
     ["core.formula_container -> encode.variables.Variable"]),
    ({"encode.model": ""}, ["encode.model -> (no floor)"]),
], ids=["down", "own folder and below", "up", "sideways, for type checking too", "to a model above", "no floor"])
def test_an_import_up_sideways_or_off_the_floors_is_found(sources, faults):
    assert imports_going_up(sources) == faults
