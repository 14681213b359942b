"""Every source file and folder the developer documents name exists, so that the road they draw can be followed."""

import re
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
DOCUMENTS = [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
# A path is written from the repository, or from the folder of its layer or of the examples.
BASES = [ROOT, ROOT / "cpp", ROOT / "src", ROOT / "src" / "vx_encoder", ROOT / "examples"]
CITED_FILE = re.compile(r"`([\w./-]+\.(?:cpp|hpp|py|pyi))`")
CITED_FOLDER = re.compile(r"`(\w+(?:/\w+)+/)`")


@pytest.mark.parametrize("document", DOCUMENTS, ids=[document.name for document in DOCUMENTS])
def test_every_path_a_document_cites_exists(document):
    text = document.read_text()
    cited = set(CITED_FILE.findall(text)) | set(CITED_FOLDER.findall(text))
    missing = sorted(path for path in cited if not any((base / path).exists() for base in BASES))
    assert missing == []
