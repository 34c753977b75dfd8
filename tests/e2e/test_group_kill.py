"""A group of /O killed or interrupted at each of its steps: every input is
its old content or its new one, and no file is said converted before its
group has settled. The run is stopped at the step by gdb (a breakpoint stops
every thread), the signal sent, and the run let go.

After SIGINT or SIGTERM the thread that takes them is the only one let go
(scheduler-locking): the calling thread stays where it stopped, so the
interrupt is taken at that very step. A stop inside a swap first lets the
calling thread alone end that swap, as it would with the thread that takes
the interrupt waiting for it."""
import json
import os
import shlex
import shutil
import signal
import subprocess
import unittest

import harness
from test_in_place_safety import big_movie, wait_for
from test_interrupts import has_pending
from test_jobs import own_files
from texts import VERBOSE_CONVERTED, expected

GDB = shutil.which("gdb")
COUNT = 8

# Run by gdb: stops the program at the step, says its pid in a file, waits
# for the case to send the signal, then lets it go.
CONTROL = r'''
import json
import os

import gdb

conf = json.load(open(os.environ["KILLTEST_CONF"]))
for command in ("set pagination off", "set confirm off", "set breakpoint pending on",
                "set follow-fork-mode child", "set detach-on-fork on",
                "handle SIGINT SIGTERM SIGHUP nostop noprint pass", "set args " + conf["args"]):
    gdb.execute(command)


class Exchange(gdb.Breakpoint):
    """The `wanted`th swap of a file beside with its input."""
    def __init__(self, wanted):
        super().__init__("renameat2", internal=True)
        self.seen = 0
        self.wanted = wanted

    def stop(self):
        if int(gdb.parse_and_eval("$r8")) & 2 == 0:  # not RENAME_EXCHANGE
            return False
        self.seen += 1
        return self.seen == self.wanted


step = conf["step"]
if step == "barrier":
    gdb.Breakpoint("syncfs", internal=True)
elif step == "first swap":
    Exchange(1)
elif step == "later swap":
    Exchange(conf["count"] // 2)
elif step == "folder flush":
    gdb.Breakpoint("platform::flushFolder", internal=True)

gdb.execute("run")
inferior = gdb.selected_inferior()
if step != "none" and inferior.pid:
    with open(conf["marker"] + ".part", "w") as f:
        f.write(str(inferior.pid))
    os.rename(conf["marker"] + ".part", conf["marker"])
    with open(conf["go"]) as f:
        f.read()
    for breakpoint in gdb.breakpoints():
        breakpoint.delete()
    if conf["signal"] not in (None, "SIGKILL"):
        gdb.execute("set scheduler-locking on")
        if "swap" in step:
            # The swap ends as a whole; the next one has not begun.
            next_swap = gdb.Breakpoint("platform::swapInFileBeside", internal=True)
            gdb.execute("continue")
            next_swap.delete()
        watcher = None
        for thread in inferior.threads():
            thread.switch()
            frame = gdb.newest_frame()
            while frame is not None:
                if "watchInterrupts" in (frame.name() or ""):
                    watcher = thread
                frame = frame.older()
        if watcher is None:
            raise gdb.GdbError("no thread waits for the interrupts")
        watcher.switch()
    try:
        gdb.execute("continue")
    except gdb.error:
        pass  # killed meanwhile
'''


