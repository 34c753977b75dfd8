#!/usr/bin/env python3
"""Records what a converter does to each input in every mode, so that two
builds can be compared run by run.

For each input and each mode (conversion, /R, /A, /O, /O /R, /O /A, and
/O /B, /O /A /B, whose backup is one more file left behind) the
input is copied into a fresh directory as in.swf and the program is run
there with a temporary directory of its own. The record holds the status,
standard output and error, the output's bytes, the input's bytes afterwards
and every file left behind (in the directory and the temporary directory;
temporary names are random, so only their contents count).

usage: record.py PROGRAM SCRATCH OUT.json INPUT...
       record.py --compare OLD.json NEW.json
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys

MODES = {
    "conversion": ["in.swf", "out.swf"],
    "/R": ["in.swf", "out.swf", "/R"],
    "/A": ["in.swf", "out.swf", "/A"],
    "/O": ["/O", "in.swf"],
    "/O /R": ["/O", "/R", "in.swf"],
    "/O /A": ["/O", "/A", "in.swf"],
    "/O /B": ["/O", "/B", "in.swf"],
    "/O /A /B": ["/O", "/A", "/B", "in.swf"],
}


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def left_in(directory, skip=()):
    return sorted(digest(os.path.join(directory, name)) + " " + (name if name in ("out.swf", "in.swf") else "*")
                  for name in os.listdir(directory) if name not in skip)


def record_one(program, scratch, source, mode):
    work = os.path.join(scratch, "work")
    tmp = os.path.join(scratch, "tmp")
    for d in (work, tmp):
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
    shutil.copyfile(source, os.path.join(work, "in.swf"))
    env = dict(os.environ, TMPDIR=tmp, LC_ALL="C.UTF-8")
    result = subprocess.run([program] + MODES[mode], cwd=work, env=env, capture_output=True)
    out = os.path.join(work, "out.swf")
    return {
        "status": result.returncode,
        "stdout": result.stdout.decode("utf-8", "backslashreplace"),
        "stderr": result.stderr.decode("utf-8", "backslashreplace"),
        "output": digest(out) if os.path.exists(out) else None,
        "input": digest(os.path.join(work, "in.swf")),
        "left": left_in(work, skip=("in.swf", "out.swf")) + ["tmp: " + x for x in left_in(tmp)],
    }


def main():
    if sys.argv[1] == "--compare":
        with open(sys.argv[2]) as f:
            old = json.load(f)
        with open(sys.argv[3]) as f:
            new = json.load(f)
        differing = [key for key in old if old[key] != new.get(key)]
        for key in differing:
            print("DIFFERS:", key)
            for field in old[key]:
                if old[key][field] != new[key][field]:
                    print("   %s: %r -> %r" % (field, old[key][field], new[key][field]))
        print("%d runs compared, %d differ" % (len(old), len(differing)))
        return 0
    program, scratch, out = sys.argv[1:4]
    records = {}
    for source in sys.argv[4:]:
        for mode in MODES:
            records[os.path.basename(source) + " " + mode] = record_one(program, scratch, source, mode)
    with open(out, "w") as f:
        json.dump(records, f, indent=1, sort_keys=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
