"""The resmac simulator and its study results, for numpy and pandas.

    import resmac
    result = resmac.simulate(W_0=8, r=3, R=5, N_user=20, m_request_slot=4, k_data_slot=6,
                             buffer_size=10, arrival_rate=200, seed=-1,
                             transient_time=1, simulation_time=10)
    result.total_delay                  # ms, the simulator's double
    runs = resmac.read_study("examples/delay-vs-load.toml")   # one row per stored run
    resmac.summarise(runs)              # means, 95% half-widths and counts per point
    resmac.model(W_0=8, r=3, ...)       # the analytic model's figures, same keywords as simulate
    resmac.compare(runs_a, runs_b)      # Welch's t-test per point and figure, Holm's correction

`simulate` releases the GIL while it runs, so a ThreadPoolExecutor runs
replications on every core.
"""

from ._resmac import Prediction, Result, StudyError, UnlimitedAttemptsWarning
from .analytic import compare, model
from .simulation import Figure, Parameter, figures, parameters, simulate
from .study import StudyWarning, read_study, summarise

for _name in ("Prediction", "Result", "StudyError", "UnlimitedAttemptsWarning"):
    globals()[_name].__module__ = __name__
del _name

__all__ = [
    "Figure",
    "Parameter",
    "Prediction",
    "Result",
    "StudyError",
    "StudyWarning",
    "UnlimitedAttemptsWarning",
    "compare",
    "figures",
    "model",
    "parameters",
    "read_study",
    "simulate",
    "summarise",
]
