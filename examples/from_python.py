# %% A load curve from Python: six replications per load, on every core
import os
from concurrent.futures import ThreadPoolExecutor

import matplotlib.pyplot as plt
import numpy as np
import pandas as pd

import resmac

base = dict(W_0=8, r=3, R=5, N_user=20, m_request_slot=4, k_data_slot=6, buffer_size=10,
            transient_time=1, simulation_time=10)
runs = [(rate, seed) for rate in np.arange(50, 501, 50) for seed in range(-1, -7, -1)]

def replication(run):
    rate, seed = run
    return resmac.simulate(**base, arrival_rate=rate, seed=seed)

with ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:  # simulate() releases the GIL
    results = list(pool.map(replication, runs))

curve = (pd.DataFrame({"arrival_rate": [rate for rate, _ in runs],
                       "total_delay": [result.total_delay for result in results]})
         .groupby("arrival_rate")["total_delay"].agg(["mean", "std", "count"]))
print(curve.head(3))

# %% A study's runs in pandas (after: build/apps/resmac-study run examples/delay-vs-load.toml)
study = resmac.read_study("examples/delay-vs-load.toml")
print(study[["N-user", "arrival_rate", "replication", "total_delay", "z"]].head(3))
print(study.at[0, "uncollided_distribution"])  # Q[i] of the first run, a numpy array

summary = resmac.summarise(study)  # the figures of `resmac-study summary`
print(summary[["N-user", "arrival_rate", "total_delay_mean", "total_delay_ci95", "total_delay_n"]].head(3))

# %% The study's means with their 95% intervals, and the curve from the threads
fig, ax = plt.subplots(figsize=(7, 4.5))
for users, points in summary.groupby("N-user"):
    ax.errorbar(points["arrival_rate"], points["total_delay_mean"], yerr=points["total_delay_ci95"],
                capsize=3, marker="o", label=f"study, N = {users}")
ax.plot(curve.index, curve["mean"], "k--", label="threads above, N = 20")
ax.set_xlabel("arrival rate (packets/s per user)")
ax.set_ylabel("mean total delay (ms)")
ax.legend()
fig.savefig("delay-from-python.png", dpi=100)
