#!/usr/bin/env python3
"""Prints what importing a backup of notes costs in one vault-ipc against
another, as ratios beside the two figures they come from, all measured in
this one run on this machine.

    scripts/import_figures.py BEFORE [AFTER] [--runs N] [--counts 1000,100000]

BEFORE and AFTER are vault-ipc programs (AFTER defaults to build/src/vault-ipc);
compare a build of an older commit with this one. One backup per count is
made through AFTER: a note created, its row copied under new ids with
sqlite3, the vault exported. Each run imports it into a fresh vault of the
same master password; the time is from the import request to its reply, so
neither the start nor the unlock counts. Best of N runs (default 3),
interleaved so that a busy machine slows both sides alike.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

PASSWORD = "figures master password"
BACKUP_PASSWORD = "figures backup password"


def request(cmd, **args):
    return (json.dumps({"cmd": cmd, "args": args}, separators=(",", ":")) + "\n").encode()


class Session:
    """One vault-ipc in its own data folder, answering one line at a time."""

    def __init__(self, program, home):
        env = dict(os.environ, XDG_DATA_HOME=home)
        self.proc = subprocess.Popen([program, "--ordered"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, env=env)

    def call(self, cmd, **args):
        self.proc.stdin.write(request(cmd, **args))
        self.proc.stdin.flush()
        reply = json.loads(self.proc.stdout.readline())
        if "ok" not in reply:
            sys.exit(f"{cmd} failed: {reply}")
        return reply["ok"]

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def make_backup(program, folder, count):
    home = os.path.join(folder, f"source-{count}")
    session = Session(program, home)
    session.call("initialize_vault", masterPassword=PASSWORD)
    session.call("create_note", title="note", content="x" * 200, isMarkdown=False)
    session.close()
    vault = os.path.join(home, "Velloran Vault", "vault.db")
    subprocess.run(["sqlite3", vault,
                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                    f"{count - 1}) INSERT INTO vault_items SELECT id || '-' || i, title || ' ' || i, "
                    "item_type, encrypted_data, created_at, updated_at, tags FROM vault_items, n"],
                   check=True)
    path = os.path.join(folder, f"backup-{count}.vault")
    session = Session(program, home)
    session.call("initialize_vault", masterPassword=PASSWORD)
    session.call("export_vault", filePath=path, backupPassword=BACKUP_PASSWORD)
    session.close()
    return path


def import_seconds(program, folder, backup, count):
    home = tempfile.mkdtemp(dir=folder)
    session = Session(program, home)
    session.call("initialize_vault", masterPassword=PASSWORD)
    start = time.perf_counter()
    reply = session.call("import_vault", filePath=backup, backupPassword=BACKUP_PASSWORD)
    seconds = time.perf_counter() - start
    session.close()
    shutil.rmtree(home)
    if not reply.startswith(f"Successfully imported {count} items"):
        sys.exit(f"{program}: {reply}")
    return seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("before")
    parser.add_argument("after", nargs="?", default="build/src/vault-ipc")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--counts", default="1000,100000")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        print(f"{'notes':>8} {'before s':>10} {'after s':>10} {'after/before':>13}")
        for count in (int(c) for c in options.counts.split(",")):
            backup = make_backup(options.after, folder, count)
            best = {"before": float("inf"), "after": float("inf")}
            for _ in range(options.runs):
                for side in ("before", "after"):
                    program = getattr(options, side)
                    best[side] = min(best[side], import_seconds(program, folder, backup, count))
            print(f"{count:>8} {best['before']:>10.3f} {best['after']:>10.3f} "
                  f"{best['after'] / best['before']:>13.3f}")


if __name__ == "__main__":
    main()
