"""/O under attack and accident: other runs, other writers, a swapped
temporary file, a killed or interrupted run, a full disk, inputs that are no
movie.

A race is made deterministic by stopping the program (SIGSTOP) once an
observable state is reached (its new file beside the input or its temporary
file has grown, the write-back has begun), acting, and letting it go on."""
import gzip
import errno
import os
import random
import signal
import stat
import struct
import subprocess
import time
import unittest
import zlib

import harness
from swfkit import cws, file_attributes, fws, movie
from texts import (because, BACKUP_NOT_MADE, INPUT_BUSY_WAITING, INPUT_NOT_WRITABLE, INPUT_CHANGED, NOT_REGULAR, NOT_SWF,
                   WRITE_BACK_FAILED, expected, report, said)


POSIX_ONLY = unittest.skipIf(harness.WINDOWS, "POSIX descriptors, permissions and locks")


def big_movie(size=64 << 20):
    """An uncompressed Version 8 movie large enough that a run can be caught
    midway."""
    payload = movie([file_attributes(0x00)])
    return fws(8, payload + bytes(range(256)) * (size // 256))


def converted(data):
    """The conversion of an uncompressed Version 8 movie made by big_movie."""
    return data[:3] + b"\x09" + data[4:23] + b"\x08" + data[24:]


def wait_for(predicate, process=None, what="a state"):
    """Polls until `predicate` holds; fails if `process` ends first."""
    deadline = time.monotonic() + 60
    while not predicate():
        if process is not None and process.poll() is not None:
            raise AssertionError("the program ended before %s: %r" % (what, process.returncode))
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for %s" % what)
        time.sleep(0.0002)


def is_stopped(pid):
    """Whether every thread of `pid` has stopped: a thread still on its way
    to the stop (the one that waits for interrupts) could yet take a signal."""
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return False
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/stat" % (pid, task)) as f:
                if f.read().rsplit(")", 1)[1].split()[0] not in ("T", "t"):
                    return False
        except OSError:  # a thread that ended meanwhile
            continue
    return bool(tasks)


def stop(process):
    os.kill(process.pid, signal.SIGSTOP)
    wait_for(lambda: is_stopped(process.pid), what="the stop")


def file_size(path):
    try:
        return os.stat(path).st_size
    except FileNotFoundError:
        return -1


def beside_files(directory):
    """The POSIX program's new files beside an input in `directory`."""
    return sorted(n for n in os.listdir(directory) if n.startswith(".qui") and n.endswith(".tmp"))


class Midway(harness.Case):
    """Helpers for runs stopped while their result grows: in a new file
    beside the input (POSIX, one link) or in the temporary directory."""

    def temp_path(self):
        names = [os.path.join(self.dir, n) for n in beside_files(self.dir)]
        names += [os.path.join(self.tmp, n) for n in os.listdir(self.tmp) if n.startswith("qui")]
        return names[0] if len(names) == 1 else None

    def start_and_stop_midway(self, *args, **kwargs):
        """Starts /O and stops it while it writes its result."""
        process = self.start_quillorn(*args, **kwargs)
        wait_for(lambda: (self.temp_path() or "") and file_size(self.temp_path()) > 0,
                 process, "the result to grow")
        stop(process)
        return process

    def kept(self):
        """The name the program gives its kept temporary file, and its bytes."""
        path = self.temp_path()
        self.assertIsNotNone(path, self.temp_files())
        with open(path, "rb") as f:
            return harness.native_path(path), f.read()


class OtherRuns(Midway):
    def test_a_second_run_waits_and_then_skips_the_converted_file(self):
        # By the rename, and by the copy into a file with a second link: the
        # second run judges the file only once it holds the lock.
        for hard_link in (False, True):
            with self.subcase(hard_link=hard_link):
                data = big_movie()
                self.put("in.swf", data)
                if hard_link:
                    os.link(self.path("in.swf"), self.path("link.swf"))
                first = self.start_and_stop_midway("/O", "in.swf")
                os.mkdir(self.path("tmp2"))
                second = self.start_quillorn("/O", "in.swf", env={"TMPDIR": self.path("tmp2")})
                # It says that it waits, and waits.
                waiting = expected(INPUT_BUSY_WAITING, path=harness.native_path(self.path("in.swf")))
                self.assertEqual(harness.without_prefix(second.stderr.readline()), waiting)
                self.assertIsNone(second.poll(), "the second run went on while the first held the file")
                os.kill(first.pid, signal.SIGCONT)
                self.assertRun(harness.finish(first))
                self.assertRun(harness.finish(second))
                self.assertEqual(self.get("in.swf"), converted(data))
                self.assertEqual((self.temp_files(), os.listdir(self.path("tmp2"))), ([], []))
                self.assertEqual(sorted(os.listdir(self.dir)),
                                 ["in.swf"] + (["link.swf"] if hard_link else []) + ["tmp", "tmp2"])


class OtherWriters(Midway):
    def test_a_file_saved_over_the_input_is_kept(self):
        data = big_movie()
        self.put("in.swf", data)
        process = self.start_and_stop_midway("/O", "in.swf")
        saved = fws(8, movie([file_attributes(0x00)]) + b"saved meanwhile")
        self.put("new.swf", saved)
        os.rename(self.path("new.swf"), self.path("in.swf"))
        os.kill(process.pid, signal.SIGCONT)
        result = harness.finish(process)
        path, kept = self.kept()
        self.assertRun(result, 1, *report(INPUT_CHANGED, self.path("in.swf"), path=path))
        self.assertEqual(self.get("in.swf"), saved)
        self.assertEqual(kept, converted(data))

    def test_a_retargeted_link_writes_into_neither_file(self):
        data = big_movie()
        other = fws(9, movie([file_attributes(0x08)]))
        self.put("a.swf", data)
        self.put("b.swf", other)
        os.symlink("a.swf", self.path("link.swf"))
        process = self.start_and_stop_midway("/O", "link.swf")
        os.remove(self.path("link.swf"))
        os.symlink("b.swf", self.path("link.swf"))
        os.kill(process.pid, signal.SIGCONT)
        result = harness.finish(process)
        path, kept = self.kept()
        self.assertRun(result, 1, *report(INPUT_CHANGED, self.path("link.swf"), path=path))
        self.assertEqual((self.get("a.swf"), self.get("b.swf")), (data, other))
        self.assertEqual(kept, converted(data))

    def test_an_append_a_truncate_and_a_same_size_edit_are_kept(self):
        # Each made by a writer that ignores advisory locks, while the
        # result is being written.
        def append(f, data):
            f.seek(0, os.SEEK_END)
            f.write(b"appended")

        def truncate(f, data):
            f.truncate(len(data) // 2)

        def same_size(f, data):
            f.seek(100)
            f.write(b"edited")

        for edit in (append, truncate, same_size):
            with self.subcase(edit.__name__):
                data = big_movie()
                path = self.put("in.swf", data)
                process = self.start_and_stop_midway("/O", "in.swf")
                with open(path, "r+b") as f:
                    edit(f, data)
                with open(path, "rb") as f:
                    theirs = f.read()
                os.kill(process.pid, signal.SIGCONT)
                result = harness.finish(process)
                kept_path, kept = self.kept()
                self.assertRun(result, 1, "", said(INPUT_CHANGED, path, path=kept_path))
                self.assertEqual(self.get("in.swf"), theirs)
                # The conversion reads on to the end it finds; a change
                # before its read position is not in the result.
                if edit is same_size:
                    self.assertEqual(kept, converted(data))

    def test_a_file_changed_in_place_is_not_written_back(self):
        data = big_movie()
        path = self.put("in.swf", data)
        process = self.start_and_stop_midway("/O", "in.swf")
        with open(path, "r+b") as f:  # a writer that ignores advisory locks
            f.seek(len(data) - 1)
            f.write(b"!")
        os.kill(process.pid, signal.SIGCONT)
        result = harness.finish(process)
        kept_path, kept = self.kept()
        self.assertRun(result, 1, *report(INPUT_CHANGED, path, path=kept_path))
        self.assertEqual(self.get("in.swf"), data[:-1] + b"!")


@POSIX_ONLY
class SharedTemporaryDirectory(Midway):
    """TMPDIR is world-writable without the sticky bit: another user may
    rename the victim's temporary file and put their own under its name."""

    def test_a_swapped_temporary_file_is_never_copied(self):
        if not harness.can_drop_privileges():
            self.skipTest("needs root and an unprivileged user")
        os.chmod(self.tmp, 0o777)
        secret = self.put("secret", b"root's secret " * 100)
        os.chmod(secret, 0o600)
        for swap in ("link to a secret", "the attacker's file"):
            with self.subTest(swap):
                data = big_movie()
                self.put("in.swf", data)
                # A second link sends the result through the temporary directory.
                if not os.path.exists(self.path("link.swf")):
                    os.link(self.path("in.swf"), self.path("link.swf"))
                for leftover in os.listdir(self.tmp):
                    os.remove(os.path.join(self.tmp, leftover))
                process = self.start_and_stop_midway("/O", "in.swf")
                victim = self.temp_path()
                attack = ("import os, sys; t = sys.argv[1]; os.rename(t, t + '.moved'); "
                          + ("os.symlink(sys.argv[2], t)" if swap.startswith("link") else
                             "open(t, 'wb').write(b'FWS\\x09\\x10\\x00\\x00\\x00attacker')"))
                subprocess.run(["python3", "-c", attack, victim, secret], check=True,
                               preexec_fn=harness.as_unprivileged)
                os.kill(process.pid, signal.SIGCONT)
                result = harness.finish(process)
                now = self.get("in.swf")
                self.assertNotIn(b"secret", now[:4096])
                self.assertNotIn(b"attacker", now[:4096])
                self.assertIn(now, (data, converted(data)), result)
                self.assertEqual(self.get("secret"), b"root's secret " * 100)


class Killed(Midway):
    """SIGKILL at many points of the write-back: the input is the old file or
    the new one, byte for byte; in the copy into the existing file (a file
    with two links) it may also be unfinished, FileLength 0, while the
    temporary file holds the whole result."""

    def kill_points(self, data, hard_link):
        final = len(data)
        path = self.path("in.swf")

        def work_files():
            # POSIX ".qui….tmp", Windows "qui….tmp" beside the input.
            return [n for n in os.listdir(self.dir) if n.lstrip(".").startswith("qui")]

        points = [
            ("conversion done", lambda: file_size(self.temp_path() or "") == final),
            ("header rewritten", lambda: self.get_head() != data[:8]),
            ("input rewritten", lambda: self.get_head()[3:4] == b"\x09"),
        ]
        if not hard_link:
            points[1:1] = [
                ("new file begun", lambda: bool(work_files())),
                ("new file half written", lambda: any(
                    file_size(os.path.join(self.dir, n)) >= final // 2 for n in work_files())),
            ]
        return points

    def get_head(self):
        try:
            with open(self.path("in.swf"), "rb") as f:
                return f.read(8)
        except FileNotFoundError:
            return b""

    def check_killed_runs(self, hard_link):
        data = big_movie()
        new = converted(data)
        for name, reached in self.kill_points(data, hard_link):
            with self.subTest(name, hard_link=hard_link):
                for leftover in os.listdir(self.tmp):
                    os.remove(os.path.join(self.tmp, leftover))
                for leftover in os.listdir(self.dir):
                    if leftover not in ("tmp",):
                        os.remove(self.path(leftover))
                self.put("in.swf", data)
                if hard_link:
                    os.link(self.path("in.swf"), self.path("other-link.swf"))
                process = self.start_quillorn("/O", "in.swf")
                try:
                    wait_for(reached, process, name)
                except AssertionError:
                    if process.poll() is None:
                        raise
                process.kill()
                process.communicate()
                now = self.get("in.swf")
                if now in (data, new):
                    continue
                self.assertTrue(hard_link, "the renamed input is neither old nor new")
                self.assertEqual(now[4:8], b"\x00\x00\x00\x00", "a cut input passes for whole")
                _, kept = self.kept()
                self.assertEqual(kept, new)

    @unittest.skipIf(harness.WINDOWS, "wine's ReplaceFileW leaves the path without a file for a moment")
    def test_the_atomic_replacement(self):
        self.check_killed_runs(hard_link=False)

    def test_the_copy_into_a_file_with_two_links(self):
        self.check_killed_runs(hard_link=True)


class FullFileSystem(harness.Case):
    def mount_small(self, name, size):
        point = self.path(name)
        os.mkdir(point)
        if os.geteuid() != 0 or subprocess.run(
                ["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", point],
                stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("cannot mount a small file system here")
        self.addCleanup(subprocess.run, ["umount", "-l", point])
        return point

    def fill(self, directory):
        with open(os.path.join(directory, "filler"), "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\x00" * 4096)
                    f.flush()
            except OSError:
                pass

    def full_with(self, name, data, hard_link):
        """A small, full file system holding in.swf (`data`), with a second
        link of it where `hard_link`. @returns the path of in.swf."""
        small = self.mount_small(name, 1 << 20)
        path = os.path.join(small, "in.swf")
        with open(path, "wb") as f:
            f.write(data)
        if hard_link:
            os.link(path, os.path.join(small, "link.swf"))
        self.fill(small)
        return path

    def test_no_room_for_the_result_beside_or_in_the_input(self):
        # The input was deflated harder than its zlib header says (the
        # fastest level), and the program deflates the first blocks again at
        # the level the header names, so the result is larger than the
        # input: it fits neither beside it nor in its place.
        words = [b"alpha", b"beta", b"gamma", b"delta", b"epsilon", b"zeta", b"eta", b"theta"]
        pick = random.Random(2)
        text = b" ".join(pick.choice(words) for _ in range(400000))
        body = movie([file_attributes(0x00)]) + text
        data = cws(8, body, stream=b"\x78\x01" + zlib.compress(body, 9)[2:])
        self.put("roomy.swf", data)
        self.assertRun(self.run_quillorn("roomy.swf", "roomy-out.swf"))
        self.assertGreater(len(self.get("roomy-out.swf")), len(data) + 16384)
        for hard_link in (False, True):
            with self.subTest(hard_link=hard_link):
                path = self.full_with("small-%d" % hard_link, data, hard_link)
                small = os.path.dirname(path)
                result = self.run_quillorn("/O", path)
                self.assertEqual(result.status, 1, result)
                # The room is reserved before the copy: the input stays whole.
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), data)
                (kept,) = self.temp_files()
                kept = os.path.join(self.tmp, kept)
                self.assertEqual(result.stderr, said(because(WRITE_BACK_FAILED, errno.ENOSPC), path, path=harness.native_path(kept)))
                self.assertEqual(sorted(n for n in os.listdir(small) if n.startswith(".qui")), [])
                os.remove(kept)

    def test_no_room_for_a_backup(self):
        # The result fits in the input's place but nowhere beside it, and
        # the copy into the input needs a backup copy.
        data = big_movie(1 << 16)
        for hard_link in (False, True):
            with self.subTest(hard_link=hard_link):
                path = self.full_with("backup-%d" % hard_link, data, hard_link)
                small = os.path.dirname(path)
                names = sorted(os.listdir(small))
                result = self.run_quillorn("/O", "/B", path)
                self.assertRun(result, 1, "", said(because(BACKUP_NOT_MADE, errno.ENOSPC), path,
                                                   path=harness.native_path(path + ".bak")))
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), data)
                self.assertEqual(sorted(os.listdir(small)), names)
                self.assertEqual(self.temp_files(), [])


class NotRegularFiles(harness.Case):
    @POSIX_ONLY
    def test_a_fifo_is_refused_under_overwrite(self):
        fifo = self.path("in.swf")
        os.mkfifo(fifo)
        try:
            result = self.run_quillorn("/O", "in.swf", timeout=20)
        except subprocess.TimeoutExpired:
            self.fail("/O on a FIFO waits for ever")
        self.assertRun(result, 1, "", expected(NOT_REGULAR, path=fifo))
        self.assertEqual(self.temp_files(), [])

    @POSIX_ONLY
    def test_standard_input_from_a_pipe_is_refused_under_overwrite(self):
        data = fws(8, movie([file_attributes(0x00)]) + b"\x00" * 300000)
        feeder = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        process = self.start_quillorn("/O", "/dev/stdin", stdin=feeder.stdout)
        feeder.stdout.close()
        try:
            feeder.stdin.write(data)
            feeder.stdin.close()
        except BrokenPipeError:
            pass
        try:
            result = harness.finish(process, timeout=20)
        except subprocess.TimeoutExpired:
            self.fail("/O on a pipe hangs")
        feeder.wait()
        self.assertRun(result, 1, "", expected(NOT_REGULAR, path="/dev/stdin"))
        self.assertEqual(self.temp_files(), [])

    @POSIX_ONLY
    def test_a_fifo_can_still_be_read_without_overwrite(self):
        fifo = self.path("in.swf")
        os.mkfifo(fifo)
        data = fws(8, movie([file_attributes(0x00)]))
        writer = subprocess.Popen(["sh", "-c", 'cat > "$1"', "sh", fifo], stdin=subprocess.PIPE)
        process = self.start_quillorn("in.swf", "out.swf")
        writer.communicate(data)
        self.assertRun(harness.finish(process, timeout=20))
        self.assertEqual(self.get("out.swf"), converted(data))


class NotMovies(harness.Case):
    CASES = [
        ("empty", b""),
        ("two bytes", b"FW"),
        ("text", b"Hello, this is a text file.\n" * 10),
        ("PNG", b"\x89PNG\r\n\x1a\n" + b"\x00\x00\x00\x0dIHDR" + b"\x00" * 40),
        ("gzip", gzip.compress(b"some data " * 100)),
        ("zip", b"PK\x03\x04" + b"\x00" * 60),
        ("lower-case cws", b"cws\x05\x00\x00\x00\x00abc"),
    ] + [("%d-byte FWS stub" % n, b"FWS\x08\x20\x00\x00"[:n]) for n in range(3, 8)] + [
        ("7-byte CWS stub", b"CWS\x08\x20\x00\x00"),
    ]

    def test_a_file_that_is_no_movie_is_refused_in_every_mode(self):
        for name, data in self.CASES:
            for options in ([], ["/R"], ["/O"], ["/O", "/R"]):
                with self.subTest(name, options=options):
                    path = self.put("in.bin", data)
                    outputs = [] if "/O" in options else ["out.swf"]
                    result = self.run_quillorn(*options + ["in.bin"] + outputs)
                    self.assertRun(result, 1, "", expected(NOT_SWF, path=harness.native_path(path)))
                    self.assertEqual(self.get("in.bin"), data)
                    self.assertFalse(os.path.exists(self.path("out.swf")))
                    self.assertEqual(self.temp_files(), [])


@POSIX_ONLY
class ClosedStandardStreams(harness.Case):
    def test_no_report_lands_in_an_output_file(self):
        # Closed, descriptors 1 and 2 would be taken by the files the
        # program opens, and its reports would go into them.
        # Damaged after the first chunk, once the output is made: its
        # Adler-32 is cut off.
        damaged = cws(8, b"x" * 5000, stream=zlib.compress(b"x" * 5000)[:-4])
        self.put("in.swf", damaged)

        def close_output_and_error():
            os.close(1)
            os.close(2)

        result = self.run_quillorn("in.swf", "out.swf", preexec_fn=close_output_and_error)
        self.assertEqual(result.status, 1)
        out = self.get("out.swf")
        self.assertEqual(out[:8], b"CWS\x09\x00\x00\x00\x00")
        self.assertNotIn(b"zlib", out)
        self.assertEqual(self.get("in.swf"), damaged)


@POSIX_ONLY
class WhatSurvives(harness.Case):
    """Mode, owner, group, links and attributes survive /O."""

    def check(self, owner, preexec):
        data = fws(8, movie([file_attributes(0x00)]) + b"\x00" * 5000)
        path = self.put("in.swf", data)
        # A user's own file keeps the user's group, which need not be the uid.
        os.chown(path, owner, -1 if owner == os.geteuid() else owner)
        os.chmod(path, 0o640)
        os.symlink("in.swf", self.path("link.swf"))
        has_attribute = True
        try:
            os.setxattr(path, "user.quillorn-test", b"kept")
        except OSError:
            has_attribute = False
        before = os.stat(path)
        self.assertRun(self.run_quillorn("/O", "link.swf", preexec_fn=preexec))
        after = os.stat(path)
        self.assertTrue(os.path.islink(self.path("link.swf")))
        self.assertEqual(self.get("in.swf"), converted(data))
        self.assertEqual((after.st_uid, after.st_gid, stat.S_IMODE(after.st_mode)),
                         (before.st_uid, before.st_gid, 0o640))
        # A file with one link is replaced by a new one.
        self.assertNotEqual(after.st_ino, before.st_ino)
        if has_attribute:
            self.assertEqual(os.getxattr(path, "user.quillorn-test"), b"kept")
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.swf", "link.swf", "tmp"])

    def test_as_root_on_another_users_file(self):
        if os.geteuid() != 0:
            self.skipTest("needs root")
        self.check(harness.UNPRIVILEGED_UID, None)

    def test_as_the_owner(self):
        preexec = harness.unprivileged_or_skip(self)
        self.check(harness.UNPRIVILEGED_UID if preexec else os.geteuid(), preexec)

    def test_a_file_the_user_may_not_write_is_not_replaced(self):
        preexec = harness.unprivileged_or_skip(self)
        data = fws(8, movie([file_attributes(0x00)]))
        path = self.put("in.swf", data)
        os.chmod(path, 0o444)  # the directory is writable by everyone
        result = self.run_quillorn("/O", "in.swf", preexec_fn=preexec)
        self.assertEqual(result.status, 1)
        self.assertTrue(result.stderr.startswith(expected(INPUT_NOT_WRITABLE, path=path)[:-1]), result)
        self.assertEqual(self.temp_files(), [])
        self.assertEqual(self.get("in.swf"), data)

    def test_an_unwritable_directory_gets_the_copy_into_the_file(self):
        preexec = harness.unprivileged_or_skip(self)
        folder = self.path("folder")
        os.mkdir(folder)
        data = fws(8, movie([file_attributes(0x00)]))
        path = os.path.join(folder, "in.swf")
        with open(path, "wb") as f:
            f.write(data)
        owner = harness.UNPRIVILEGED_UID if preexec else os.geteuid()
        os.chown(path, owner, -1 if owner == os.geteuid() else owner)
        os.chmod(folder, 0o555)
        self.addCleanup(os.chmod, folder, 0o755)
        before = os.stat(path)
        self.assertRun(self.run_quillorn("/O", path, preexec_fn=preexec))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), converted(data))
        self.assertEqual(os.stat(path).st_ino, before.st_ino)
        self.assertEqual(self.temp_files(), [])


if __name__ == "__main__":
    unittest.main()
