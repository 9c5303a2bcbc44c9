"""Compares the kerning of a converted font with the KPX pairs of an AFM file.

usage: kern_gpos_check.py FONT AFM
Prints the number of pairs in the 'kern' table, then "gpos equal" when the
GPOS kern feature gives every AFM pair its value and no other pair a
non-zero one, else the first differences.
"""
import sys

from fontTools.ttLib import TTFont

from kern_check import gpos_kern_pairs


def main():
    font = TTFont(sys.argv[1])
    print("kern", sum(len(t.kernTable) for t in font["kern"].kernTables) if "kern" in font else 0)
    expected = {}
    for line in open(sys.argv[2], encoding="latin-1"):
        parts = line.split()
        if len(parts) == 4 and parts[0] == "KPX" and int(parts[3]):
            expected[(parts[1], parts[2])] = int(parts[3])
    ours = {pair: value for pair, value in gpos_kern_pairs(font).items() if value}
    diff = [k for k in set(expected) | set(ours) if expected.get(k) != ours.get(k)]
    print("gpos equal" if not diff else f"gpos differs in {len(diff)} pairs: {sorted(diff)[:5]}")


main()
