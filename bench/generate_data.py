#!/usr/bin/env python3
"""Makes the benchmark trees: many small files in about 1,000 folders, and a few large files.

Content is pseudo-random (fixed seed) so compression or deduplication can't flatter anyone.
"""
import argparse
import os
import random


def write_small_tree(root, count, folders, seed):
    rng = random.Random(seed)
    block = rng.randbytes(16 * 1024 + 4096)
    for index in range(count):
        folder = os.path.join(root, f"dir{index % folders:04d}")
        os.makedirs(folder, exist_ok=True)
        size = rng.randint(1024, 16 * 1024)
        start = rng.randint(0, 4096)
        with open(os.path.join(folder, f"file{index:06d}.bin"), "wb") as out:
            # a per-file prefix keeps every file's content distinct
            out.write(index.to_bytes(8, "little"))
            out.write(block[start:start + size - 8])


def write_large_files(root, count, size_mib, seed):
    os.makedirs(root, exist_ok=True)
    rng = random.Random(seed)
    chunk = 1024 * 1024
    for index in range(count):
        path = os.path.join(root, f"large{index}.bin")
        with open(path, "wb") as out:
            base = rng.randbytes(chunk)
            for block in range(size_mib):
                out.write(block.to_bytes(8, "little") + index.to_bytes(8, "little") + base[16:])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--small-files", type=int, default=100_000)
    parser.add_argument("--folders", type=int, default=1_000)
    parser.add_argument("--large-files", type=int, default=8)
    parser.add_argument("--large-mib", type=int, default=128)
    args = parser.parse_args()
    write_small_tree(os.path.join(args.root, "small"), args.small_files, args.folders, 1)
    write_large_files(os.path.join(args.root, "large"), args.large_files, args.large_mib, 2)


if __name__ == "__main__":
    main()
