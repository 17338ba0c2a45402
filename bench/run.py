#!/usr/bin/env python3
"""Bulk benchmark: CPU time of the program against cat and the literal build.

Usage: bench/run.py BUILD_DIR [ROUNDS]

For each workload it runs, with output drained through a pipe by
`cat > /dev/null`:
  - the program (BUILD_DIR/stack-of-strings),
  - the same sources built to flush at every line end and before every read
    (BUILD_DIR/stack-of-strings-flush-every-line),
  - cat moving the identical output bytes from a file,
and prints the CPU time (user + system) of each, the median of ROUNDS runs
(default 11), with both ends of the pipe free to run on two CPUs and again
with both pinned to one, with
the ratios that matter, and the program's peak memory above that of a run
that only creates an empty stack.
"""
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import workloads  # noqa: E402


def pin_to_one_cpu():
    """Both ends of the pipe share one CPU. On two CPUs each end may spin on
    the pipe's lock while the other holds it, a cost that varies from run to
    run; on one CPU it cannot."""
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})


def cpu_seconds(argv, stdin_path, pinned):
    """Runs argv with stdin from a file and stdout into `cat > /dev/null`."""
    pin = pin_to_one_cpu if pinned else None
    drain = subprocess.Popen(["cat"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, preexec_fn=pin)
    with open(stdin_path, "rb") as stdin:
        proc = subprocess.Popen(argv, stdin=stdin, stdout=drain.stdin,
                                preexec_fn=pin)
    drain.stdin.close()
    _, status, usage = os.wait4(proc.pid, 0)
    drain.wait()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} exited with {os.waitstatus_to_exitcode(status)}")
    return usage.ru_utime + usage.ru_stime


def typical(commands, stdin_path, rounds, pinned):
    """The median CPU time of each command over several rounds. A pipe's
    cost varies with how its two ends happen to meet, so the commands take
    turns within each round and share whatever the machine is doing."""
    times = [[] for _ in commands]
    for _ in range(rounds):
        for argv, seen in zip(commands, times):
            seen.append(cpu_seconds(argv, stdin_path, pinned))
    return [statistics.median(seen) for seen in times]


def peak_kib(program, stdin_path):
    """Peak resident memory, from GNU time (a small parent, so the figure
    is the program's own and not inherited from this script)."""
    with open(stdin_path, "rb") as stdin:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", program],
                              stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, check=True, text=True)
    return int(done.stderr.split()[-1])


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 11
    program = os.path.join(build, "stack-of-strings")
    literal = os.path.join(build, "stack-of-strings-flush-every-line")
    with tempfile.TemporaryDirectory() as tmp:
        idle = os.path.join(tmp, "idle.in")
        with open(idle, "w") as f:
            f.write("0\n")
        baseline = peak_kib(program, idle)
        runs = []
        for name, make in workloads.WORKLOADS.items():
            source = os.path.join(tmp, name + ".in")
            with open(source, "w") as f:
                f.write(make())
            output = os.path.join(tmp, name + ".out")
            with open(source, "rb") as i, open(output, "wb") as o:
                subprocess.run([program], stdin=i, stdout=o, check=True)
            with open(source, "rb") as i:
                literal_out = subprocess.run([literal], stdin=i, check=True,
                                             capture_output=True).stdout
            with open(output, "rb") as o:
                if o.read() != literal_out:
                    sys.exit(f"{name}: the two builds wrote different bytes")
            runs.append((name, source, output))

        print(f"{'workload':18} {'CPUs':>4} {'program':>9} {'literal':>9}"
              f" {'cat':>9} {'prog/cat':>9} {'lit/prog':>9}")
        for pinned in (False, True):
            for name, source, output in runs:
                prog, lit, cat = typical(
                    [[program], [literal], ["cat", output]], source, rounds,
                    pinned)
                print(f"{name:18} {1 if pinned else 2:>4} {prog:8.3f}s"
                      f" {lit:8.3f}s {cat:8.3f}s {prog / cat:9.2f}"
                      f" {lit / prog:9.1f}")

        print(f"\n{'workload':18} {'output MB':>10} {'peak KiB over idle':>19}")
        for name, source, output in runs:
            size = os.path.getsize(output) / 1e6
            peak = peak_kib(program, source) - baseline
            print(f"{name:18} {size:10.1f} {peak:19d}")


if __name__ == "__main__":
    main()
