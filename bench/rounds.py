"""Times several commands side by side: ROUNDS rounds, one hyperfine run of
each command per round, the order rotated from round to round, so that a
slow spell of the machine falls on all of them alike.

usage: rounds.py ROUNDS PREPARE RESULT.json NAME=COMMAND...

PREPARE runs before every single run (it deletes the outputs, so that no
command pays for truncating the previous one's file). RESULT.json maps each
name to its list of wall-clock times in seconds, round by round.
"""
import json
import os
import subprocess
import sys
import tempfile


def main():
    rounds, prepare, result = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    commands = [arg.split("=", 1) for arg in sys.argv[4:]]
    times = {name: [] for name, _ in commands}
    fd, export = tempfile.mkstemp(suffix=".json")
    os.close(fd)
    try:
        for round_index in range(rounds):
            shift = round_index % len(commands)
            order = commands[shift:] + commands[:shift]
            argv = ["hyperfine", "--style", "none", "--runs", "1", "--prepare", prepare,
                    "--export-json", export]
            for _, command in order:
                argv.append(command)
            # hyperfine's warnings about runs too short to time well are
            # left out; the report says what the small sizes are worth.
            done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  universal_newlines=True)
            if done.returncode != 0:
                sys.stderr.write(done.stderr)
                raise SystemExit("hyperfine failed in round %d" % (round_index + 1))
            with open(export) as f:
                runs = json.load(f)["results"]
            for (name, _), run in zip(order, runs):
                if any(code != 0 for code in run["exit_codes"]):
                    raise SystemExit("%s failed in round %d" % (name, round_index + 1))
                times[name].append(run["times"][0])
            print("  round %d/%d: %s" % (round_index + 1, rounds, "  ".join(
                "%s %.3fs" % (name, times[name][-1]) for name, _ in commands)), flush=True)
    finally:
        os.unlink(export)
    with open(result, "w") as f:
        json.dump(times, f, indent=1)


if __name__ == "__main__":
    main()
