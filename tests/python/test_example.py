"""The Python example of docs/python.md runs as shown, from the file it is copied from."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from conftest import RESMAC_STUDY_EXE, run_tool

SOURCE_DIR = Path(os.environ["RESMAC_SOURCE_DIR"])
EXAMPLE = SOURCE_DIR / "examples" / "from_python.py"


def test_the_python_page_shows_the_example_file():
    readme = (SOURCE_DIR / "docs" / "python.md").read_text()
    assert f"```python\n{EXAMPLE.read_text()}```" in readme


def test_the_example_draws_its_plot(tmp_path):
    (tmp_path / "examples").mkdir()
    shutil.copy(SOURCE_DIR / "examples" / "delay-vs-load.toml", tmp_path / "examples")
    ran = run_tool(RESMAC_STUDY_EXE, "run", tmp_path / "examples" / "delay-vs-load.toml", "-j", "4")
    assert ran.returncode == 0, ran.stderr

    example = subprocess.run([sys.executable, EXAMPLE], cwd=tmp_path, capture_output=True, text=True,
                             timeout=300, env={**os.environ, "MPLBACKEND": "Agg"})

    assert example.returncode == 0, example.stderr
    assert "total_delay_mean" in example.stdout
    assert (tmp_path / "delay-from-python.png").stat().st_size > 10_000
