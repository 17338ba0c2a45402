#!/usr/bin/env python3
"""Start-up benchmark: fork to exit of a run on empty input.

Usage: bench/startup.py ROUNDS PROGRAM...

Each PROGRAM runs with standard input and output /dev/null (the greeting,
the prompt, the default stack, the end of input), all pinned to one CPU,
taking turns within each of ROUNDS rounds. Prints the median and quartiles
of each one's wall time from spawn to exit, and its median against the
first PROGRAM's.
"""
import os
import statistics
import sys
import time


def once(program, devnull):
    started = time.perf_counter()
    pid = os.posix_spawn(program, [program], os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 0),
                                       (os.POSIX_SPAWN_DUP2, devnull, 1)])
    os.waitpid(pid, 0)
    return time.perf_counter() - started


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    rounds = int(sys.argv[1])
    programs = sys.argv[2:]
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    devnull = os.open(os.devnull, os.O_RDWR)
    times = [[] for _ in programs]
    for _ in range(rounds):
        for program, seen in zip(programs, times):
            seen.append(once(program, devnull))
    first = statistics.median(times[0])
    for program, seen in zip(programs, times):
        q1, median, q3 = statistics.quantiles(seen, n=4, method="inclusive")
        print(f"{median * 1e3:7.3f} ms [{q1 * 1e3:.3f}-{q3 * 1e3:.3f}]"
              f"  {median / first:5.2f}x  {program}")


if __name__ == "__main__":
    main()
