"""A study's stored runs as a pandas DataFrame, and their summary."""

import os
import warnings

# numpy and pandas are imported where a DataFrame is made: `import resmac`
# for simulate() alone stays light.
from . import _resmac
from .simulation import figures, parameters


class StudyWarning(UserWarning):
    """A study read from a database that also holds runs the study leaves out."""


def _object_cells(values):
    import numpy as np

    # Assigned one by one: numpy would otherwise make equal-length arrays one 2-D array.
    cells = np.empty(len(values), dtype=object)
    for i, value in enumerate(values):
        cells[i] = value
    return cells


def read_study(study_file, db=None, series=False):
    """Returns the stored runs of a study as a DataFrame, one row per run.

    study_file is the study's TOML file, as resmac-study takes it; db is its
    results database, STUDY.sqlite beside the file unless given. Rows come in
    plan order, and the columns are those of `resmac-study export --format csv`,
    named as it names them: point, the eleven parameters (W_0, ..., N-user, ...),
    replication, status, message, program_version, program_commit, wall_time, events_executed,
    every figure, max_attempt_loss_prob and the distributions. A figure that is
    not a number is NaN; each distribution is a numpy array in an object column
    (reattempt_offset_shares: a list of arrays, one per re-attempt).
    A study with a precision target gives every run its points have reached,
    as the export does. A database whose runs all belong to another study
    raises StudyError; one that holds some runs beyond the study's warns
    (StudyWarning) and leaves them out.
    df.attrs holds the study file ("study") and the replications each point
    has in the study as it stands ("replications", by point). Raises StudyError
    with the study tool's message.

    With series=True it returns instead the time series the runs stored
    (`resmac-study run --series`) in long form, as `export --series --format
    csv` writes them: one row per run and interval with point, the parameters,
    replication, interval, start, departed, total_delay_sum, requests, collided
    and queued; runs without a series have no rows.
    """
    import pandas as pd

    if series:
        return pd.DataFrame(
            _resmac.read_study_series(os.fspath(study_file), None if db is None else os.fspath(db))
        )

    columns, about, warning = _resmac.read_study_columns(
        os.fspath(study_file), None if db is None else os.fspath(db)
    )
    if warning is not None:
        warnings.warn(warning.removeprefix("warning: "), StudyWarning, stacklevel=2)
    frame = pd.DataFrame(
        {name: _object_cells(cells) if isinstance(cells, list) else cells for name, cells in columns.items()}
    )
    frame.attrs.update(about)
    return frame


def summarise(runs):
    """Returns the summary of `resmac-study summary` for a DataFrame of runs.

    One row per point found in `runs` (as read_study gives them): point, the
    eleven parameters with the seed of replication 0, replications (when
    runs.attrs holds them), runs_done, runs_failed, then NAME_mean, NAME_ci95
    and NAME_n for every figure (a study with a precision target has three more
    columns in the export, which this leaves out). Only runs with status "done" contribute, and a
    NaN figure is left out of its mean, so NAME_n can be below runs_done. The
    half-width is t(0.975, n - 1) * s / sqrt(n), NaN for n < 2.
    """
    import pandas as pd

    rows = [_point_summary(point, group, runs.attrs) for point, group in runs.groupby("point", sort=True)]
    return pd.DataFrame(rows, columns=_summary_columns(runs.attrs))


def _summary_columns(attrs):
    columns = ["point", *(p.name for p in parameters)]
    if "replications" in attrs:
        columns.append("replications")
    columns += ["runs_done", "runs_failed"]
    for f in figures:
        columns += [f"{f.name}_mean", f"{f.name}_ci95", f"{f.name}_n"]
    return columns


def _point_summary(point, group, attrs):
    first = group.iloc[0]
    row = {"point": point}
    for p in parameters:
        row[p.name] = first[p.name]
    # Replication i runs with the point's seed minus i.
    row["seed"] = first["seed"] + first["replication"]
    if "replications" in attrs:
        row["replications"] = attrs["replications"][point]
    done = group[group["status"] == "done"]
    row["runs_done"] = len(done)
    row["runs_failed"] = int((group["status"] == "failed").sum())
    for f in figures:
        mean, half_width, n = _resmac.t_interval(done[f.name].to_numpy(dtype=float))
        row[f"{f.name}_mean"], row[f"{f.name}_ci95"], row[f"{f.name}_n"] = mean, half_width, n
    return row
