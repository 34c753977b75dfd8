"""/O on POSIX: the result written once into a new file beside the input and
renamed over it, keeping what the input had; a bounded wait for another
program's lock; interrupts that clean up."""
import fcntl
import os
import re
import shutil
import signal
import stat
import subprocess
import unittest

import harness
from swfkit import file_attributes, fws, movie
from test_in_place_safety import beside_files, big_movie, converted, file_size, wait_for
from texts import BUFFER_WRITE_FAILED, INPUT_BUSY, INPUT_BUSY_WAITING, V8, V8_CONVERTED, expected, report

POSIX_ONLY = unittest.skipIf(harness.WINDOWS, "POSIX files, locks and signals")


def small_movie():
    return fws(8, movie([file_attributes(0x00)]) + b"\x00" * 5000)


@POSIX_ONLY
class BusyInput(harness.Case):
    """A reader's shared lock must not hold /O for ever."""

    def hold_shared_lock(self, path):
        fd = os.open(path, os.O_RDONLY)
        self.addCleanup(os.close, fd)
        fcntl.flock(fd, fcntl.LOCK_SH)
        return fd

    def test_a_lock_held_past_the_bound_skips_that_file(self):
        # The one case that takes the whole bound of 10 seconds.
        self.put("a.swf", V8)
        self.put("b.swf", V8)
        self.hold_shared_lock(self.path("a.swf"))
        result = self.run_quillorn("/O", "a.swf", "b.swf", timeout=60)
        a = self.path("a.swf")
        self.assertRun(result, 1, "", expected(INPUT_BUSY_WAITING, path=a) + expected(INPUT_BUSY, path=a))
        self.assertEqual((self.get("a.swf"), self.get("b.swf")), (V8, V8_CONVERTED))
        self.assertEqual(self.temp_files(), [])
        self.assertEqual(beside_files(self.dir), [])

    def test_a_lock_released_within_the_bound(self):
        self.put("a.swf", V8)
        fd = self.hold_shared_lock(self.path("a.swf"))
        process = self.start_quillorn("/O", "a.swf")
        self.assertEqual(harness.without_prefix(process.stderr.readline()), expected(INPUT_BUSY_WAITING, path=self.path("a.swf")))
        fcntl.flock(fd, fcntl.LOCK_UN)
        self.assertRun(harness.finish(process))
        self.assertEqual(self.get("a.swf"), V8_CONVERTED)


