"""resmac.simulate against the simulator's reports and its refusals."""

import math
import os
import pydoc
import signal
import subprocess
import sys
import threading
import time
import warnings

import numpy as np
import pytest

import resmac
from conftest import REFERENCE_DIR, RESMAC_EXE, command_line_of, keywords_of, run_tool

NOTICE = ("the input value for max_attempt is larger than 100, it is assumed that there is no limit "
          "on maximum attempt ")


def c_text(value):
    """A double as the report prints it (C++ stream defaults: six significant digits)."""
    if math.isnan(value):
        return "-nan" if math.copysign(1.0, value) < 0 else "nan"
    return f"{value:g}"


def report_body(result):
    """The report's lines after the echoed command line, rebuilt from a Result."""
    lines = []
    for f in resmac.figures:
        lines += [f.label, c_text(getattr(result, f.name))]
    p = result.parameters
    lines += ["", f"Q[i], i=0 to {min(p['N_user'], p['m_request_slot'])}:"]
    lines += map(c_text, result.uncollided_distribution)
    for j, (shares, mean) in enumerate(zip(result.reattempt_offset_shares, result.reattempt_mean_offsets), 1):
        lines += ["", f"reattempt {j}", f"K[j], j=1 to {len(shares)}:", *map(c_text, shares),
                  f"mean of K^j = {c_text(mean)}", "---------"]
    attempts = len(result.success_by_attempt)
    lines += [f"prob of success from attempt 1 to  {attempts}", *map(c_text, result.success_by_attempt), "",
              f"prob of loss due to max attempt exceeded = {c_text(result.max_attempt_loss_prob)}", "",
              f"prob of a node being in attempt 1 to {attempts}:", *map(c_text, result.attempt_share)]
    return lines


def simulate_quietly(keywords):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", resmac.UnlimitedAttemptsWarning)
        return resmac.simulate(**keywords)


@pytest.mark.parametrize("case", sorted(p.stem for p in REFERENCE_DIR.glob("*.args")))
def test_reference_command_lines_give_their_reports(case):
    arguments = (REFERENCE_DIR / f"{case}.args").read_text().split()
    report = (REFERENCE_DIR / f"{case}.out").read_text().splitlines()
    echo = next(i for i, line in enumerate(report) if line.startswith("resmac "))

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = resmac.simulate(**keywords_of(arguments))

    assert report_body(result) == report[echo + 1:]
    notices = [str(w.message) for w in caught if w.category is resmac.UnlimitedAttemptsWarning]
    assert notices == report[:echo - 1]
    assert result.events_executed > 0


def bits(values):
    return np.array(values, dtype=np.float64).tobytes()


def test_every_figure_is_a_float_by_name_and_in_the_dict(example_keywords):
    result = resmac.simulate(**example_keywords)
    assert list(result.figures) == [f.name for f in resmac.figures]
    assert all(isinstance(getattr(result, f.name), float) for f in resmac.figures)
    assert bits([getattr(result, f.name) for f in resmac.figures]) == bits(list(result.figures.values()))


# Keyword changes the simulator refuses; the expected line is what `resmac`
# itself writes to standard error for the same command line.
REFUSED = [
    {"W_0": 0},
    {"W_0": 2**31},
    {"r": -1},
    {"r": 29},
    {"R": 0},
    {"N_user": -3},
    {"N_user": 10**12},
    {"m_request_slot": 65},
    {"k_data_slot": 30},
    {"buffer_size": 0},
    {"arrival_rate": 0.0},
    {"arrival_rate": float("inf")},
    {"arrival_rate": float("nan")},
    {"seed": 0},
    {"transient_time": -1.5},
    {"simulation_time": 1.0},
    {"arrival_rate": 1e300},
    {"simulation_time": 1e300},
    {"W_0": 0, "N_user": 0},
    {"R": 100, "N_user": 0},
    {"N_user": 2_000_000_000, "buffer_size": 1000},
]


