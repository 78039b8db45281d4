"""The analytic model beside the simulator, and two result sets compared."""

import inspect
import math

# pandas is imported where the DataFrame is made: `import resmac` stays light.
from . import _resmac
from .simulation import figures, parameters, simulate


def model(**keywords):
    return _resmac.model(keywords)


model.__signature__ = inspect.signature(simulate).replace(
    parameters=[p for p in inspect.signature(simulate).parameters.values() if p.name != "progress"],
    return_annotation=_resmac.Prediction,
)
model.__doc__ = """Returns the analytic model's Prediction for simulate()'s keywords.

The keywords and their checks are simulate()'s (the seed and the times are
checked but do not enter the model); N_user may be at most 2000. The
Prediction holds every figure by its name in the report's unit, None where
the model does not cover it, the regime ("saturated" or "below saturation"),
the offered load, the fixed point's iterations, and uncollided_distribution,
success_by_attempt, attempt_share and max_attempt_loss_prob as the report
defines them. resmac-calc model prints the same prediction.
"""


def _varying(df_a, df_b):
    names = [p.name for p in parameters if p.name != "seed"]
    return [name for name in names if df_a[name].nunique() > 1 or df_b[name].nunique() > 1]


def _points(runs, keys):
    points = {}
    for point, group in runs.groupby("point", sort=True):
        first = group.iloc[0]
        points[point] = (tuple(first[k] for k in keys), group[group["status"] == "done"])
    return points


def compare(df_a, df_b, alpha=0.01, figures_compared=None):
    """Compares two studies' runs (DataFrames from read_study) as resmac-study compare does.

    Points match when every parameter that varies over the runs of either
    frame has the same value in both (the seed never counts). For every
    matched point and figure with a number on both sides, Welch's t-test of
    mean_b - mean_a runs on the replications that are done, and Holm's
    correction adjusts the p-values over every test made. One row per point
    and figure: point_a, point_b, the matched parameters, figure, mean_a,
    mean_b, difference, ci_half_width (of the difference at level 1 - alpha),
    p_value, p_adjusted and significant (p_adjusted <= alpha); NaN where no
    test could be made (fewer than two numbers on a side). df.attrs holds the
    points in one frame only ("only_a", "only_b") and alpha.
    """
    import pandas as pd

    if not 0 < alpha < 1:
        raise ValueError(f"compare(): alpha must be a number with 0 < alpha < 1, got {alpha!r}")
    chosen = [f.name for f in figures] if figures_compared is None else list(figures_compared)
    known = {f.name for f in figures}
    for name in chosen:
        if name not in known:
            raise ValueError(f"compare(): no such figure {name!r} (resmac.figures lists them)")
    keys = _varying(df_a, df_b)
    points_a, points_b = _points(df_a, keys), _points(df_b, keys)
    by_key_b = {key: point for point, (key, _) in points_b.items()}
    matched = [(p, by_key_b[key]) for p, (key, _) in points_a.items() if key in by_key_b]
    rows, p_values = [], []
    for p, q in matched:
        key, done_a = points_a[p]
        _, done_b = points_b[q]
        for name in chosen:
            a = done_a[name].to_numpy(dtype=float)
            b = done_b[name].to_numpy(dtype=float)
            mean_a, _, n_a = _resmac.t_interval(a)
            mean_b, _, n_b = _resmac.t_interval(b)
            if n_a == 0 or n_b == 0:
                continue
            test = _resmac.welch_test(a, b, 1 - alpha)
            row = {"point_a": p, "point_b": q, **dict(zip(keys, key)), "figure": name, "mean_a": mean_a,
                   "mean_b": mean_b, "difference": mean_b - mean_a, "ci_half_width": math.nan, "p_value": math.nan,
                   "p_adjusted": math.nan, "significant": False}
            if test is not None:
                row["ci_half_width"], row["p_value"] = test[1], test[2]
                p_values.append(test[2])
            rows.append(row)
    adjusted = iter(_resmac.holm_adjusted(p_values))
    for row in rows:
        if not math.isnan(row["p_value"]):
            row["p_adjusted"] = next(adjusted)
            row["significant"] = bool(row["p_adjusted"] <= alpha)
    columns = ["point_a", "point_b", *keys, "figure", "mean_a", "mean_b", "difference", "ci_half_width", "p_value",
               "p_adjusted", "significant"]
    frame = pd.DataFrame(rows, columns=columns)
    frame.attrs["only_a"] = [p for p, (key, _) in points_a.items() if key not in by_key_b]
    matched_b = {q for _, q in matched}
    frame.attrs["only_b"] = [q for q in points_b if q not in matched_b]
    frame.attrs["alpha"] = alpha
    return frame
