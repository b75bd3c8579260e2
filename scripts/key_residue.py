#!/usr/bin/env python3
"""Counts copies of key material left in the memory of a running vault-ipc.

    scripts/key_residue.py [build/src/vault-ipc]

Drives one vault-ipc process through a new vault, 200 encryptions and
decryptions, an export, an import and a self-destruct, takes a core dump with
gcore (gdb) after each stage, and counts in it the master password, the
derived master key, the backup password and the backup key (PBKDF2-HMAC-SHA256,
100,000 iterations, the build's application salt, as the program derives
them). Prints one line per stage and count. Exits 1 when a copy is found
where none may remain: the backup's secrets after the export and after the
import, the master's after the self-destruct.
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

SALT = os.environ.get("VELLORAN_APP_SALT", "velloran_vault_secure_salt").encode()
MASTER = "residue master password 7f3a9c"
BACKUP = "residue backup password 51e0d2"


def key_of(password):
    return hashlib.pbkdf2_hmac("sha256", password.encode(), SALT, 100_000, 32)


def main():
    vault_ipc = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/src/vault-ipc")
    root = tempfile.mkdtemp(prefix="velloran-residue-")
    env = dict(os.environ, XDG_DATA_HOME=root)
    proc = subprocess.Popen([vault_ipc, "--ordered"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)

    def send(cmd, **args):
        proc.stdin.write((json.dumps({"cmd": cmd, "args": args}) + "\n").encode())
        proc.stdin.flush()
        reply = json.loads(proc.stdout.readline())
        if "err" in reply:
            sys.exit(f"{cmd}: {reply['err']}")
        return reply["ok"]

    secrets = {
        "master password": MASTER.encode(),
        "master key": key_of(MASTER),
        "backup password": BACKUP.encode(),
        "backup key": key_of(BACKUP),
    }
    must_be_gone = {
        "after export": ("backup password", "backup key"),
        "after import": ("backup password", "backup key"),
        "after self-destruct": ("master password", "master key", "backup password", "backup key"),
    }

    def counts(stage):
        core = os.path.join(root, "core")
        subprocess.run(["gcore", "-o", core, str(proc.pid)], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        path = f"{core}.{proc.pid}"
        with open(path, "rb") as f:
            memory = f.read()
        os.remove(path)
        found = {name: memory.count(value) for name, value in secrets.items()}
        print(f"{stage:<22}" + "  ".join(f"{name} {n}" for name, n in found.items()))
        return [name for name in must_be_gone.get(stage, ()) if found[name] > 0]

    faults = []
    try:
        send("initialize_vault", masterPassword=MASTER)
        faults += counts("after unlock")
        ids = [send("create_note", title=f"n{i}", content="text " * 20, isMarkdown=False)["id"]
               for i in range(100)]
        for item_id in ids:
            send("decrypt_note_data", id=item_id)
        faults += counts("after 200 messages")
        backup = os.path.join(root, "backup.vault")
        send("export_vault", filePath=backup, backupPassword=BACKUP)
        faults += counts("after export")
        send("import_vault", filePath=backup, backupPassword=BACKUP)
        faults += counts("after import")
        send("self_destruct_vault")
        faults += counts("after self-destruct")
    finally:
        proc.stdin.close()
        proc.wait()
        shutil.rmtree(root, ignore_errors=True)
    if faults:
        print("left in memory: " + ", ".join(sorted(set(faults))))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
