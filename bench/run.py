#!/usr/bin/env python3
"""Bulk benchmark: CPU time of the program against cat and the literal build.

Usage: bench/run.py BUILD_DIR [ROUNDS] [--against OTHER_PROGRAM]
                    [--only WORKLOAD,...]

For each workload of bench/workloads.py it runs, with output drained
through a pipe by `cat > /dev/null`:
  - the program (BUILD_DIR/stack-of-strings),
  - the same sources built to flush at every line end and before every read
    (BUILD_DIR/stack-of-strings-flush-every-line),
  - cat moving the identical output bytes from a file,
taking turns within each of ROUNDS rounds (default 11), once with both ends
of the pipe free to run on two CPUs and once with both pinned to one. It
prints the median CPU time (user + system) of each, the median of the
per-round ratios with their quartiles, the program's peak memory above that
of a run that only creates an empty stack, and the cost that one long word
leaves on the turns after it.

With --only, only the workloads named are run. With --against, another
build of the program (an earlier commit's, say)
takes its turn in the same rounds, pinned, and the table gives the
per-round ratio of this build's CPU time to that one's.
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


def rounds_of(runs, rounds, pinned):
    """The CPU times of each (argv, stdin) in `runs`, taking turns in each
    round, so that all share whatever the machine is doing."""
    times = [[] for _ in runs]
    for _ in range(rounds):
        for (argv, stdin_path), seen in zip(runs, times):
            seen.append(cpu_seconds(argv, stdin_path, pinned))
    return times


def ratio(over, under):
    """Median and quartiles of the per-round ratios."""
    ratios = sorted(a / b for a, b in zip(over, under))
    if len(ratios) < 2:  # quartiles need two rounds at least
        q1 = median = q3 = ratios[0]
    else:
        q1, median, q3 = statistics.quantiles(ratios, n=4, method="inclusive")
    return f"{median:5.2f} [{q1:.2f}-{q3:.2f}]"


def peak_kib(program, stdin_path):
    """Peak resident memory, from GNU time (a small parent, so the figure
    is the program's own and not inherited from this script)."""
    with open(stdin_path, "rb") as stdin:
        done = subprocess.run(["/usr/bin/time", "-f", "%M", program],
                              stdin=stdin, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, check=True, text=True)
    return int(done.stderr.split()[-1])


def check_same_output(name, other, source, output):
    """Every build compared must write the very same bytes."""
    with open(source, "rb") as i:
        theirs = subprocess.run([other], stdin=i, check=True,
                                capture_output=True).stdout
    with open(output, "rb") as o:
        if o.read() != theirs:
            sys.exit(f"{name}: {other} wrote different bytes")


def compare(program, other, inputs, rounds):
    """This build against another, pinned, on every workload."""
    for name, (source, output) in inputs.items():
        check_same_output(name, other, source, output)
    print(f"{'workload':17} {'this':>8} {'other':>8}"
          f"  {'this/other [quartiles]':>22}")
    for name, (source, _) in inputs.items():
        this, that = rounds_of([([program], source), ([other], source)],
                               rounds, True)
        print(f"{name:17} {statistics.median(this):7.3f}s"
              f" {statistics.median(that):7.3f}s  {ratio(this, that):>22}")


def main():
    args = sys.argv[1:]
    other = None
    if "--against" in args:
        at = args.index("--against")
        other = args[at + 1]
        del args[at:at + 2]
    only = None
    if "--only" in args:
        at = args.index("--only")
        only = args[at + 1].split(",")
        del args[at:at + 2]
    build = args[0] if args else "build"
    rounds = int(args[1]) if len(args) > 1 else 11
    if rounds < 1:
        sys.exit("ROUNDS must be 1 or more")
    program = os.path.join(build, "stack-of-strings")
    literal = os.path.join(build, "stack-of-strings-flush-every-line")
    with tempfile.TemporaryDirectory() as tmp:
        idle = os.path.join(tmp, "idle.in")
        with open(idle, "w") as f:
            f.write("0\n")
        baseline = peak_kib(program, idle)
        inputs = {}
        for name, make in workloads.WORKLOADS.items():
            if only and name not in only:
                continue
            source = os.path.join(tmp, name + ".in")
            with open(source, "w") as f:
                f.write(make())
            output = os.path.join(tmp, name + ".out")
            with open(source, "rb") as i, open(output, "wb") as o:
                subprocess.run([program], stdin=i, stdout=o, check=True)
            check_same_output(name, literal, source, output)
            inputs[name] = (source, output)

        if other:
            compare(program, other, inputs, rounds)
            return

        print(f"{'workload':17} {'CPUs':>4} {'program':>8} {'literal':>8}"
              f" {'cat':>8}  {'prog/cat [quartiles]':>20}  {'lit/prog':>8}")
        for pinned in (True, False):
            for name, (source, output) in inputs.items():
                prog, lit, cat = rounds_of(
                    [([program], source), ([literal], source),
                     (["cat", output], idle)], rounds, pinned)
                print(f"{name:17} {1 if pinned else 2:>4}"
                      f" {statistics.median(prog):7.3f}s"
                      f" {statistics.median(lit):7.3f}s"
                      f" {statistics.median(cat):7.3f}s"
                      f"  {ratio(prog, cat):>20}"
                      f"  {statistics.median(lit) / statistics.median(prog):8.1f}")

        if "turns-after-long" in inputs and "turns-not-after" in inputs:
            print("\nshort turns after one long word, against the same turns"
                  " without it:")
            after, _ = inputs["turns-after-long"]
            before, _ = inputs["turns-not-after"]
            for pinned in (True, False):
                with_long, without = rounds_of(
                    [([program], after), ([program], before)], rounds, pinned)
                print(f"  {1 if pinned else 2} CPUs:"
                      f" {ratio(with_long, without)}")

        print(f"\n{'workload':17} {'output MB':>10} {'peak KiB over idle':>19}")
        for name, (source, output) in inputs.items():
            size = os.path.getsize(output) / 1e6
            peak = peak_kib(program, source) - baseline
            print(f"{name:17} {size:10.1f} {peak:19d}")


if __name__ == "__main__":
    main()
