"""`cmake --install` puts a package that imports and runs without the build tree."""

import os
import subprocess
import sys

CMAKE = os.environ["RESMAC_CMAKE_COMMAND"]
BINARY_DIR = os.environ["RESMAC_BINARY_DIR"]
INSTALL_DIR = os.environ["RESMAC_PYTHON_INSTALL_DIR"]


def test_the_installed_package_runs_a_simulation(tmp_path):
    installed = subprocess.run([CMAKE, "--install", BINARY_DIR, "--prefix", tmp_path, "--component", "python"],
                               capture_output=True, text=True, timeout=120)
    assert installed.returncode == 0, installed.stderr

    environment = {**os.environ, "PYTHONPATH": str(tmp_path / INSTALL_DIR)}
    ran = subprocess.run(
        [sys.executable, "-c",
         "import resmac; print(resmac.__file__); "
         "print(resmac.simulate(W_0=8, r=3, R=5, N_user=20, m_request_slot=4, k_data_slot=6, buffer_size=10,"
         " arrival_rate=200, seed=-1, transient_time=1, simulation_time=2).events_executed)"],
        cwd=tmp_path, env=environment, capture_output=True, text=True, timeout=120)

    assert ran.returncode == 0, ran.stderr
    module_file, events = ran.stdout.split()
    assert module_file.startswith(str(tmp_path)) and int(events) > 0