@pytest.mark.parametrize("change", REFUSED, ids=lambda c: ",".join(f"{k}={v}" for k, v in c.items()))
def test_refused_parameters_raise_the_simulators_line(example_keywords, change):
    keywords = {**example_keywords, **change}
    refusal = run_tool(RESMAC_EXE, *command_line_of(keywords))
    assert refusal.returncode == 255 and refusal.stdout.count("\n") <= 1

    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        with pytest.raises(ValueError) as raised:
            resmac.simulate(**keywords)

    assert str(raised.value) == refusal.stderr.rstrip("\n")
    assert [str(w.message) for w in caught] == refusal.stdout.splitlines()


MISTYPED = [
    ({"N_user": 2.5}, "N_user must be an int"),
    ({"N_user": 20.0}, "N_user must be an int"),
    ({"N_user": True}, "N_user must be an int"),
    ({"seed": "-1"}, "seed must be an int"),
    ({"W_0": np.float64(8)}, "W_0 must be an int"),
    ({"arrival_rate": "200"}, "arrival_rate must be a float"),
    ({"arrival_rate": None}, "arrival_rate must be a float"),
    ({"N_users": 20}, "unexpected keyword argument 'N_users'; did you mean 'N_user'\\?"),
    ({"N-user": 20}, "unexpected keyword argument 'N-user'; did you mean 'N_user'\\?"),
    ({"m-request-slot": 4}, "unexpected keyword argument 'm-request-slot'; did you mean 'm_request_slot'\\?"),
    ({"colour": 4}, "unexpected keyword argument 'colour'$"),
]


@pytest.mark.parametrize("change, message", MISTYPED, ids=lambda c: repr(c))
def test_mistyped_keywords_raise_type_error(example_keywords, change, message):
    with pytest.raises(TypeError, match=message):
        resmac.simulate(**{**example_keywords, **change})


def test_a_parameter_with_a_default_may_be_left_out(example_keywords):
    seed = next(p.default for p in resmac.parameters if p.keyword == "seed")
    given = resmac.simulate(**{**example_keywords, "seed": seed})
    del example_keywords["seed"]
    assert bits(list(resmac.simulate(**example_keywords).figures.values())) == bits(list(given.figures.values()))


def test_a_missing_keyword_raises_type_error(example_keywords):
    del example_keywords["k_data_slot"]
    with pytest.raises(TypeError, match="missing required keyword argument 'k_data_slot'"):
        resmac.simulate(**example_keywords)


def test_numpy_numbers_are_taken_as_their_values(example_keywords):
    kinds = {p.keyword: p.kind for p in resmac.parameters}
    from_numpy = {k: (np.int32(v) if kinds[k] == "int" else np.float64(v)) for k, v in example_keywords.items()}
    assert bits(list(resmac.simulate(**from_numpy).figures.values())) == bits(
        list(resmac.simulate(**example_keywords).figures.values()))


def test_unlimited_attempts_warn_with_the_notice(example_keywords):
    with pytest.warns(resmac.UnlimitedAttemptsWarning) as caught:
        result = resmac.simulate(**{**example_keywords, "R": 250})
    assert [str(w.message) for w in caught] == [NOTICE]
    assert result.parameters["R"] == 250 and len(result.attempt_share) == 100


def test_help_shows_every_keyword_with_its_type_and_unit():
    text = pydoc.render_doc(resmac.simulate, renderer=pydoc.plaintext)
    for p in resmac.parameters:
        assert f"{p.keyword}: {p.kind}" in text
        line = next(line for line in text.splitlines() if line.split()[:1] == [p.keyword])
        assert (p.unit or "-") in line
    for f in resmac.figures:
        assert f.name in text


def test_python_runs_on_while_a_simulation_runs(example_keywords):
    run_seconds = []

    def run():
        start = time.perf_counter()
        resmac.simulate(**{**example_keywords, "N_user": 50, "simulation_time": 300})
        run_seconds.append(time.perf_counter() - start)

    worker = threading.Thread(target=run)
    longest_pause, last = 0.0, time.perf_counter()
    worker.start()
    while worker.is_alive():  # a run that kept the GIL would stop this loop until it ended
        now = time.perf_counter()
        longest_pause, last = max(longest_pause, now - last), now
    longest_pause = max(longest_pause, time.perf_counter() - last)
    worker.join()
    assert longest_pause < run_seconds[0] / 2


