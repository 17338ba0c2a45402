#!/usr/bin/env python3
"""Writes the two bulk workloads: many short turns and long reports."""
import random
import sys


def many_short_turns():
    rng = random.Random(1)
    words = []
    for _ in range(1_000_000):
        if rng.random() < 1 / 3:
            words.append("x")
        else:
            n = rng.randint(1, 4)
            words.append("".join(rng.choice("abcdefghij") for _ in range(n)))
    return "16\n" + "\n".join(words) + "\n"


def long_reports():
    pushes = [f"w{i % 1000}" for i in range(3000)]
    one_round = pushes + ["x"] * 3000
    return "3000\n" + "\n".join(one_round * 2) + "\n"


WORKLOADS = {"many-short-turns": many_short_turns, "long-reports": long_reports}

if __name__ == "__main__":
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, make in WORKLOADS.items():
        with open(f"{out_dir}/{name}.txt", "w") as f:
            f.write(make())
