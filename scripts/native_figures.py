#!/usr/bin/env python3
"""Prints the native side's figures as ratios, each beside the two figures it
comes from, all measured in this one run on this machine.

    scripts/native_figures.py [build/src/vault-ipc] [--runs N]

Every figure is a whole process, the way a caller meets it: `vault-ipc`
against the tools that do the bare work (`openssl kdf` for one PBKDF2
derivation, `sqlite3` running the same statement on the same rows). The
floor of a command that unlocks first is one derivation plus the sqlite3
work. Times are the best of N runs (default 5), interleaved so that a busy
machine slows both sides alike. Peak memory is the process's maximum RSS.
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

PASSWORD = "figures master password"
SALT = "velloran_vault_secure_salt"
MIB = 1024 * 1024
DOC_BYTES = 10 * MIB


def run(argv, stdin_bytes=b"", env=None, stdout=subprocess.DEVNULL):
    """Runs one process; returns (seconds, stdout)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=stdout, env=env)
    out, _ = proc.communicate(stdin_bytes)
    seconds = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} failed with {proc.returncode}")
    return seconds, out


def peak_rss(argv, stdin_bytes, env):
    """The process's own peak RSS (VmHWM) once it has answered every line.

    Read from /proc while the process still waits for more input: the
    rusage of a child also counts this script's memory, which the child
    shared until it ran the program."""
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    proc.stdin.write(stdin_bytes)
    proc.stdin.flush()
    for _ in range(stdin_bytes.count(b"\n")):
        proc.stdout.readline()
    with open(f"/proc/{proc.pid}/status") as f:
        peak = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
    proc.stdin.close()
    proc.stdout.read()
    if proc.wait() != 0:
        sys.exit(f"{argv[0]} failed with {proc.returncode}")
    return peak * 1024


def switches(argv, stdin_bytes, env):
    """Voluntary and involuntary context switches of one process, all threads."""
    proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, env=env)
    proc.stdin.write(stdin_bytes)
    proc.stdin.close()
    _, _, usage = os.wait4(proc.pid, 0)
    proc.returncode = 0
    return usage.ru_nvcsw + usage.ru_nivcsw


def request(cmd, **args):
    return (json.dumps({"cmd": cmd, "args": args}, separators=(",", ":")) + "\n").encode()


def sql_text(value):
    return "'" + value.replace("'", "''") + "'"


