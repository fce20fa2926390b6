"""The resident set of a process by owner, from /proc/PID/smaps and the
XML of malloc_info (bench/scenarios/memory.sh).

    python3 bench/account.py snapshot PID MALLOC_INFO_XML DEPTH GRID PICTURES TEXTURE COPY OUT.json
    python3 bench/account.py table NAME=FILE.json...

The owners given in bytes are known from their sizes, since each is written
whole: the depth buffer, the grid (rows of 30 KB: in the main heap), the
picture buffers, the texture and the copy of the picture layer (a texture of
the window's size), each large enough to be mapped on its own, as the depth
buffer is; the kernel merges neighbouring mappings, so they are not told
apart by region. Other anonymous memory is what is left. `table` prints
snapshots side by side, in MB (2^20 bytes).
"""
import json, re, sys

MB = 1 << 20

def snapshot(pid, xml, depth, grid, pictures, texture, copy):
    regions, cur = [], None
    for line in open(f"/proc/{pid}/smaps"):
        m = re.match(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \d+\s*(.*)$", line)
        if m:
            cur = dict(lo=int(m[1], 16), hi=int(m[2], 16), perm=m[3], name=m[4].strip(), rss=0)
            regions.append(cur)
        elif line.startswith("Rss:"):
            cur["rss"] = int(line.split()[1]) * 1024
    info = open(xml).read() if xml != "-" else ""
    arenas = {}
    for nr, body in re.findall(r'<heap nr="(\d+)">(.*?)</heap>', info, re.S):
        free = sum(int(s) for s in re.findall(r'<total type="\w+" count="\d+" size="(\d+)"/>', body))
        arenas[int(nr)] = free
    out = {}
    def add(key, value):
        out[key] = out.get(key, 0) + value
    anonymous = 0
    for i, r in enumerate(regions):
        prev = regions[i - 1] if i else None
        size, name, rss = r["hi"] - r["lo"], r["name"], r["rss"]
        if name.startswith("/SYSV"):
            add("XShm image of the back buffer (SysV shm)", rss)
        elif name == "[heap]":
            heap_free = min(arenas.get(0, 0), rss)
            in_grid = min(grid, rss - heap_free)
            add("heap: the grid", in_grid)
            add("heap: free, kept by malloc", heap_free)
            add("heap: the rest in use (driver, LLVM, Xlib)", rss - heap_free - in_grid)
        elif name == "[stack]":
            add("stacks", rss)
        elif name.startswith("/") and "libLLVM" in name:
            add("files: libLLVM", rss)
        elif name.startswith("/") and "_dri.so" in name:
            add("files: Mesa's driver", rss)
        elif name.startswith("/"):
            add("files: other libraries, the program", rss)
        elif name.startswith("["):
            add("other", rss)
        elif r["lo"] % (64 * MB) == 0 and size <= 64 * MB:
            add("thread arenas (64 MB-aligned heaps)", rss)
        elif prev and prev["perm"] == "---p" and prev["hi"] == r["lo"] and size >= 64 << 10:
            add("stacks", rss)
        else:
            anonymous += rss
    left = anonymous
    for key, size in (("depth buffer", depth), ("picture buffers", pictures), ("texture", texture),
                      ("copy of the picture layer", copy)):
        add(key, min(size, left))
        left -= out[key]
    add("other anonymous memory", left)
    out["total"] = sum(r["rss"] for r in regions)
    out["total without files"] = out["total"] - sum(v for k, v in out.items() if k.startswith("files:"))
    out["scene"] = grid + pictures + texture + copy
    out["scene without the copy"] = grid + pictures + texture
    return out

def table(named):
    rows = [json.load(open(f)) for _, f in named]
    keys = [k for k in sorted({k for r in rows for k in r}, key=lambda k: -max(r.get(k, 0) for r in rows))
            if k not in ("total", "total without files", "scene", "scene without the copy")]
    print(f"{'owner (MB)':44s}" + "".join(f"{n:>12s}" for n, _ in named))
    for k in keys + ["total", "total without files"]:
        print(f"{k:44s}" + "".join(f"{r.get(k, 0) / MB:12.1f}" for r in rows))

if sys.argv[1] == "snapshot":
    pid, xml, out = sys.argv[2], sys.argv[3], sys.argv[9]
    json.dump(snapshot(pid, xml, *map(int, sys.argv[4:9])), open(out, "w"))
else:
    table([a.split("=", 1) for a in sys.argv[2:]])