@POSIX_ONLY
class Interrupted(harness.Case):
    """SIGINT, SIGTERM and SIGHUP at many points: nothing is left beside the
    input or in the temporary directory, the input is old or new and never
    marked unfinished, and the run dies by the signal."""

    def points(self, data, hard_link):
        final = len(data)

        def head():
            with open(self.path("in.swf"), "rb") as f:
                return f.read(8)

        def result_size():
            names = [os.path.join(self.dir, n) for n in beside_files(self.dir)]
            names += [os.path.join(self.tmp, n) for n in os.listdir(self.tmp)]
            return max([file_size(n) for n in names] or [-1])

        if hard_link:
            return [
                ("temporary file begun", lambda: result_size() >= 0),
                ("temporary file half written", lambda: result_size() >= final // 2),
                ("temporary file whole", lambda: result_size() == final),
                ("copy into the input begun", lambda: head() != data[:8]),
            ]
        return [
            ("new file begun", lambda: result_size() >= 0),
            ("new file half written", lambda: result_size() >= final // 2),
            ("new file whole", lambda: result_size() == final),
        ]

    def test_interrupts_clean_up(self):
        data = big_movie(32 << 20)
        new = converted(data)
        for hard_link in (False, True):
            for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                for point, reached in self.points(data, hard_link):
                    with self.subcase(point, signal=number.name, hard_link=hard_link):
                        self.put("in.swf", data)
                        if hard_link:
                            os.link(self.path("in.swf"), self.path("link.swf"))
                        process = self.start_quillorn("/O", "in.swf")
                        try:
                            wait_for(reached, process, point)
                        except AssertionError:
                            if process.poll() is None:
                                raise
                        process.send_signal(number)
                        result = harness.finish(process)
                        now = self.get("in.swf")
                        if result.status == 0:  # it ended before the signal came
                            self.assertEqual(now, new)
                        else:
                            self.assertRun(result, -number, "", "")
                            self.assertIn(now, (data, new), "the input is neither old nor new")
                        self.assertEqual(self.temp_files(), [])
                        self.assertEqual(beside_files(self.dir), [])


@POSIX_ONLY
class WhatTheResultKeeps(harness.Case):
    """As the owner, not root: the set-user-ID and set-group-ID bits, the
    access ACL, and no ACL where the input has none."""

    def setUp(self):
        super().setUp()
        self.preexec = harness.unprivileged_or_skip(self)
        self.owner = harness.UNPRIVILEGED_UID if self.preexec else os.geteuid()
        self.group = harness.UNPRIVILEGED_UID if self.preexec else os.getegid()

    def owned(self, path):
        os.chown(path, self.owner, self.group)
        return path

    def convert(self, path):
        before = os.stat(path)
        self.assertRun(self.run_quillorn("/O", path, preexec_fn=self.preexec))
        after = os.stat(path)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), converted(small_movie()))
        # The rename path: a new file.
        self.assertNotEqual(after.st_ino, before.st_ino)
        self.assertEqual(beside_files(os.path.dirname(path)), [])
        return before, after

    def test_set_user_id_and_set_group_id(self):
        for mode in (0o4755, 0o2755, 0o6750):
            with self.subcase(mode=oct(mode)):
                path = self.owned(self.put("in.swf", small_movie()))
                os.chmod(path, mode)
                before, after = self.convert(path)
                self.assertEqual(stat.S_IMODE(after.st_mode), mode)
                self.assertEqual((after.st_uid, after.st_gid), (before.st_uid, before.st_gid))

    def acl(self, path):
        try:
            return os.getxattr(path, "system.posix_acl_access")
        except OSError:
            return None

    def setfacl(self, *args):
        if shutil.which("setfacl") is None:
            self.skipTest("setfacl is missing (Debian acl)")
        if subprocess.run(["setfacl"] + list(args), stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("the file system takes no ACL here")

    def test_an_access_acl_is_kept(self):
        path = self.owned(self.put("in.swf", small_movie()))
        os.chmod(path, 0o640)
        self.setfacl("-m", "u:root:rw,g::r,m::rw", path)
        acl = self.acl(path)
        self.assertIsNotNone(acl)
        before, after = self.convert(path)
        self.assertEqual(self.acl(path), acl)
        self.assertEqual(stat.S_IMODE(after.st_mode), stat.S_IMODE(before.st_mode))

    def test_a_directory_default_acl_is_not_given_to_the_result(self):
        folder = self.path("shared")
        os.mkdir(folder)
        self.owned(folder)
        path = os.path.join(folder, "in.swf")
        with open(path, "wb") as f:
            f.write(small_movie())
        self.owned(path)
        os.chmod(path, 0o600)
        self.setfacl("-d", "-m", "u::rwx,g::rwx,o::r,u:root:rwx", folder)
        self.assertIsNone(self.acl(path))
        before, after = self.convert(path)
        self.assertIsNone(self.acl(path))
        self.assertEqual(stat.S_IMODE(after.st_mode), 0o600)

    def test_a_drop_box_takes_the_rename(self):
        # A directory its users may write but not read.
        if not self.preexec:
            self.skipTest("needs root to make a directory the user cannot read")
        box = self.path("box")
        os.mkdir(box)
        path = os.path.join(box, "in.swf")
        with open(path, "wb") as f:
            f.write(small_movie())
        self.owned(path)
        os.chmod(box, 0o733)
        self.addCleanup(os.chmod, box, 0o755)
        self.convert(path)
        self.assertEqual(sorted(os.listdir(box)), ["in.swf"])


@POSIX_ONLY
class WrittenOnce(harness.Case):
    def test_the_body_is_written_once(self):
        if shutil.which("strace") is None:
            self.skipTest("strace is missing")
        data = big_movie(8 << 20)
        self.put("in.swf", data)
        trace = self.path("trace")
        command = ["strace", "-f", "-qq", "-o", trace, "-e",
                   "trace=write,pwrite64,writev,pwritev,pwritev2,copy_file_range,sendfile,splice",
                   harness.BIN, "/O", "in.swf"]
        # LeakSanitizer cannot work under ptrace: a sanitizer build leaves it off here.
        env = dict(os.environ, TMPDIR=self.tmp,
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        completed = subprocess.run(command, cwd=self.dir, env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if completed.returncode != 0 and b"ptrace" in completed.stderr:
            self.skipTest("strace cannot trace here")
        self.assertEqual(completed.returncode, 0, completed)
        self.assertEqual(self.get("in.swf"), converted(data))
        with open(trace) as f:
            written = sum(int(m.group(1)) for m in re.finditer(r"= (\d+)$", f.read(), re.M))
        # One copy of the body and the header, and nothing like a second.
        self.assertGreaterEqual(written, len(data))
        self.assertLess(written, len(data) + 65536)


@POSIX_ONLY
class Limits(harness.Case):
    def test_a_size_limit_is_a_failed_write(self):
        # SIGXFSZ left at its default, which would end the program silently.
        import resource

        def limited():
            resource.setrlimit(resource.RLIMIT_FSIZE, (1000, 1000))

        data = big_movie(1 << 20)
        self.put("in.swf", data)
        for args in (["in.swf", "out.swf"], ["/O", "in.swf"]):
            with self.subTest(args=args):
                result = self.run_quillorn(*args, preexec_fn=limited)
                # Under /O every report is about the input.
                about = self.path("out.swf" if args[0] != "/O" else "in.swf")
                self.assertRun(result, 1, *report(BUFFER_WRITE_FAILED, about))
                self.assertEqual(self.get("in.swf"), data)

    def test_standard_input_from_a_file_names_that_file(self):
        data = small_movie()
        self.put("a.swf", data)
        with open(self.path("a.swf"), "rb") as stdin:
            completed = subprocess.run(harness.RUNNER + [harness.BIN, "/O", "/dev/stdin"], cwd=self.dir,
                                       stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                       env=dict(os.environ, TMPDIR=self.tmp))
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr), (0, b"", b""))
        self.assertEqual(self.get("a.swf"), converted(data))
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.swf", "tmp"])


if __name__ == "__main__":
    unittest.main()
