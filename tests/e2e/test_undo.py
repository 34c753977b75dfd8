"""/U (-u, --undo): each FILE.bak goes back over its FILE, but only where
FILE is exactly what the program makes of FILE.bak; any other pair is left
as it is, with a message and status 1, and a FILE without a backup is
passed over. A killed run leaves each pair as it was or undone."""
import errno
import fcntl
import os
import shutil
import signal
import subprocess
import time
import unittest

import harness
import texts
from harness import native_path
from swfkit import cws, file_attributes, fws, movie, tag
from texts import expected

SEP = "\\" if harness.WINDOWS else "/"
BACKGROUND = tag(9, b"\x01\x02\x03")
# Below each name: its bytes. Names in Japanese too, with the CP932 bytes
# of 表 and ソ ending in a backslash.
TREE = {
    "a.swf": fws(8, movie([file_attributes(0x00)])),
    "sub/表ソ.swf": fws(6, movie([BACKGROUND])),
    "sub/deeper/b.SWF": cws(8, movie([BACKGROUND, file_attributes(0x00)]) + bytes(range(256)) * 40),
    "sub/c.swf": cws(10, movie([BACKGROUND, file_attributes(0x00)])),
    "v10.swf": fws(10, movie([file_attributes(0x08)])),
}


class Undo(harness.Case):
    def tree(self, files, top="assets"):
        for name, data in files.items():
            path = self.path(os.path.join(top, name))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        return self.path(top)

    def shown(self, relative):
        return native_path(self.path(relative)).replace("/", SEP)

    def test_every_conversion_of_a_tree_is_put_back_byte_for_byte(self):
        for options in (["/O", "/B"], ["/O", "/A", "/B"], ["/O", "/R", "/B"]):
            with self.subcase(options=options):
                top = self.tree(TREE)
                converted = self.run_quillorn(*options, "/S", "assets")
                self.assertEqual(converted.status, 0, converted)
                after = harness.tree_contents(top)
                self.assertNotEqual(after, TREE)
                undone = self.run_quillorn("/U", "/S", "assets")
                self.assertRun(undone)
                self.assertEqual(harness.tree_contents(top), TREE)

    def test_pairs_that_were_not_made_so_are_left_as_they_are(self):
        v8 = TREE["a.swf"]
        converted = fws(9, movie([file_attributes(0x08)]))
        older = fws(7, movie([BACKGROUND]))
        # (what, the files, the message or None for silence, status)
        cases = [
            ("changed after its conversion", {"a.swf": converted[:-2] + b"\x40\x00", "a.swf.bak": v8}, True),
            ("an older, unrelated backup", {"a.swf": converted, "a.swf.bak": older}, True),
            ("a backup that is no movie", {"a.swf": converted, "a.swf.bak": b"notes"}, True),
            ("the backup is the file itself", {"a.swf": v8, "a.swf.bak": v8}, True),
            ("no backup", {"a.swf": converted}, False),
        ]
        for what, files, said in cases:
            with self.subcase(what):
                top = self.tree(files)
                result = self.run_quillorn("/U", "/S", "assets")
                message = expected(texts.NOT_FROM_BACKUP, self.shown("assets/a.swf")) if said else b""
                self.assertRun(result, 1 if said else 0, "", message)
                self.assertEqual(harness.tree_contents(top), files)
                # Given by name, the same.
                self.assertRun(self.run_quillorn("/U", os.path.join("assets", "a.swf")), 1 if said else 0,
                               "", message)
                self.assertEqual(harness.tree_contents(top), files)

    @unittest.skipIf(harness.WINDOWS, "POSIX links")
    def test_a_backup_that_is_a_folder_or_a_link_is_never_followed(self):
        v8 = TREE["a.swf"]
        for kind in ("folder", "link"):
            with self.subcase(kind):
                top = self.tree({"a.swf": v8, "original.swf.keep": v8})
                self.assertRun(self.run_quillorn("/O", "/B", "assets/a.swf"))
                converted = self.get("assets/a.swf")
                os.remove(self.path("assets/a.swf.bak"))
                if kind == "folder":
                    os.mkdir(self.path("assets/a.swf.bak"))
                else:
                    os.symlink("original.swf.keep", self.path("assets/a.swf.bak"))
                result = self.run_quillorn("/U", "assets/a.swf")
                self.assertRun(result, 1, "", expected(texts.NOT_FROM_BACKUP, self.shown("assets/a.swf")))
                self.assertEqual(self.get("assets/a.swf"), converted)
                self.assertEqual(os.path.islink(self.path("assets/a.swf.bak")), kind == "link")
                self.assertEqual(os.path.isdir(self.path("assets/a.swf.bak")), kind == "folder")

    @unittest.skipIf(harness.WINDOWS, "the POSIX -v")
    def test_verbose_says_what_became_of_each_file(self):
        self.tree({"a.swf": TREE["a.swf"], "b.swf": TREE["a.swf"]})
        self.assertRun(self.run_quillorn("/O", "/B", "assets/a.swf"))
        result = self.run_quillorn("-v", "/U", "/S", "assets")
        self.assertRun(result, 0, expected(texts.VERBOSE_UNDONE + "\n", self.shown("assets/a.swf"))
                       + expected(texts.VERBOSE_NO_BACKUP + "\n", self.shown("assets/b.swf")))

    def test_undo_goes_with_no_option_that_writes(self):
        top = self.tree({"a.swf": TREE["a.swf"]})
        self.assertRun(self.run_quillorn("/O", "/B", "assets/a.swf"))
        before = harness.tree_contents(top)
        for option in ("/O", "/L", "/A", "/R", "/B"):
            with self.subTest(option=option):
                self.assertRun(self.run_quillorn("/U", option, "assets/a.swf"), 2, "", texts.UNDO_ALONE)
                self.assertEqual(harness.tree_contents(top), before)


