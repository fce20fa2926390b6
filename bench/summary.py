"""The bench's summary: every figure of a run beside its target, and whether
the target is met.

    python3 bench/summary.py RESULTS.jsonl TARGETS.tsv [ABOUT]

RESULTS holds one JSON object per line, as the scenarios write them (figure,
value, unit, note); a figure measured twice counts with its last value. The
targets come from TARGETS alone (figure, target, what it is; tab-separated,
# for comments), so a results file of an older run is checked against the
targets of today. A target is an operator and a number in the figure's unit,
e.g. "<= 2". Figures are listed in the order they were measured; then the
targets that no figure met, and those that nothing measured. The exit status
is 0 whatever was met: a scenario that could not measure has already failed.
"""
import json
import operator
import sys

COMPARE = {"<=": operator.le, ">=": operator.ge, "<": operator.lt, ">": operator.gt,
           "==": operator.eq}


def read_targets(path):
    targets = {}
    for line in open(path):
        if not line.strip() or line.startswith("#"):
            continue
        name, target, _what = line.rstrip("\n").split("\t")
        op, number = target.split()
        if op not in COMPARE:
            sys.exit(f"{path}: {name}: unknown operator in '{target}'")
        targets[name] = (target, COMPARE[op], float(number))
    return targets


def read_figures(path):
    figures = {}  # dicts keep the order of first insertion: the order measured
    for line in open(path):
        if line.strip():
            f = json.loads(line)
            figures[f["figure"]] = f
    return figures


def main(results, targets_path, about=""):
    targets = read_targets(targets_path)
    figures = read_figures(results)
    print(f"== summary{' (' + about + ')' if about else ''}")
    print(f"{'figure':44s} {'target':>8s} {'measured':>20s}  met   note")
    missed, unmeasured = [], [n for n in targets if n not in figures]
    for name, f in figures.items():
        target, met = "", ""
        if name in targets:
            target, compare, bound = targets[name]
            ok = compare(f["value"], bound)
            met = "yes" if ok else "NO"
            if not ok:
                missed.append(name)
        measured = f"{f['value']:g} {f['unit']}"
        print(f"{name:44s} {target:>8s} {measured:>20s}  {met:4s}  {f['note']}")
    print(f"targets: {len(targets) - len(missed) - len(unmeasured)} met, {len(missed)} not met"
          f"{': ' + ', '.join(missed) if missed else ''}; {len(unmeasured)} not measured"
          f"{': ' + ', '.join(unmeasured) if unmeasured else ''}")


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    main(*sys.argv[1:])
