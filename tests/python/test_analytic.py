"""resmac.model and resmac.compare against resmac-calc model and resmac-study compare."""

import json
import math
import os

import pytest

import resmac
from conftest import RESMAC_STUDY_EXE, run_tool

RESMAC_CALC_EXE = os.environ["RESMAC_CALC_EXE"]

SATURATED = dict(W_0=16, r=3, R=5, N_user=20, m_request_slot=8, k_data_slot=3, buffer_size=50,
                 arrival_rate=1e5, transient_time=1, simulation_time=20)


def calc_model(keywords):
    arguments = [keywords[k] for k in ("W_0", "r", "R", "N_user", "m_request_slot", "k_data_slot",
                                       "buffer_size", "arrival_rate")]
    done = run_tool(RESMAC_CALC_EXE, "model", *arguments, "--json")
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


@pytest.mark.parametrize("keywords", [SATURATED, {**SATURATED, "arrival_rate": 20.0, "R": 150}],
                         ids=["saturated", "below-saturation-unlimited"])
def test_model_gives_the_calculators_prediction_bit_for_bit(keywords):
    with pytest.warns(resmac.UnlimitedAttemptsWarning) if keywords["R"] >= 100 else _no_warning():
        prediction = resmac.model(**keywords)
    expected = calc_model(keywords)
    assert prediction.regime == expected["regime"]
    assert prediction.iterations == expected["iterations"]
    for name, value in expected["figures"].items():
        assert getattr(prediction, name) == value, name
        assert prediction.figures[name] == value, name
    assert list(prediction.uncollided_distribution) == expected["uncollided_distribution"]
    assert list(prediction.success_by_attempt) == expected["success_by_attempt"]
    assert list(prediction.attempt_share) == expected["attempt_share"]
    assert prediction.max_attempt_loss_prob == expected["max_attempt_loss_prob"]


class _no_warning:
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False


def test_model_judges_its_keywords_as_simulate_does():
    with pytest.raises(TypeError, match=r"^model\(\): W_0 must be an int, got float 1.5$"):
        resmac.model(**{**SATURATED, "W_0": 1.5})
    with pytest.raises(TypeError, match=r"^model\(\) missing required keyword argument 'W_0'$"):
        resmac.model(**{k: v for k, v in SATURATED.items() if k != "W_0"})
    with pytest.raises(ValueError, match="more than W_0"):
        resmac.model(**{**SATURATED, "m_request_slot": 200})
    with pytest.raises(ValueError, match="at most 2000"):
        resmac.model(**{**SATURATED, "N_user": 2001})


STUDY = """\
[base]
W_0 = 8
r = 3
R = 5
N-user = 5
m-request-slot = 8
k-data-slot = {k}
buffer_size = 5
arrival_rate = 5000
transient-time = 0.05
simulation-time = 0.4

[sweep]
N-user = [10, 20]

[replications]
count = 4
seed = {seed}
"""


def run_study(tmp_path, name, k, seed):
    path = tmp_path / f"{name}.toml"
    path.write_text(STUDY.format(k=k, seed=seed))
    done = run_tool(RESMAC_STUDY_EXE, "run", path, "-j", "2")
    assert done.returncode == 0, done.stderr
    return path


def table_rows(text):
    """The rows of resmac-study compare's table, by (point, figure)."""
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines) if line.lstrip().startswith("point"))
    header = lines[start].split()
    rows = {}
    for line in lines[start + 1:-1]:
        cells = line.split()
        row = dict(zip(header, cells))
        rows[(int(row["point"]), row["figure"])] = row
    return rows, lines[-1]


def test_compare_agrees_with_the_study_tools_comparison(tmp_path):
    a = run_study(tmp_path, "k4", 4, -1)
    b = run_study(tmp_path, "k5", 5, -1)
    done = run_tool(RESMAC_STUDY_EXE, "compare", a, b)
    assert done.returncode == 1, done.stderr
    rows, last = table_rows(done.stdout)
    frame = resmac.compare(resmac.read_study(a), resmac.read_study(b))
    assert len(frame) == len(rows)
    assert int(last.split()[0]) == frame["p_value"].notna().sum()
    assert int(last.split()[2]) == frame["significant"].sum()
    for _, r in frame.iterrows():
        row = rows[(r["point_a"], r["figure"])]
        assert float(row["mean_a"]) == pytest.approx(r["mean_a"], rel=1e-5)
        assert float(row["difference"]) == pytest.approx(r["difference"], rel=1e-5, abs=1e-12)
        if math.isnan(r["p_adjusted"]):
            assert row["p_adjusted"] == "-"
        else:
            assert float(row["p_adjusted"]) == pytest.approx(r["p_adjusted"], rel=1e-5, abs=1e-300)
        assert (row.get("significant") == "*") == r["significant"]
    blocking = frame[frame["figure"] == "blocking_prob"]
    assert blocking["significant"].all()


def test_compare_finds_nothing_between_seeds_and_names_unmatched_points(tmp_path):
    a = run_study(tmp_path, "a", 4, -1)
    b = run_study(tmp_path, "b", 4, -101)
    frame = resmac.compare(resmac.read_study(a), resmac.read_study(b))
    assert not frame["significant"].any()
    assert frame.attrs["only_a"] == [] and frame.attrs["only_b"] == []
    c = tmp_path / "c.toml"
    c.write_text(STUDY.format(k=4, seed=-7).replace("N-user = [10, 20]", "N-user = [20, 30]"))
    assert run_tool(RESMAC_STUDY_EXE, "run", c).returncode == 0
    frame = resmac.compare(resmac.read_study(a), resmac.read_study(c), figures_compared=["contention_prob"])
    assert frame.attrs["only_a"] == [0] and frame.attrs["only_b"] == [1]
    assert list(frame["N-user"]) == [20]
    with pytest.raises(ValueError, match="no such figure"):
        resmac.compare(resmac.read_study(a), resmac.read_study(c), figures_compared=["delay"])
