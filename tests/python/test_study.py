"""resmac.read_study and resmac.summarise against resmac-study's own export."""

import csv
import io
import json
import math
import shutil
import subprocess
import sys
import warnings

import numpy as np
import pytest

import resmac
from conftest import RESMAC_STUDY_EXE, run_tool

# Saturated and light points (the light ones leave some users without a
# delivered packet, so some figures are NaN), a limited and an unlimited R,
# and a real-valued sweep whose values need every digit.
STUDY = """\
[base]
W_0 = 8
r = 3
R = 5
N-user = 4
m-request-slot = 4
k-data-slot = 6
buffer_size = 5
arrival_rate = 200
transient-time = 0.5
simulation-time = 2

[sweep]
R = [3, 100]
arrival_rate = [0.7, 123.456, 400]

[replications]
count = 3
seed = -7
"""


@pytest.fixture(scope="module")
def study(tmp_path_factory):
    path = tmp_path_factory.mktemp("study") / "study.toml"
    path.write_text(STUDY)
    ran = run_tool(RESMAC_STUDY_EXE, "run", path, "-j", "2")
    assert ran.returncode == 0, ran.stderr
    return path


def export(study, *options):
    exported = run_tool(RESMAC_STUDY_EXE, "export", study, "--format", "csv", *options)
    assert exported.returncode == 0, exported.stderr
    return list(csv.reader(io.StringIO(exported.stdout)))


def same_number(cell, value):
    if cell == "":
        return isinstance(value, float) and math.isnan(value)
    return float(cell) == value


def numbers_of(values):
    return np.array([math.nan if v is None else v for v in values], dtype=float)


def same_cell(cell, value):
    if isinstance(value, str):
        return cell == value
    if isinstance(value, np.ndarray):
        return np.array_equal(numbers_of(json.loads(cell)), value, equal_nan=True)
    if isinstance(value, list):
        arrays = json.loads(cell)
        return len(arrays) == len(value) and all(
            np.array_equal(numbers_of(a), v, equal_nan=True) for a, v in zip(arrays, value))
    if isinstance(value, (int, np.integer)):
        return float(cell) == value and float(value).is_integer()
    return same_number(cell, value)


def test_read_study_matches_the_csv_export_cell_for_cell(study):
    header, *rows = export(study)
    runs = resmac.read_study(study)

    assert list(runs.columns) == header
    assert len(runs) == len(rows) == 18
    for i, row in enumerate(rows):
        for name, cell in zip(header, row):
            value = runs.at[i, name]
            assert same_cell(cell, value), (i, name, cell, value)
    assert runs.attrs["replications"] == {point: 3 for point in range(6)}
    assert runs["z"].isna().any() and runs["total_delay"].notna().any()


def test_integer_columns_are_integers_and_figures_floats(study):
    runs = resmac.read_study(study)
    for p in resmac.parameters:
        assert runs[p.name].dtype == {"int": np.int64, "float": np.float64, "str": object}[p.kind], p.name
    for f in resmac.figures:
        assert runs[f.name].dtype == np.float64
    assert runs["events_executed"].dtype == np.int64
    assert runs["uncollided_distribution"].dtype == object


def test_stored_figures_are_those_of_simulate_bit_for_bit(study):
    runs = resmac.read_study(study)
    for _, run in runs.iloc[::4].iterrows():
        # A value the run's rules do not use is NaN, and simulate() refuses it.
        keywords = {p.keyword: {"int": int, "float": float, "str": str}[p.kind](run[p.name])
                    for p in resmac.parameters if p.kind == "str" or not math.isnan(run[p.name])}
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", resmac.UnlimitedAttemptsWarning)
            result = resmac.simulate(**keywords)
        stored = run[[f.name for f in resmac.figures]].to_numpy(dtype=float)
        fresh = np.array(list(result.figures.values()))
        # The store keeps NaN without its sign; every other value is the same double.
        assert stored.tobytes() == np.where(np.isnan(fresh), np.abs(fresh), fresh).tobytes()
        assert result.events_executed == run["events_executed"]
        assert np.array_equal(result.uncollided_distribution, run["uncollided_distribution"], equal_nan=True)


def assert_summary_matches_export(summary, header, rows):
    """Every cell of summarise's frame equals the summary export's cell of its
    column: text exactly, an empty cell as NaN, a number to the last digits
    the export writes."""
    for i, row in enumerate(rows):
        for name in summary.columns:
            cell, value = row[header.index(name)], summary.at[i, name]
            if isinstance(value, str):
                assert cell == value, (i, name)
            elif cell == "":
                assert math.isnan(value), (i, name)
            else:
                assert float(cell) == pytest.approx(value, rel=1e-12, abs=0), (i, name, cell, value)


