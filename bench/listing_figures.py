#!/usr/bin/env python3
"""Prints the listing's figures for two builds of vault-ipc side by side, all
measured in this one run on this machine.

    bench/listing_figures.py BEFORE/vault-ipc AFTER/vault-ipc [--runs N]

Times: get_all_items and search_items on vaults of 1,000 and 10,000 notes,
each the best of N calls (default 7) in one process, taken between replies,
the two builds interleaved. Memory: a vault of 50 documents of 4 MiB of
Base64 each, listed in a process of its own; its peak RSS (VmHWM) beside the
reply's size. Where this user can mount a tmpfs, the same vault is then
listed, searched and exported from a data folder remounted read-only.
"""

import json
import os
import subprocess
import sys
import tempfile
import time

PASSWORD = "listing figures password"


def request(cmd, **args):
    return json.dumps({"cmd": cmd, "args": args}) + "\n"


def run_timed(ipc, home, lines):
    """Runs the lines in order; returns (reply lines, seconds since the reply before each)."""
    env = dict(os.environ, XDG_DATA_HOME=home)
    proc = subprocess.Popen([ipc, "--ordered"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    replies, gaps = [], []
    last = time.perf_counter()
    for line in lines:
        proc.stdin.write(line.encode())
        proc.stdin.flush()
        replies.append(proc.stdout.readline())
        now = time.perf_counter()
        gaps.append(now - last)
        last = now
    with open(f"/proc/{proc.pid}/status") as f:
        peak = next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmHWM:"))
    proc.stdin.close()
    proc.wait()
    return replies, gaps, peak


def make_notes_vault(ipc, home, count):
    lines = [request("initialize_vault", masterPassword=PASSWORD)]
    for i in range(count):
        lines.append(request("create_note", title=f"Note {i}", content="x" * 200, isMarkdown=False))
    replies, _, _ = run_timed(ipc, home, lines)
    assert all(b'"ok"' in r for r in replies), replies[:2]


def make_documents_vault(ipc, home):
    data = "Q" * (4 << 20)
    lines = [request("initialize_vault", masterPassword=PASSWORD)]
    for i in range(50):
        lines.append(request("create_document", title=f"scan {i}", filename="scan.pdf", fileData=data,
                             fileSize=3 << 20, mimeType="application/pdf", notes=None))
    replies, _, _ = run_timed(ipc, home, lines)
    assert all(b'"ok"' in r for r in replies), replies[0][:200]


def main():
    args = sys.argv[1:]
    runs = 7
    if "--runs" in args:
        at = args.index("--runs")
        runs = int(args[at + 1])
        del args[at:at + 2]
    builds = {"before": args[0], "after": args[1]}
    root = tempfile.mkdtemp(prefix="listing-figures-")

    print(f"{'figure':44} {'before':>12} {'after':>12} {'after/before':>13}")
    for count in (1000, 10000):
        home = os.path.join(root, f"notes-{count}")
        os.makedirs(home)
        make_notes_vault(builds["after"], home, count)
        for cmd, extra in (("get_all_items", {}), ("search_items", {"query": "Note 9"})):
            best = {}
            lines = [request("initialize_vault", masterPassword=PASSWORD)] + [request(cmd, **extra)] * runs
            for _ in range(2):
                for name, ipc in builds.items():
                    _, gaps, _ = run_timed(ipc, home, lines)
                    best[name] = min([best.get(name, 1e9)] + gaps[1:])
            print(f"{cmd + f' at {count:,} notes (ms)':44} {best['before'] * 1000:12.2f} "
                  f"{best['after'] * 1000:12.2f} {best['after'] / best['before']:13.2f}")

    home = os.path.join(root, "documents")
    os.makedirs(home)
    make_documents_vault(builds["after"], home)
    vault = os.path.join(home, "Velloran Vault", "vault.db")
    print(f"vault of 50 documents: {os.path.getsize(vault) / 1e6:.0f} MB")
    for name, ipc in builds.items():
        replies, _, peak = run_timed(ipc, home, [request("initialize_vault", masterPassword=PASSWORD),
                                                 request("get_all_items")])
        reply = len(replies[1])
        print(f"{name:6} get_all_items: reply {reply / 1e6:.0f} MB, peak RSS {peak / 1e6:.0f} MB, "
              f"{peak / reply:.2f}x the reply")

    folder = os.path.join(root, "read-only")
    os.makedirs(os.path.join(folder, "Velloran Vault"))
    data_folder = os.path.join(folder, "Velloran Vault")
    size = os.path.getsize(vault) + (64 << 20)
    if subprocess.call(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", data_folder],
                       stderr=subprocess.DEVNULL) != 0:
        print("read-only folder: skipped, this user cannot mount a tmpfs")
        return
    try:
        subprocess.check_call(["cp", vault, data_folder])
        subprocess.check_call(["mount", "-o", "remount,ro", data_folder])
        for name, ipc in builds.items():
            backup = os.path.join(root, f"rescue-{name}.vault")
            replies, _, _ = run_timed(ipc, folder, [
                request("initialize_vault", masterPassword=PASSWORD),
                request("get_all_items"),
                request("search_items", query="scan"),
                request("get_vault_stats"),
                request("export_vault", filePath=backup, backupPassword="b"),
            ])
            said = [("ok" if r.startswith(b'{"ok"') else json.loads(r)["err"]) for r in replies]
            print(f"{name:6} read-only folder: unlock, list, search, stats, export: {said}")
    finally:
        subprocess.call(["umount", data_folder])


if __name__ == "__main__":
    main()
