"""What the Python tests share: the executables and the reference reports."""

import os
import subprocess
from pathlib import Path

import pytest

import resmac

RESMAC_EXE = os.environ["RESMAC_EXE"]
RESMAC_STUDY_EXE = os.environ["RESMAC_STUDY_EXE"]
REFERENCE_DIR = Path(os.environ["RESMAC_REFERENCE_DIR"])


def keywords_of(arguments):
    """simulate()'s keywords for the eleven command-line arguments (texts)."""
    types = {"int": int, "float": float}
    return {p.keyword: types[p.kind](text) for p, text in zip(resmac.parameters, arguments)}


def command_line_of(keywords):
    """The eleven command-line arguments for simulate()'s keywords."""
    return [str(keywords[p.keyword]) for p in resmac.parameters if p.position > 0]


def run_tool(*arguments):
    return subprocess.run([*map(str, arguments)], capture_output=True, text=True, timeout=120)


@pytest.fixture
def example_keywords():
    return dict(W_0=8, r=3, R=5, N_user=20, m_request_slot=4, k_data_slot=6, buffer_size=10,
                arrival_rate=200, seed=-1, transient_time=1, simulation_time=3)