def test_summarise_matches_the_summary_export(study):
    header, *rows = export(study, "--summary")
    summary = resmac.summarise(resmac.read_study(study))

    assert list(summary.columns) == header
    assert len(summary) == len(rows) == 6
    assert_summary_matches_export(summary, header, rows)


def test_a_study_read_from_another_database(study, tmp_path):
    moved = tmp_path / "elsewhere.sqlite"
    shutil.copy(study.with_suffix(".sqlite"), moved)
    beside, elsewhere = resmac.read_study(study), resmac.read_study(str(study), db=moved)
    numbers = [p.name for p in resmac.parameters] + [f.name for f in resmac.figures]
    assert len(elsewhere) == len(beside) and elsewhere[numbers].equals(beside[numbers])


@pytest.mark.parametrize("fault", ["no database", "unknown key", "missing file"])
def test_a_study_that_cannot_be_read_raises_the_tools_line(tmp_path, fault):
    path = tmp_path / "broken.toml"
    if fault == "no database":
        path.write_text(STUDY)
    elif fault == "unknown key":
        path.write_text(STUDY.replace("N-user = 4", "N-users = 4"))
    refused = run_tool(RESMAC_STUDY_EXE, "export", path, "--format", "csv")
    assert refused.returncode == 1

    with pytest.raises(resmac.StudyError) as raised:
        resmac.read_study(path)
    assert str(raised.value) == refused.stderr.rstrip("\n")


# Each point replicated until its mean delay is known within 2 %, two at a
# time: the points stop at different counts, all beyond `min`.
PRECISION_STUDY = STUDY.replace("count = 3\n", "precision = 0.02\nfigures = [\"total_delay\"]\nmin = 2\nmax = 8\nbatch = 2\n")


@pytest.fixture(scope="module")
def precision_study(tmp_path_factory):
    path = tmp_path_factory.mktemp("precision") / "precision.toml"
    path.write_text(PRECISION_STUDY)
    ran = run_tool(RESMAC_STUDY_EXE, "run", path, "-j", "2")
    assert ran.returncode == 0, ran.stderr
    return path


def test_a_precision_study_reads_every_stored_run_and_summarises_as_the_summary_does(precision_study):
    header, *rows = export(precision_study)
    runs = resmac.read_study(precision_study)
    assert len(runs) == len(rows) > 6 * 2
    assert [int(row[header.index("replication")]) for row in rows] == list(runs["replication"])

    summary_header, *summary_rows = export(precision_study, "--summary")
    summary = resmac.summarise(runs)
    replications = [int(row[summary_header.index("replications")]) for row in summary_rows]
    assert len(set(replications)) > 1 and max(replications) > 2
    assert runs.attrs["replications"] == dict(enumerate(replications))
    # The summary export's precision columns are its own; every other column is summarise's.
    assert set(summary.columns) <= set(summary_header)
    assert_summary_matches_export(summary, summary_header, summary_rows)


def test_another_studys_database_is_refused_as_the_command_line_refuses_it(study, tmp_path):
    other = tmp_path / "other.toml"
    other.write_text(STUDY.replace("R = [3, 100]", "R = [4, 6]"))
    refused = run_tool(RESMAC_STUDY_EXE, "export", other, "--db", study.with_suffix(".sqlite"), "--format", "csv")
    assert refused.returncode == 1 and refused.stdout == ""

    with pytest.raises(resmac.StudyError) as raised:
        resmac.read_study(other, db=study.with_suffix(".sqlite"))
    assert str(raised.value) == refused.stderr.rstrip("\n")


def test_runs_at_other_points_are_left_out_with_the_command_lines_warning(study, tmp_path):
    narrower = tmp_path / "narrower.toml"
    narrower.write_text(STUDY.replace("arrival_rate = [0.7, 123.456, 400]", "arrival_rate = [400]"))
    database = study.with_suffix(".sqlite")
    exported = run_tool(RESMAC_STUDY_EXE, "export", narrower, "--db", database, "--format", "csv")
    assert exported.returncode == 0 and exported.stderr.startswith("warning: ")

    with pytest.warns(resmac.StudyWarning) as warned:
        runs = resmac.read_study(narrower, db=database)
    assert [str(w.message) for w in warned] == [exported.stderr.rstrip("\n").removeprefix("warning: ")]
    assert len(runs) == 2 * 3 and set(runs["arrival_rate"]) == {400.0}


