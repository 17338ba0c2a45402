#!/usr/bin/env python3
"""Writes the bulk workloads, one input file each.

Usage: bench/workloads.py [DIR]
"""
import random
import sys


def short_words(rng, count):
    """Words of up to 4 bytes, a third of them the pop command."""
    words = []
    for _ in range(count):
        if rng.random() < 1 / 3:
            words.append("x")
        else:
            n = rng.randint(1, 4)
            words.append("".join(rng.choice("abcdefghij") for _ in range(n)))
    return words


def many_short_turns():
    return "16\n" + "\n".join(short_words(random.Random(1), 1_000_000)) + "\n"


def long_reports():
    pushes = [f"w{i % 1000}" for i in range(3000)]
    one_round = pushes + ["x"] * 3000
    return "3000\n" + "\n".join(one_round * 2) + "\n"


def long_words(size, total):
    """Push A, push B, pop, pop, with words of `size` bytes, until the
    input holds about `total` bytes."""
    rng = random.Random(2)
    variants = ["".join(rng.choice("abcdefghij") for _ in range(size))
                for _ in range(4)]
    turns = []
    for i in range(max(1, total // (2 * size))):
        turns += [variants[i % 4], variants[(i + 1) % 4], "x", "x"]
    return "4\n" + "\n".join(turns) + "\n"


def short_turns_over(held, long_word):
    """Short turns above `held` strings, after `long_word` (if any) was
    pushed and popped."""
    rng = random.Random(3)
    words = [f"held{i}" for i in range(held)]
    if long_word:
        words += ["L" * long_word, "x"]
    words += short_words(rng, 1_000_000)
    return "24\n" + "\n".join(words) + "\n"


def report_heavy(words):
    """Push every word, then pop them all, at a capacity that holds them:
    reports of up to every word, about 200 MB of them."""
    return f"{len(words)}\n" + "\n".join(words + ["x"] * len(words)) + "\n"


def fixed_words(size, count):
    rng = random.Random(4)
    return ["".join(rng.choice("abcdefghij") for _ in range(size))
            for _ in range(count)]


def path_words(count):
    """Words like the file paths people pipe through: 5 to 120 bytes."""
    rng = random.Random(5)
    parts = ["usr", "local", "share", "doc", "src", "include", "lib",
             "home", "user", "projects", "stack", "build", "tests", "bench"]
    words = []
    for _ in range(count):
        size = rng.randint(5, 120)
        path = ""
        while len(path) < size:
            path += "/" + rng.choice(parts)
        words.append(path[:size])
    return words


WORKLOADS = {
    "many-short-turns": many_short_turns,
    "long-reports": long_reports,
    "1KB-words": lambda: long_words(1000, 64_000_000),
    "100KB-words": lambda: long_words(100_000, 64_000_000),
    "turns-after-long": lambda: short_turns_over(8, 1_100_000),
    "turns-not-after": lambda: short_turns_over(8, 0),
    "16B-reports": lambda: report_heavy(fixed_words(16, 3000)),
    "20B-reports": lambda: report_heavy(fixed_words(20, 3000)),
    "64B-reports": lambda: report_heavy(fixed_words(64, 1750)),
    "255B-reports": lambda: report_heavy(fixed_words(255, 900)),
    "path-reports": lambda: report_heavy(path_words(1800)),
}

if __name__ == "__main__":
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, make in WORKLOADS.items():
        with open(f"{out_dir}/{name}.txt", "w") as f:
            f.write(make())
