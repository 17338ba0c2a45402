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


WORKLOADS = {
    "many-short-turns": many_short_turns,
    "long-reports": long_reports,
    "1KB-words": lambda: long_words(1000, 64_000_000),
    "100KB-words": lambda: long_words(100_000, 64_000_000),
    "turns-after-long": lambda: short_turns_over(8, 1_100_000),
    "turns-not-after": lambda: short_turns_over(8, 0),
}

if __name__ == "__main__":
    out_dir = sys.argv[1] if len(sys.argv) > 1 else "."
    for name, make in WORKLOADS.items():
        with open(f"{out_dir}/{name}.txt", "w") as f:
            f.write(make())