# A run of a simulated 1e8 s, which would take hours, interrupted by a real
# SIGINT once it has started.
INTERRUPTED_RUN = """\
import sys, time
import resmac
print("started", flush=True)
started = time.perf_counter()
try:
    resmac.simulate(W_0=8, r=3, R=5, N_user=20, m_request_slot=4, k_data_slot=6, buffer_size=10,
                    arrival_rate=200, seed=-1, transient_time=1, simulation_time=1e8)
except KeyboardInterrupt:
    print("KeyboardInterrupt", flush=True)
    sys.exit(0)
print("ran to the end", flush=True)
"""


def test_sigint_stops_a_run_at_once_with_keyboard_interrupt():
    child = subprocess.Popen([sys.executable, "-c", INTERRUPTED_RUN], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline() == "started\n"
        time.sleep(0.5)  # well into the run, which holds no GIL
        os.kill(child.pid, signal.SIGINT)
        signalled = time.perf_counter()
        out, _ = child.communicate(timeout=20)
        stopped_after = time.perf_counter() - signalled
    finally:
        child.kill()
    assert (child.returncode, out) == (0, "KeyboardInterrupt\n")
    assert stopped_after < 1.0


def test_progress_is_called_as_the_run_goes_on_and_changes_nothing(example_keywords):
    keywords = {**example_keywords, "simulation_time": 500}
    calls = []
    heard = resmac.simulate(**keywords, progress=lambda t, events: calls.append((t, events)))
    alone = resmac.simulate(**keywords)
    assert len(calls) >= 2
    times, events = zip(*calls)
    assert list(times) == sorted(times) and 0 < times[-1] < 500
    assert list(events) == sorted(events) and events[-1] < heard.events_executed
    assert heard.figures == alone.figures or np.array_equal(
        list(heard.figures.values()), list(alone.figures.values()), equal_nan=True)


def test_an_exception_in_progress_stops_the_run(example_keywords):
    class Enough(Exception):
        pass

    def stop(simulated_time, events_executed):
        raise Enough(simulated_time)

    started = time.perf_counter()
    with pytest.raises(Enough):
        resmac.simulate(**{**example_keywords, "simulation_time": 1e8}, progress=stop)
    assert time.perf_counter() - started < 5


RULE_MISTAKES = [
    ({"traffic": "bursty"}, ValueError, "traffic 'bursty' is none of poisson, periodic, on-off, batch$"),
    ({"backoff": 2}, TypeError, "backoff must be a str"),
    ({"on_time": 0.05}, TypeError, "on_time applies only to traffic = on-off$"),
    ({"traffic": "batch", "backoff_base": 3.0}, TypeError, "backoff_base applies only to backoff = exponential$"),
    ({"request_error": 1.0}, ValueError, "request error probability"),
]


@pytest.mark.parametrize("change, error, message", RULE_MISTAKES, ids=lambda c: repr(c))
def test_a_rule_keyword_the_call_cannot_use_is_refused(example_keywords, change, error, message):
    with pytest.raises(error, match=message):
        resmac.simulate(**{**example_keywords, **change})


def test_rules_are_keywords_and_the_result_names_them(example_keywords):
    rules = dict(backoff="linear", scheduler="slot-order", traffic="on-off", on_time=0.05, off_time=0.2,
                 request_error=0.01)
    result = resmac.simulate(**example_keywords, **rules)
    for keyword, value in rules.items():
        assert result.parameters[keyword] == value
    assert result.parameters["backoff_base"] is None and result.parameters["batch_mean"] is None
    default = resmac.simulate(**example_keywords)
    assert bits(list(result.figures.values())) != bits(list(default.figures.values()))
    # Naming the default rules is the same run as naming none.
    named = resmac.simulate(**example_keywords, backoff="binary-exponential", scheduler="random-order",
                            traffic="poisson", request_error=0.0)
    assert bits(list(named.figures.values())) == bits(list(default.figures.values()))