class Figures:
    def __init__(self, vault_ipc, runs):
        self.vault_ipc = vault_ipc
        self.runs = runs
        self.root = tempfile.mkdtemp(prefix="velloran-figures-")
        self.rows = []

    def folder(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(os.path.join(path, "Velloran Vault"), exist_ok=True)
        return path

    def ipc(self, home, lines):
        return run([self.vault_ipc, "--ordered"], lines, dict(os.environ, XDG_DATA_HOME=home))[0]

    def ipc_out(self, home, lines):
        env = dict(os.environ, XDG_DATA_HOME=home)
        _, out = run([self.vault_ipc, "--ordered"], lines, env, stdout=subprocess.PIPE)
        return [json.loads(line) for line in out.decode().splitlines()]

    def kdf(self):
        return run(["openssl", "kdf", "-keylen", "32", "-kdfopt", "digest:SHA256", "-kdfopt",
                    "pass:" + PASSWORD, "-kdfopt", "salt:" + SALT, "-kdfopt", "iter:100000",
                    "PBKDF2"])[0]

    def sqlite(self, db, script):
        return run(["sqlite3", db], script.encode())[0]

    def best(self, *measures):
        """Runs each measure `runs` times, interleaved; the best of each."""
        results = [[] for _ in measures]
        for _ in range(self.runs):
            for i, measure in enumerate(measures):
                results[i].append(measure())
        return [min(r) for r in results]

    def ratio(self, name, a_name, a, b_name, b, unit="ms", scale=1000.0, goal=None):
        self.rows.append((name, a / b, f"{a_name} {a * scale:.1f} {unit}", f"{b_name} {b * scale:.1f} {unit}",
                          goal))

    def print(self):
        print(f"{'figure':<58} {'ratio':>6}  goal   from")
        for name, ratio, a, b, goal in self.rows:
            print(f"{name:<58} {ratio:6.2f}  {goal or '':<6} {a} / {b}")

    # ----------------------------------------------------------------------

    def vault(self, name):
        home = self.folder(name)
        self.ipc(home, request("initialize_vault", masterPassword=PASSWORD))
        return home, os.path.join(home, "Velloran Vault", "vault.db")

    def unlock(self):
        home, _ = self.vault("unlock")
        line = request("initialize_vault", masterPassword=PASSWORD)

        def create():
            fresh = os.path.join(self.root, "create-" + uuid.uuid4().hex)
            os.makedirs(os.path.join(fresh, "Velloran Vault"))
            seconds = self.ipc(fresh, line)
            shutil.rmtree(fresh)
            return seconds

        unlock, created, kdf = self.best(lambda: self.ipc(home, line), create, self.kdf)
        self.ratio("unlock (vault-ipc process) / one derivation", "vault-ipc", unlock, "openssl kdf", kdf,
                   goal="1.15")
        self.ratio("create vault (vault-ipc process) / one derivation", "vault-ipc", created, "openssl kdf",
                   kdf, goal="1.2")

    def peak_row(self, home, lines, goal=""):
        """The least peak RSS of `runs` processes answering `lines`, against the document's size."""
        peak = min(peak_rss([self.vault_ipc, "--ordered"], lines, dict(os.environ, XDG_DATA_HOME=home))
                   for _ in range(self.runs))
        self.rows.append(("peak RSS of that process / file size", peak / DOC_BYTES,
                          f"peak {peak / MIB:.1f} MiB", f"file {DOC_BYTES / MIB:.1f} MiB", goal))

    def documents(self):
        home, db = self.vault("documents")
        data = base64.b64encode(os.urandom(DOC_BYTES)).decode()
        create = request("initialize_vault", masterPassword=PASSWORD) + request(
            "create_document", title="big", filename="big.bin", fileData=data, fileSize=DOC_BYTES,
            mimeType="application/octet-stream", notes=None)
        replies = self.ipc_out(home, create)
        item = replies[1]["ok"]
        envelope = json.dumps(item["encrypted_data"], separators=(",", ":"))
        # The same row as vault-ipc writes, by sqlite3 reading the envelope
        # from a file (a 17 MB SQL literal would time sqlite3's tokenizer).
        envelope_file = os.path.join(self.root, "envelope.json")
        with open(envelope_file, "w") as f:
            f.write(envelope)
        insert_script = os.path.join(self.root, "insert.sql")
        with open(insert_script, "w") as f:
            f.write("INSERT INTO vault_items (id, title, item_type, encrypted_data, created_at, updated_at, "
                    "tags) VALUES (lower(hex(randomblob(16))), 'big', '\"Document\"', "
                    f"CAST(readfile({sql_text(envelope_file)}) AS TEXT), {sql_text(item['created_at'])}, "
                    f"{sql_text(item['created_at'])}, '[]');\n")
        floor_db = os.path.join(self.folder("documents-floor"), "vault.db")
        shutil.copy(db, floor_db)

        def floor_insert():
            return self.kdf() + run(["sqlite3", floor_db, ".read " + insert_script])[0]

        made, floor = self.best(lambda: self.ipc(home, create), floor_insert)
        self.ratio("create_document 10 MiB (process) / (kdf + sqlite3 insert)", "vault-ipc", made,
                   "floor", floor, goal="2")
        self.peak_row(home, create, goal="5")

        read = request("initialize_vault", masterPassword=PASSWORD) + request("decrypt_document_data",
                                                                              id=item["id"])
        select = f"SELECT encrypted_data FROM vault_items WHERE id = {sql_text(item['id'])};\n"
        opened, floor = self.best(lambda: self.ipc(home, read), lambda: self.kdf() + self.sqlite(db, select))
        self.ratio("decrypt_document_data 10 MiB (process) / (kdf + sqlite3 select)", "vault-ipc", opened,
                   "floor", floor, goal="1.5")
        self.peak_row(home, read)

    def notes(self):
        home, db = self.vault("notes")
        unlock = request("initialize_vault", masterPassword=PASSWORD)
        lines = unlock + b"".join(
            request("create_note", title=f"Note {i}", content="x" * 200, isMarkdown=False) for i in range(1000))
        replies = self.ipc_out(home, unlock + request("create_note", title="Note", content="x" * 200,
                                                      isMarkdown=False))
        item = replies[1]["ok"]
        envelope = sql_text(json.dumps(item["encrypted_data"], separators=(",", ":")))
        stamp = sql_text(item["created_at"])
        inserts = "".join(
            "INSERT INTO vault_items (id, title, item_type, encrypted_data, created_at, updated_at, tags) "
            f"VALUES (lower(hex(randomblob(16))), 'Note {i}', '\"Note\"', {envelope}, {stamp}, {stamp}, '[]');\n"
            for i in range(1000))
        floor_db = os.path.join(self.folder("notes-floor"), "vault.db")
        shutil.copy(db, floor_db)
        made, floor = self.best(lambda: self.ipc(home, lines), lambda: self.kdf() + self.sqlite(floor_db, inserts))
        self.ratio("1,000 create_note (process) / (kdf + sqlite3 1,000 inserts)", "vault-ipc", made, "floor",
                   floor, goal="1.15")
        ours = switches([self.vault_ipc, "--ordered"], lines, dict(os.environ, XDG_DATA_HOME=home))
        theirs = switches(["sqlite3", floor_db], inserts.encode(), None)
        self.rows.append(("context switches per create_note / per sqlite3 insert", ours / theirs,
                          f"vault-ipc {ours / 1000:.1f}", f"sqlite3 {theirs / 1000:.1f}", ""))

    def listing(self):
        home, db = self.vault("listing")
        unlock = request("initialize_vault", masterPassword=PASSWORD)
        self.ipc(home, unlock + request("create_note", title="Note", content="x" * 200, isMarkdown=False))
        # 9,999 copies of that row under new ids and titles: setup only.
        self.sqlite(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9999) "
                    "INSERT INTO vault_items SELECT lower(hex(randomblob(16))), 'Note ' || i, item_type, "
                    "encrypted_data, created_at, updated_at, tags FROM n, (SELECT * FROM vault_items LIMIT 1);\n")
        select = ("SELECT id, title, item_type, encrypted_data, created_at, updated_at, tags "
                  "FROM vault_items ORDER BY updated_at DESC;\n")
        listed, floor = self.best(lambda: self.ipc(home, unlock + request("get_all_items")),
                                  lambda: self.kdf() + self.sqlite(db, select))
        self.ratio("get_all_items 10,000 (process) / (kdf + sqlite3 SELECT)", "vault-ipc", listed, "floor",
                   floor, goal="1.3")


def main():
    argv = sys.argv[1:]
    runs = 5
    if "--runs" in argv:
        i = argv.index("--runs")
        runs = int(argv[i + 1])
        del argv[i:i + 2]
    vault_ipc = os.path.abspath(argv[0] if argv else "build/src/vault-ipc")
    figures = Figures(vault_ipc, runs)
    try:
        figures.unlock()
        figures.documents()
        figures.notes()
        figures.listing()
    finally:
        shutil.rmtree(figures.root, ignore_errors=True)
    print(f"{vault_ipc}, best of {runs} runs each")
    figures.print()


if __name__ == "__main__":
    main()
