#!/usr/bin/env python3
"""Makes a drive-like tree: three levels of folders, about 100 tiny files in each folder below.

Usage: generate_drive_tree.py ROOT COUNT. The folder fan-out is the smallest n with n**3 * 100 >=
COUNT, and the leaf folders are filled in order, 100 files each; file contents are distinct.
"""
import os
import sys


def main():
    root, count = sys.argv[1], int(sys.argv[2])
    per_folder = 100
    fan = 1
    while fan ** 3 * per_folder < count:
        fan += 1
    made = 0
    for a in range(fan):
        for b in range(fan):
            for c in range(fan):
                if made >= count:
                    return
                folder = os.path.join(root, f"d{a:02d}", f"d{b:02d}", f"d{c:02d}")
                os.makedirs(folder, exist_ok=True)
                for _ in range(min(per_folder, count - made)):
                    with open(os.path.join(folder, f"f{made:07d}.txt"), "w") as out:
                        out.write(f"file {made}\n")
                    made += 1


if __name__ == "__main__":
    main()