def test_import_and_simulate_leave_pandas_unloaded_until_a_dataframe_is_made(study):
    script = f"""
import sys
import resmac
loaded = lambda: sorted(m for m in ("numpy", "pandas") if m in sys.modules)
print(loaded())
resmac.simulate(W_0=8, r=3, R=5, N_user=4, m_request_slot=4, k_data_slot=6, buffer_size=5,
                arrival_rate=200, seed=-1, transient_time=0.5, simulation_time=1)
print(loaded())
resmac.read_study({str(study)!r})
print(loaded())
"""
    ran = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert ran.returncode == 0, ran.stderr
    assert ran.stdout.splitlines() == ["[]", "[]", "['numpy', 'pandas']"]


# Two backoff rules by two traffics: read_study names each run's rules, and
# simulate() with the same keywords gives the stored figures bit for bit.
RULES_STUDY = STUDY.replace("[sweep]\n", "off_time = 0.2\non_time = 0.05\n\n[sweep]\n"
                            "backoff = [\"binary-exponential\", \"constant\"]\ntraffic = [\"poisson\", \"on-off\"]\n"
                            ).replace("arrival_rate = [0.7, 123.456, 400]", "arrival_rate = [123.456]").replace(
                            "count = 3", "count = 2")


def test_a_study_of_rules_reads_back_as_simulate_gives_it(tmp_path):
    path = tmp_path / "rules.toml"
    path.write_text(RULES_STUDY)
    ran = run_tool(RESMAC_STUDY_EXE, "run", path, "-j", "2")
    assert ran.returncode == 0, ran.stderr
    runs = resmac.read_study(path)
    assert len(runs) == 2 * 2 * 2 * 2
    assert sorted(set(zip(runs["backoff"], runs["traffic"]))) == [
        ("binary-exponential", "on-off"), ("binary-exponential", "poisson"), ("constant", "on-off"),
        ("constant", "poisson")]
    assert runs[runs["traffic"] == "poisson"]["on_time"].isna().all()
    assert (runs[runs["traffic"] == "on-off"]["on_time"] == 0.05).all()
    for _, run in runs.iterrows():
        keywords = {p.keyword: {"int": int, "float": float, "str": str}[p.kind](run[p.name])
                    for p in resmac.parameters if p.kind == "str" or not math.isnan(run[p.name])}
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", resmac.UnlimitedAttemptsWarning)
            result = resmac.simulate(**keywords)
        stored = run[[f.name for f in resmac.figures]].to_numpy(dtype=float)
        fresh = np.array(list(result.figures.values()))
        assert stored.tobytes() == np.where(np.isnan(fresh), np.abs(fresh), fresh).tobytes()
    summary = resmac.summarise(runs)
    assert list(summary["backoff"]) == list(runs.groupby("point")["backoff"].first())
@pytest.fixture(scope="module")
def series_study(tmp_path_factory):
    path = tmp_path_factory.mktemp("series") / "series.toml"
    path.write_text(STUDY.replace("simulation-time = 2\n", "simulation-time = 2\nseries_frames = 50\n"))
    ran = run_tool(RESMAC_STUDY_EXE, "run", path, "-j", "2", "--series")
    assert ran.returncode == 0, ran.stderr
    return path


def test_stored_series_match_the_export_and_simulate_interval_for_interval(series_study):
    header, *rows = export(series_study, "--series")
    series = resmac.read_study(series_study, series=True)
    assert list(series.columns) == header
    assert len(series) == len(rows) == 18 * 40  # 2 s in intervals of 50 ms
    for i, row in enumerate(rows[::97]):
        for name, cell in zip(header, row):
            assert same_cell(cell, series.at[i * 97, name]), (i, name, cell)
    runs = resmac.read_study(series_study)
    for _, run in runs.iloc[::5].iterrows():
        keywords = {p.keyword: {"int": int, "float": float, "str": str}[p.kind](run[p.name])
                    for p in resmac.parameters if p.kind == "str" or not math.isnan(run[p.name])}
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", resmac.UnlimitedAttemptsWarning)
            recorded = resmac.simulate(**keywords, series=True)
            plain = resmac.simulate(**keywords)
        assert plain.series is None
        fresh = np.array(list(recorded.figures.values()))
        assert fresh.tobytes() == np.array(list(plain.figures.values())).tobytes(), "recording changes no figure"
        stored = series[(series.point == run["point"]) & (series.replication == run["replication"])]
        columns = ["interval", "start", "departed", "total_delay_sum", "requests", "collided", "queued"]
        assert stored[columns].to_numpy().tobytes() == recorded.series[columns].to_numpy().tobytes()


def test_a_study_without_series_reads_none(study):
    assert len(resmac.read_study(study, series=True)) == 0