# Two folders of pairs: put back, not made from its backup, no backup.
BATCH = ["x/a.swf", "x/b.swf", "x/c.swf", "x/d.swf", "y/a.swf", "y/b.swf"]
CHANGED = "x/b.swf"
NO_BACKUP = "x/c.swf"


class UndoBatch(harness.Case):
    def shown(self, relative):
        return native_path(self.path(relative)).replace("/", SEP)

    def converted_tree(self, names, top="assets"):
        """`names` below `top` converted by /O /B (CHANGED changed since,
        NO_BACKUP without a backup): the bytes of the tree."""
        for name in names:
            path = self.path(os.path.join(top, name))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(TREE["a.swf"])
        self.assertRun(self.run_quillorn("/O", "/B", "/S", top))
        if NO_BACKUP in names:
            os.remove(self.path(os.path.join(top, NO_BACKUP + ".bak")))
        if CHANGED in names:
            with open(self.path(os.path.join(top, CHANGED)), "ab") as f:
                f.write(b"\0")
        return harness.tree_contents(self.path(top))

    def restore(self, files, top="assets"):
        shutil.rmtree(self.path(top))
        for name, data in files.items():
            path = self.path(os.path.join(top, name))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)

    def test_a_batch_puts_back_every_file_and_says_what_each_alone_says(self):
        verbose = [] if harness.WINDOWS else ["-v"]
        converted = self.converted_tree(BATCH)
        alone = [self.run_quillorn(*verbose, "/U", os.path.join("assets", name)) for name in BATCH]
        undone = harness.tree_contents(self.path("assets"))
        self.assertEqual(sum(name.endswith(".bak") for name in undone), 1)
        wanted = (1, b"".join(run.stdout for run in alone), b"".join(run.stderr for run in alone))
        for how in (["/S", "assets"], [os.path.join("assets", name) for name in BATCH]):
            with self.subTest(how=how[0]):
                self.restore(converted)
                batch = self.run_quillorn(*verbose, "/U", *how)
                self.assertEqual((batch.status, batch.stdout, batch.stderr), wanted)
                self.assertEqual(harness.tree_contents(self.path("assets")), undone)

    @unittest.skipIf(harness.WINDOWS, "the POSIX -v and lock")
    def test_a_wait_for_a_lock_is_said_after_what_was_done_before_it(self):
        self.converted_tree(["a.swf", "b.swf"])
        fd = os.open(self.path("assets/b.swf"), os.O_RDONLY)
        self.addCleanup(os.close, fd)
        fcntl.flock(fd, fcntl.LOCK_SH)
        process = self.start_quillorn("-v", "/U", "assets/a.swf", "assets/b.swf")
        # Both are seen while the run waits: the put-back before the wait is
        # durable and said.
        self.assertEqual(harness.without_prefix(process.stderr.readline()),
                         expected(texts.INPUT_BUSY_WAITING, self.shown("assets/b.swf")))
        self.assertEqual(process.stdout.readline(), expected(texts.VERBOSE_UNDONE + "\n", self.shown("assets/a.swf")))
        fcntl.flock(fd, fcntl.LOCK_UN)
        self.assertRun(harness.finish(process), 0,
                       expected(texts.VERBOSE_UNDONE + "\n", self.shown("assets/b.swf")))
        self.assertEqual(harness.tree_contents(self.path("assets")), {"a.swf": TREE["a.swf"], "b.swf": TREE["a.swf"]})

    @unittest.skipIf(harness.WINDOWS or harness.RUNNER, "strace; Windows puts back one file at a time")
    def test_each_folder_is_flushed_once_per_group_before_its_files_are_said_done(self):
        if shutil.which("strace") is None:
            self.skipTest("strace is missing")
        many = ["x/%03d.swf" % i for i in range(257)]
        # (what, the files, strace's options, fsyncs, the failed files)
        cases = [
            ("two folders", BATCH, [], 2, []),
            ("more files than a group", many, [], 2, []),
            ("the first folder's flush fails", BATCH, ["-e", "inject=fsync:error=EIO:when=1"], 2,
             ["x/a.swf", "x/d.swf"]),
        ]
        for what, names, faults, fsyncs, failed in cases:
            with self.subcase(what):
                converted = self.converted_tree(names)
                trace = os.path.join(self.tmp, "trace")
                command = ["strace", "-f", "-qq", "-o", trace, "-e", "trace=fsync"] + faults
                command += [harness.BIN, "-v", "/U", "/S", "assets"]
                env = dict(os.environ, LC_ALL=harness.LOCALE, TMPDIR=self.tmp,
                           ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
                completed = subprocess.run(command, cwd=self.dir, env=env,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                if completed.returncode != 0 and b"ptrace" in completed.stderr:
                    self.skipTest("strace cannot trace here")
                with open(trace) as f:
                    self.assertEqual(sum("fsync(" in line for line in f), fsyncs)
                put_back = [name for name in names if name not in (CHANGED, NO_BACKUP)]
                stdout, stderr = b"", b""
                for name in sorted(names):
                    shown = self.shown(os.path.join("assets", name))
                    if name == NO_BACKUP:
                        stdout += expected(texts.VERBOSE_NO_BACKUP + "\n", shown)
                    elif name == CHANGED:
                        stderr += expected(texts.NOT_FROM_BACKUP, shown)
                    elif name in failed:
                        stderr += expected(texts.because(texts.UNDO_FAILED, errno.EIO), shown)
                    else:
                        stdout += expected(texts.VERBOSE_UNDONE + "\n", shown)
                self.assertEqual((completed.stdout, harness.without_prefix(completed.stderr)), (stdout, stderr))
                self.assertEqual(completed.returncode, 1 if CHANGED in names or failed else 0)
                # A put-back whose flush failed is done all the same.
                now = harness.tree_contents(self.path("assets"))
                for name in put_back:
                    self.assertEqual((now.get(name), now.get(name + ".bak")), (TREE["a.swf"], None), name)
                self.assertEqual(now.get(CHANGED), converted.get(CHANGED))
                shutil.rmtree(self.path("assets"))


@unittest.skipIf(harness.WINDOWS, "strace")
class KilledUndo(harness.Case):
    def test_a_kill_at_any_step_leaves_each_pair_as_it_was_or_undone(self):
        if shutil.which("strace") is None:
            self.skipTest("strace is missing")
        files = {"a.swf": TREE["a.swf"], "b.swf": TREE["sub/deeper/b.SWF"]}
        # Every system call a run of /U makes on files, in turn, is the one it dies at.
        for step in range(1, 2000):
            with self.subcase(step=step):
                top = os.path.join(self.dir, "assets")
                os.mkdir(top)
                for name, data in files.items():
                    with open(os.path.join(top, name), "wb") as f:
                        f.write(data)
                self.assertRun(self.run_quillorn("/O", "/A", "/B", "/S", "assets"))
                converted = harness.tree_contents(top)
                command = ["strace", "-f", "-qq", "-o", "/dev/null",
                           "-e", "inject=%%file,%%desc:signal=KILL:when=%d" % step,
                           harness.BIN, "/U", "/S", "assets"]
                # LeakSanitizer cannot work under ptrace: a sanitizer build leaves it off here.
                env = dict(os.environ, LC_ALL="C",
                           ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
                completed = subprocess.run(command, cwd=self.dir, env=env,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                if completed.returncode != 0 and b"ptrace" in completed.stderr:
                    self.skipTest("strace cannot trace here")
                now = harness.tree_contents(top)
                for name, data in files.items():
                    pair = (now.get(name), now.get(name + ".bak"))
                    self.assertIn(pair, ((converted[name], data), (data, None)), (step, name))
                if completed.returncode == 0:
                    self.assertEqual(now, files)
                    break
                self.assertEqual(completed.returncode, -signal.SIGKILL, completed)
        else:
            self.fail("the run never finished")


class KilledMidway(harness.Case):
    def test_a_run_killed_once_a_pair_is_undone(self):
        # On every system: killed as soon as the first pair is seen undone,
        # each pair is as it was or undone, Japanese names among them.
        import random
        noise = random.Random(7)
        files = {"%02d-表ソ.swf" % i: cws(8, movie([file_attributes(0x00)])
                                        + bytes(noise.getrandbits(8) for _ in range(1 << 20)))
                 for i in range(6)}
        top = self.path("assets")
        os.mkdir(top)
        for name, data in files.items():
            self.put(os.path.join("assets", name), data)
        self.assertRun(self.run_quillorn("/O", "/B", "/S", "assets"))
        converted = harness.tree_contents(top)
        process = self.start_quillorn("/U", "/S", "assets")
        while process.poll() is None and all(os.path.exists(os.path.join(top, n + ".bak")) for n in files):
            time.sleep(0.001)  # a poll of the folder, not a wait for a time
        process.kill()
        harness.finish(process)
        now = harness.tree_contents(top)
        for name, data in files.items():
            self.assertIn((now.get(name), now.get(name + ".bak")), ((converted[name], data), (data, None)), name)
        # What is left is put back by the next run.
        self.assertRun(self.run_quillorn("/U", "/S", "assets"))
        self.assertEqual(harness.tree_contents(top), files)


if __name__ == "__main__":
    unittest.main()
