"""Benchmark: eight replications from Python on eight threads against the same
eight runs one after the other, in the same process, interleaved.

Scenario `eight-replications`: W_0=8 r=3 R=5 N_user=50 m=4 k=6 buffer_size=10
arrival_rate=200 transient_time=1 simulation_time=300, seeds -1 to -8.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_threads.py [repetitions]

Prints the median wall time of each way and their ratio (sequential / threads).
"""

import statistics
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import resmac

SCENARIO = dict(W_0=8, r=3, R=5, N_user=50, m_request_slot=4, k_data_slot=6, buffer_size=10,
                arrival_rate=200, transient_time=1, simulation_time=300)
REPLICATIONS = 8


def replication(seed):
    return resmac.simulate(**SCENARIO, seed=seed)


SEEDS = [-1 - i for i in range(REPLICATIONS)]


def sequential():
    return [replication(seed) for seed in SEEDS]


def on_threads():
    with ThreadPoolExecutor(max_workers=REPLICATIONS) as pool:
        return list(pool.map(replication, SEEDS))


def timed(way):
    start = time.perf_counter()
    results = way()
    return time.perf_counter() - start, [r.figures for r in results]


def main():
    repetitions = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    times = {sequential: [], on_threads: []}
    for _ in range(repetitions):
        figures = []
        for way in times:
            seconds, way_figures = timed(way)
            times[way].append(seconds)
            figures.append(str(way_figures))
        assert figures[0] == figures[1], "threads changed a figure"
    serial, threaded = statistics.median(times[sequential]), statistics.median(times[on_threads])
    print(f"scenario eight-replications, {repetitions} interleaved repetitions, medians:")
    print(f"  sequential      {serial:8.3f} s")
    print(f"  on {REPLICATIONS} threads    {threaded:8.3f} s")
    print(f"  ratio           {serial / threaded:8.2f}  (sequential / threads)")


if __name__ == "__main__":
    main()