def gdb_can_trace():
    """Whether gdb may start and trace a program here."""
    if GDB is None or harness.WINDOWS or harness.RUNNER:
        return False
    try:
        done = subprocess.run([GDB, "-batch", "-nx", "-ex", "run", "--args", "/bin/true"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return b"exited normally" in done.stdout


NEEDS_GDB = unittest.skipUnless(gdb_can_trace(), "needs gdb, allowed to trace a program it starts (ptrace)")

STEPS = ("barrier", "first swap", "later swap", "folder flush")
SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGKILL)


@NEEDS_GDB
class KilledAtEachStep(harness.Case):
    def make_tree(self):
        """The inputs in two folders, and what each becomes, made by a
        conversion of a copy with two paths."""
        os.makedirs(self.path("tree/sub"))
        os.mkdir(self.path("expected"))
        old, new = {}, {}
        for i in range(COUNT):
            relative = os.path.join("tree" if i % 2 else "tree/sub", "m%d.swf" % i)
            old[relative] = big_movie(4096 + 512 * i)
            self.put(relative, old[relative])
            self.put("expected/in.swf", old[relative])
            self.assertRun(self.run_quillorn("expected/in.swf", "expected/out.swf"))
            new[relative] = self.get("expected/out.swf")
            self.assertNotEqual(new[relative], old[relative])
        shutil.rmtree(self.path("expected"))
        return old, new

    def stopped_run(self, step, number, *options, meanwhile=None):
        """The run under gdb, stopped at `step` and given signal `number`
        there (none for the step "none"), or, with no signal, `meanwhile()`
        done there before it goes on. @returns the program's status as a
        shell says it (128 + the signal that ended it), its standard output
        and gdb's log."""
        args = ["-v", "-j", "4", "/O"] + list(options) + ["/S", "tree"]
        conf = {
            "step": step,
            "signal": number.name if number else None,
            "count": COUNT,
            "marker": self.path("stopped"),
            "go": self.path("go"),
            # gdb follows the shell's child, the program; the shell, its
            # parent, says how it ended.
            "args": " ".join(shlex.quote(a) for a in [
                "-c", '"$0" "$@"; echo $? > status.part && mv status.part status', harness.BIN] + args) +
            " > out 2> err",
        }
        self.put("conf.json", json.dumps(conf).encode())
        self.put("control.py", CONTROL.encode())
        os.mkfifo(self.path("go"))
        # LeakSanitizer cannot work under ptrace: a sanitizer build leaves it off here.
        env = dict(os.environ, LC_ALL=harness.LOCALE, TMPDIR=self.tmp, KILLTEST_CONF=self.path("conf.json"),
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        with open(self.path("gdb.log"), "wb") as log:
            debugger = subprocess.Popen([GDB, "-batch", "-nx", "-x", self.path("control.py"), "/bin/sh"],
                                        cwd=self.dir, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                        stderr=subprocess.STDOUT)
        self.addCleanup(harness._reap, debugger)
        if step != "none":
            wait_for(lambda: os.path.exists(self.path("stopped")), debugger, "the stop at the " + step)
            with open(self.path("stopped")) as f:
                pid = int(f.read())
            if number is None:
                meanwhile()
            else:
                os.kill(pid, number)
            if number not in (None, signal.SIGKILL):
                wait_for(lambda: has_pending(pid, number), what="the signal pending")
            with open(self.path("go"), "w") as f:
                f.write("go")
        debugger.wait(timeout=120)
        log = self.get("gdb.log").decode(errors="replace")
        wait_for(lambda: os.path.exists(self.path("status")), what="the shell to say how the run ended")
        return int(self.get("status")), self.get("out"), log

    def check_inputs(self, old, new):
        for relative in old:
            self.assertIn(self.get(relative), (old[relative], new[relative]), relative)

    def test_a_signal_at_each_step_leaves_every_input_old_or_new_and_says_nothing(self):
        rows = [(step, number, ()) for step in STEPS for number in SIGNALS]
        rows += [("later swap", number, ("/B",)) for number in SIGNALS]
        for step, number, options in rows:
            with self.subcase(step=step, signal=number.name, options=options):
                old, new = self.make_tree()
                status, stdout, log = self.stopped_run(step, number, *options)
                self.assertEqual(status, 128 + number, log)  # as the shell says a death by it
                self.check_inputs(old, new)
                self.assertEqual(stdout, b"", log)
                swapped = [relative for relative in old if self.get(relative) == new[relative]]
                # The signal came at the step itself: SIGKILL before the swap
                # it stopped at, an interrupt once that swap had ended.
                wanted = {"barrier": 0, "first swap": 1, "later swap": COUNT // 2, "folder flush": COUNT}[step]
                if number == signal.SIGKILL and "swap" in step:
                    wanted -= 1
                self.assertEqual(len(swapped), wanted, log)
                if number != signal.SIGKILL:
                    self.assertEqual((own_files(self.path("tree")), self.temp_files()), ([], []))
                if "/B" in options:
                    # A backup is the old content, and only of a swapped input.
                    for relative in old:
                        backup = self.path(relative + ".bak")
                        if relative in swapped and number != signal.SIGKILL:
                            self.assertTrue(os.path.exists(backup), relative)
                        if os.path.exists(backup):
                            self.assertIn(relative, swapped)
                            with open(backup, "rb") as f:
                                self.assertEqual(f.read(), old[relative])

    def test_links_swapped_in_while_the_group_waits_reach_nothing_outside(self):
        # At the barrier every file beside is written and its input locked;
        # another program now puts links in the names: an input's name to a
        # file outside the tree, a folder's to a folder outside it.
        old, new = self.make_tree()
        os.makedirs(self.path("outside/sub"))
        outside = {}
        for relative in old:
            name = os.path.join("outside", relative[len("tree/"):])
            outside[name] = b"someone else's " + name.encode()
            self.put(name, outside[name])
        victim = "tree/m1.swf"

        def swap_in_links():
            os.rename(self.path(victim), self.path("tree/moved.swf"))
            os.symlink(self.path("outside/m1.swf"), self.path(victim))
            os.rename(self.path("tree/sub"), self.path("tree/sub-moved"))
            os.symlink(self.path("outside/sub"), self.path("tree/sub"))

        status, stdout, log = self.stopped_run("barrier", None, meanwhile=swap_in_links)
        self.assertEqual(status, 1, log)  # the input that changed is said, and not replaced
        for name, data in outside.items():
            self.assertEqual(self.get(name), data, name)
        self.assertEqual(os.readlink(self.path(victim)), self.path("outside/m1.swf"))
        self.assertEqual(self.get("tree/moved.swf"), old[victim])
        # Its whole result stays beside it, where the report names it.
        (kept,) = own_files(self.path("tree"))
        with open(kept, "rb") as f:
            self.assertEqual(f.read(), new[victim])
        # The folder's own files, where they are now, are what the run took.
        for relative in old:
            if relative.startswith("tree/sub/"):
                self.assertEqual(self.get("tree/sub-moved/" + os.path.basename(relative)), new[relative])
            elif relative != victim:
                self.assertEqual(self.get(relative), new[relative], relative)
        self.assertEqual(self.temp_files(), [])

    def test_without_a_signal_the_run_ends_and_says_each_converted(self):
        old, new = self.make_tree()
        status, stdout, log = self.stopped_run("none", None)
        self.assertEqual(status, 0, log)
        for relative in old:
            self.assertEqual(self.get(relative), new[relative], relative)
            self.assertIn(expected(VERBOSE_CONVERTED.format(8, 9) + "\n", path=relative), stdout)
        self.assertEqual(stdout.count(b"\n"), COUNT + 1)
        self.assertEqual((own_files(self.path("tree")), self.temp_files()), ([], []))


if __name__ == "__main__":
    unittest.main()
