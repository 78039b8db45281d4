"""resmac.simulate, with its keywords and their units from the parameter table."""

import inspect
from collections import namedtuple

from . import _resmac

Parameter = namedtuple("Parameter", "keyword name position kind unit label accepted default")
Parameter.__doc__ = ("One of simulate()'s keywords: its study name, its place on the simulator's command "
                     "line (0: not on it), int or float, unit, label, what it accepts on its own, and its "
                     "default (None: required).")
Figure = namedtuple("Figure", "name label unit")
Figure.__doc__ = "One figure of the report: its name on a Result, its label in the report, its unit."

#: The parameters: the simulator's eleven arguments in command-line order, then the others
#: (the series interval, the protocol's rules and the values only some rules use).
parameters = tuple(Parameter(**row) for row in _resmac.parameter_table())
#: The figures of the report's first block, in report order.
figures = tuple(Figure(**row) for row in _resmac.figure_table())

_TYPES = {"int": int, "float": float, "str": str}


def simulate(*, progress=None, series=False, **keywords):
    return _resmac.simulate(keywords, progress, series)


def _series_frame(result):
    """The run's time series as a DataFrame, one row per interval of series_frames
    frames from time 0: interval, start (s), departed (delivered packets that
    left), total_delay_sum (s), requests, collided and queued (packets in all
    buffers, the mean over the interval's frame ends); None unless the run was
    asked for it with simulate(..., series=True)."""
    columns = result._series_columns
    if columns is None:
        return None
    import pandas as pd

    return pd.DataFrame(columns)


_resmac.Result.series = property(_series_frame, doc=_series_frame.__doc__)


def _table_lines(rows):
    widths = [max(len(cell) for cell in column) for column in zip(*rows)]
    for row in rows:
        yield "    " + "  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip()


def _default_text(parameter):
    return "" if parameter.default is None else f" (default {parameter.default})"


def _parameter_lines():
    rows = [("keyword", "type", "unit", "accepted", "meaning")]
    rows += [(p.keyword, p.kind, p.unit or "-", p.accepted, p.label + _default_text(p)) for p in parameters]
    return _table_lines(rows)


def _figure_lines():
    rows = [("name", "unit", "the report's label")]
    rows += [(f.name, f.unit or "-", f.label.rstrip(" =")) for f in figures]
    return _table_lines(rows)


simulate.__signature__ = inspect.Signature(
    [
        inspect.Parameter(p.keyword, inspect.Parameter.KEYWORD_ONLY, annotation=_TYPES[p.kind],
                          default=inspect.Parameter.empty if p.default is None else p.default)
        for p in parameters
    ]
    + [inspect.Parameter("progress", inspect.Parameter.KEYWORD_ONLY, default=None),
       inspect.Parameter("series", inspect.Parameter.KEYWORD_ONLY, default=False)],
    return_annotation=_resmac.Result,
)

simulate.__doc__ = "\n".join(
    [
        "Runs one simulation and returns its Result.",
        "",
        "Every parameter is a keyword, named as in a study file with '-' written '_':",
        "",
        *_parameter_lines(),
        "",
        "The rules that tie parameters together are the simulator's too (W_0 * 2^r",
        "within 32 bits, m <= W_0 * 2^r, both subframes within the 1 ms frame,",
        "simulation_time > transient_time, ...). backoff, scheduler and traffic name",
        "the protocol's rules; backoff_base, on_time, off_time and batch_mean apply",
        "only to the rule named beside them, and giving one where the call's rules",
        "do not use it raises TypeError.",
        "",
        "A whole-number parameter must be an int (2.5 or 2.0 raise TypeError). R of 100",
        "or more means no limit on the attempts and issues an UnlimitedAttemptsWarning",
        "with the simulator's notice. A value the simulator refuses raises ValueError",
        "with the simulator's own line (the first refused parameter in command-line",
        "order), as do parameters whose tables would not fit in memory. A run stopped",
        "on an internal inconsistency raises RuntimeError with its messages.",
        "",
        "The run releases the GIL, so threads run simulations on every core. In the",
        "main thread it takes the GIL back every few milliseconds to let Python handle",
        "signals: Ctrl-C (SIGINT) stops the run and raises KeyboardInterrupt.",
        "",
        "progress, when given, is called as progress(simulated_time, events_executed)",
        "at most ten times a second while the run goes on, in the calling thread; an",
        "exception it raises stops the run and comes out of simulate().",
        "",
        "The Result holds every figure by its name as a float, the simulator's own",
        "double (NaN where the report prints nan):",
        "",
        *_figure_lines(),
        "",
        "and the distributions as numpy arrays: uncollided_distribution,",
        "reattempt_offset_shares (one array per re-attempt), reattempt_mean_offsets,",
        "success_by_attempt and attempt_share; also max_attempt_loss_prob,",
        "events_executed, parameters and figures (dicts).",
        "",
        "series=True also records the run's time series, every series_frames frames",
        "from time 0, as Result.series (a DataFrame; see its help); the figures are",
        "those of the same run without it.",
    ]
)
