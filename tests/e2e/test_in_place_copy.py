"""/O's copy into the input itself (a file with two links, a folder that
cannot swap it): killed at each system call, raced by other writers at each
step, on files with set-ID bits, ACLs and capabilities; and /B's backups on
both routes.

A kill or a stop lands at the entry of the Nth call of one system call,
injected by strace, so that every step is reached without a sleep."""
import errno
import os
import resource
import shutil
import signal
import stat
import subprocess
import time
import unittest
import zlib

import harness
from swfkit import cws, file_attributes, fws, movie
from test_in_place_safety import big_movie, converted, file_size, is_stopped, wait_for
from texts import (BACKUP_EXISTS, BACKUP_NOT_MADE, EARLIER_RUN_NO_RESULT, EARLIER_RUN_UNFINISHED, INPUT_CHANGED,
                   NOT_OPENED, RESULT_NOT_KEPT, TEMP_FILE_NOT_CREATED, because, expected, said)

POSIX_ONLY = unittest.skipIf(harness.WINDOWS, "POSIX system calls, permissions and strace")

# The calls of a run that change files, each a step at which a kill may land.
STEPS = ["openat", "write", "pwrite64", "copy_file_range", "fsync", "ftruncate", "fallocate",
         "renameat2", "linkat", "unlinkat", "fchmod", "futimens", "utimensat"]


def kept_name(name="in.swf"):
    """The documented name of the whole result kept beside an input."""
    return ".qui-%s.tmp" % name


def insert_movie():
    """A Version 8 movie without FileAttributes: /A inserts one, so the
    result is longer and the whole input is rewritten."""
    return fws(8, movie([]) + bytes(range(256)) * 2048)


def compressed_movie():
    body = movie([file_attributes(0x00)]) + bytes(range(256)) * 2048
    return cws(8, body)


class StraceCase(harness.Case):
    def setUp(self):
        super().setUp()
        if shutil.which("strace") is None:
            self.skipTest("strace is missing")

    def traced(self, args, syscall, when, action="signal=SIGKILL", preexec_fn=None):
        """Starts the program under strace with `action` injected at the
        entry of the `when`th `syscall`."""
        command = ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + syscall,
                   "-e", "inject=%s:%s:when=%d" % (syscall, action, when), harness.BIN] + list(args)
        # LeakSanitizer cannot work under ptrace.
        env = dict(os.environ, TMPDIR=self.tmp, LC_ALL=harness.LOCALE,
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        process = subprocess.Popen(command, cwd=self.dir, env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, preexec_fn=preexec_fn)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        return process

    def run_traced(self, *args, **kwargs):
        process = self.traced(*args, **kwargs)
        out, err = process.communicate(timeout=120)
        if b"ptrace" in err and b"Operation not permitted" in err:
            self.skipTest("strace cannot trace here")
        return process.returncode, out, err


@POSIX_ONLY
class KilledCopy(StraceCase):
    """SIGKILL before each call of the copy route: a same-length edit leaves
    the old file or the new one; a longer or compressed result may also
    leave the input marked unfinished, its whole result kept beside it under
    the documented name, which the next run names."""

    def check(self, data, args, may_be_marked):
        self.put("in.swf", data)
        self.assertRun(self.run_quillorn(*(list(args) + ["in.swf"])))
        new = self.get("in.swf")
        seen = set()
        for syscall in STEPS:
            for when in (1, 2, 3):
                with self.subcase(syscall=syscall, when=when):
                    path = self.put("in.swf", data)
                    os.link(path, self.path("link.swf"))
                    self.run_traced(list(args) + ["in.swf"], syscall, when)
                    now = self.get("in.swf")
                    seen.add("old" if now == data else "new" if now == new else "marked")
                    if now == data or now == new:
                        continue
                    self.assertTrue(may_be_marked, "a same-length edit left neither the old nor the new file")
                    self.assertEqual(now[4:8], bytes(4), "a cut input passes for whole")
                    with open(self.path(kept_name()), "rb") as f:
                        self.assertEqual(f.read(), new)
                    self.assertEqual(stat.S_IMODE(os.stat(self.path(kept_name())).st_mode), 0o600)
                    # The next run says where the result is, and leaves both alone.
                    result = self.run_quillorn(*(list(args) + ["in.swf"]))
                    self.assertRun(result, 1, "", said(EARLIER_RUN_UNFINISHED, self.path("in.swf"),
                                                       path=self.path(kept_name())))
                    self.assertEqual(self.get("in.swf"), now)
        # The kills landed on both sides of the copy, and inside it where it has an inside.
        self.assertEqual(seen, {"old", "new", "marked"} if may_be_marked else {"old", "new"})

    def test_a_flags_and_version_edit(self):
        self.check(big_movie(1 << 20), ["/O"], may_be_marked=False)

    def test_an_inserted_tag(self):
        self.check(insert_movie(), ["/O", "/A"], may_be_marked=True)

    def test_a_compressed_movie(self):
        self.check(compressed_movie(), ["/O"], may_be_marked=True)


@POSIX_ONLY
class OtherWritersDuringTheCopy(harness.Case):
    """An append, a same-size edit and a file moved over the path while the
    copy route is stopped at each of its observable steps (its kept result
    whole, the input's header rewritten): never status 0 with the other
    program's bytes lost."""

    def head(self):
        with open(self.path("in.swf"), "rb") as f:
            return f.read(8)

    def test_never_success_with_their_bytes_lost(self):
        def append(path):
            with open(path, "ab") as f:
                f.write(b"theirs")

        def same_size(path):
            with open(path, "r+b") as f:
                f.seek(-6, os.SEEK_END)
                f.write(b"theirs")

        def moved_over(path):
            other = path + ".new"
            with open(other, "wb") as f:
                f.write(b"their own file")
            os.rename(other, path)

        for data, args in ((big_movie(32 << 20), ["/O"]), (fws(8, movie([]) + bytes(range(256)) * (1 << 17)),
                                                          ["/O", "/A"])):
            self.put("in.swf", data)
            self.assertRun(self.run_quillorn(*(args + ["in.swf"])))
            new = self.get("in.swf")
            points = [
                ("kept result whole", lambda: file_size(self.path(kept_name())) == len(new)),
                ("header rewritten", lambda: self.head() != data[:8]),
            ]
            for point, reached in points:
                for act in (append, same_size, moved_over):
                    with self.subcase(point=point, act=act.__name__, args=args):
                        path = self.put("in.swf", data)
                        os.link(path, self.path("link.swf"))
                        process = self.start_quillorn(*(args + ["in.swf"]))
                        try:
                            wait_for(reached, process, point)
                        except AssertionError:
                            if process.poll() is None:
                                raise
                        if process.poll() is None:
                            os.kill(process.pid, signal.SIGSTOP)
                            wait_for(lambda: process.poll() is not None or is_stopped(process.pid),
                                     what="the stop")
                        act(path)
                        theirs = self.get("in.swf")
                        if process.poll() is None:
                            os.kill(process.pid, signal.SIGCONT)
                        result = harness.finish(process)
                        now = self.get("in.swf")
                        if result.status == 0:
                            # Success only where their change is still there.
                            self.assertTrue(b"theirs" in now or now == theirs, (result, len(now), len(theirs), theirs[-8:], now[-8:]))
                            continue
                        self.assertRun(result, 1, "", said(INPUT_CHANGED, self.path("in.swf"),
                                                           path=self.path(kept_name())))
                        with open(self.path(kept_name()), "rb") as f:
                            self.assertEqual(f.read(), new)
                        if act is moved_over:
                            self.assertEqual(now, b"their own file")
                        else:
                            self.assertIn(b"theirs", self.get("link.swf"))


@POSIX_ONLY
class WhatTheCopyKeeps(harness.Case):
    """As the owner, not root, on a file with two links: the mode with its
    set-ID bits and the ACL come back after the copy; a capability, which
    the owner may not set, makes the file beside unusable, and its bytes go
    in through the copy."""

    def setUp(self):
        super().setUp()
        self.preexec = harness.unprivileged_or_skip(self)
        self.owner = harness.UNPRIVILEGED_UID if self.preexec else os.geteuid()
        self.group = harness.UNPRIVILEGED_UID if self.preexec else os.getegid()

    def owned_input(self, hard_link=True):
        path = self.put("in.swf", big_movie(1 << 16))
        os.chown(path, self.owner, self.group)
        if hard_link:
            os.link(path, self.path("link.swf"))
        return path

    def convert(self, path, *args):
        before = os.stat(path)
        self.assertRun(self.run_quillorn("/O", *(list(args) + [path]), preexec_fn=self.preexec))
        after = os.stat(path)
        self.assertEqual(after.st_ino, before.st_ino)
        self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.startswith(".qui")), [])
        return after

    def test_set_id_bits(self):
        for mode in (0o4755, 0o2775, 0o6750):
            for args in ([], ["/A"]):
                with self.subcase(mode=oct(mode), args=args):
                    path = self.owned_input()
                    os.chmod(path, mode)
                    data = self.get("in.swf")
                    after = self.convert(path, *args)
                    self.assertEqual(stat.S_IMODE(after.st_mode), mode)
                    if not args:
                        self.assertEqual(self.get("in.swf"), converted(data))

    def test_an_acl(self):
        if shutil.which("setfacl") is None:
            self.skipTest("setfacl is missing (Debian acl)")
        path = self.owned_input()
        os.chmod(path, 0o640)
        if subprocess.run(["setfacl", "-m", "u:root:rw,g::r,m::rw", path], stderr=subprocess.DEVNULL).returncode:
            self.skipTest("the file system takes no ACL here")
        acl = os.getxattr(path, "system.posix_acl_access")
        mode = stat.S_IMODE(os.stat(path).st_mode)
        after = self.convert(path, "/A")
        self.assertEqual(os.getxattr(path, "system.posix_acl_access"), acl)
        self.assertEqual(stat.S_IMODE(after.st_mode), mode)

    def test_a_capability(self):
        # One link: the file beside cannot be given the capability by its
        # owner, so it is copied into the input.
        if os.geteuid() != 0 or shutil.which("setcap") is None:
            self.skipTest("needs root and setcap (Debian libcap2-bin) to give a file a capability")
        for hard_link in (False, True):
            with self.subcase(hard_link=hard_link):
                path = self.owned_input(hard_link)
                os.chmod(path, 0o4755)
                if subprocess.run(["setcap", "cap_net_raw+ep", path], stderr=subprocess.DEVNULL).returncode:
                    self.skipTest("the file system takes no capability here")
                data = self.get("in.swf")
                after = self.convert(path)
                self.assertEqual(self.get("in.swf"), converted(data))
                self.assertEqual(stat.S_IMODE(after.st_mode), 0o4755)
                if not self.preexec:  # root puts the capability back
                    self.assertIn("cap_net_raw", subprocess.run(["getcap", path], stdout=subprocess.PIPE,
                                                                text=True).stdout)


@POSIX_ONLY
class CopyRouteOddities(harness.Case):
    def test_a_file_reached_through_dev_fd_after_its_name_was_removed(self):
        data = big_movie(1 << 16)
        path = self.put("in.swf", data)
        fd = os.open(path, os.O_RDONLY)
        self.addCleanup(os.close, fd)
        os.remove(path)
        completed = subprocess.run(harness.RUNNER + [harness.BIN, "/O", "/dev/fd/%d" % fd], cwd=self.dir,
                                   pass_fds=(fd,), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=dict(os.environ, TMPDIR=self.tmp, LC_ALL=harness.LOCALE))
        self.assertEqual((completed.returncode, completed.stdout, completed.stderr), (0, b"", b""))
        self.assertEqual(os.pread(fd, len(data) + 1, 0), converted(data))
        self.assertEqual(sorted(os.listdir(self.dir)), ["tmp"])
        self.assertEqual(self.temp_files(), [])

    def test_the_swap_keeps_file_flags_and_trusted_attributes(self):
        if os.geteuid() != 0 or shutil.which("chattr") is None or shutil.which("lsattr") is None:
            self.skipTest("needs root (trusted.* attributes) and chattr")
        data = big_movie(1 << 12)
        path = self.put("in.swf", data)
        if subprocess.run(["chattr", "+d", "+A", path], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("the file system has no file flags")
        os.setxattr(path, "trusted.kept", b"yes")

        def flags():
            return subprocess.run(["lsattr", "-d", path], stdout=subprocess.PIPE, text=True).stdout.split()[0]

        before = (os.stat(path).st_ino, flags())
        self.assertRun(self.run_quillorn("/O", "in.swf"))
        self.assertEqual(self.get("in.swf"), converted(data))
        self.assertNotEqual(os.stat(path).st_ino, before[0])  # swapped, not copied
        self.assertEqual(flags(), before[1])
        self.assertEqual(os.getxattr(path, "trusted.kept"), b"yes")

    def test_an_append_only_folder_takes_the_copy(self):
        folder = harness.append_only_folder(self, "append-only")
        data = big_movie(1 << 16)
        path = os.path.join(folder, "in.swf")
        with open(path, "wb") as f:
            f.write(data)
        before = os.stat(path)
        self.assertRun(self.run_quillorn("/O", path))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), converted(data))
        self.assertEqual(os.stat(path).st_ino, before.st_ino)
        self.assertEqual(os.listdir(folder), ["in.swf"])
        self.assertEqual(self.temp_files(), [])


@POSIX_ONLY
class Backups(StraceCase):
    """/B keeps the previous bytes as FILE.bak, on the rename route and the
    copy route; an existing FILE.bak is never replaced."""

    def backed_up(self, hard_link, data, args=("/O", "/B")):
        path = self.put("in.swf", data)
        os.chmod(path, 0o640)
        os.utime(path, ns=(1_000_000_000_000_000_000, 1_200_000_000_123_456_789))
        try:
            os.setxattr(path, "user.kept", b"yes")
        except OSError:
            pass
        if hard_link:
            os.link(path, self.path("link.swf"))
        before = os.stat(path)
        self.assertRun(self.run_quillorn(*(list(args) + ["in.swf"])))
        return before

    def test_the_backup_is_the_old_file(self):
        data = big_movie(1 << 16)
        for hard_link in (False, True):
            for option in ("/B", "/b", "--backup"):
                with self.subcase(hard_link=hard_link, option=option):
                    before = self.backed_up(hard_link, data, ("/O", option))
                    self.assertEqual(self.get("in.swf"), converted(data))
                    self.assertEqual(self.get("in.swf.bak"), data)
                    backup = os.stat(self.path("in.swf.bak"))
                    self.assertEqual((stat.S_IMODE(backup.st_mode), backup.st_uid, backup.st_gid, backup.st_mtime_ns),
                                     (0o640, before.st_uid, before.st_gid, before.st_mtime_ns))
                    try:
                        self.assertEqual(os.getxattr(self.path("in.swf.bak"), "user.kept"), b"yes")
                    except OSError as e:
                        if e.errno not in (95,):  # no user attributes here
                            raise
                    self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.startswith(".qui")), [])
                    if hard_link:
                        self.assertEqual(self.get("link.swf"), converted(data))

    def test_an_existing_backup_is_kept_and_its_file_not_converted(self):
        data = big_movie(1 << 16)
        for hard_link in (False, True):
            with self.subcase(hard_link=hard_link):
                self.put("a.swf", data)
                self.put("b.swf", data)
                if hard_link:
                    os.link(self.path("a.swf"), self.path("a-link.swf"))
                self.put("a.swf.bak", b"the user's own")
                os.symlink("nowhere", self.path("b.swf.bak"))  # a dangling link counts too
                self.put("c.swf", data)
                result = self.run_quillorn("/O", "/B", "a.swf", "b.swf", "c.swf")
                self.assertRun(result, 1, "",
                               said(BACKUP_EXISTS, self.path("a.swf"), path=self.path("a.swf.bak"))
                               + said(BACKUP_EXISTS, self.path("b.swf"), path=self.path("b.swf.bak")))
                self.assertEqual((self.get("a.swf"), self.get("b.swf")), (data, data))
                self.assertEqual(self.get("a.swf.bak"), b"the user's own")
                self.assertEqual(os.readlink(self.path("b.swf.bak")), "nowhere")
                self.assertEqual((self.get("c.swf"), self.get("c.swf.bak")), (converted(data), data))
                self.assertEqual(self.temp_files(), [])
                self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.startswith(".qui")), [])

    def test_skipped_files_and_runs_without_overwrite_get_none(self):
        v9 = fws(9, movie([file_attributes(0x08)]))
        self.put("v9.swf", v9)
        self.put("v8.swf", big_movie(1 << 12))
        self.assertRun(self.run_quillorn("/O", "/B", "v9.swf"))
        self.assertRun(self.run_quillorn("/B", "v8.swf", "out.swf"))
        self.assertEqual(self.get("v9.swf"), v9)
        self.assertEqual(sorted(os.listdir(self.dir)), ["out.swf", "tmp", "v8.swf", "v9.swf"])

    def test_kills_and_interrupts_leave_the_input_old_or_new_and_the_backup_absent_or_whole(self):
        data = big_movie(1 << 18)
        new = converted(data)
        for hard_link in (False, True):
            for syscall in ("openat", "copy_file_range", "ioctl", "fsync", "renameat2", "linkat", "unlinkat",
                            "pwrite64"):
                for when in (1, 2, 3):
                    for kill in ("SIGKILL", "SIGINT", "SIGTERM"):
                        with self.subcase(hard_link=hard_link, syscall=syscall, when=when, signal=kill):
                            path = self.put("in.swf", data)
                            if hard_link:
                                os.link(path, self.path("link.swf"))
                            self.run_traced(["/O", "/B", "in.swf"], syscall, when, action="signal=" + kill)
                            self.assertIn(self.get("in.swf"), (data, new))
                            if os.path.exists(self.path("in.swf.bak")):
                                self.assertEqual(self.get("in.swf.bak"), data)
                            if self.get("in.swf") == new and not os.path.exists(self.path("in.swf.bak")):
                                # Killed between the swap and the rename: the old file beside it.
                                self.assertEqual(kill, "SIGKILL", "converted without a backup")
                                olds = [n for n in os.listdir(self.dir) if n.startswith(".qui")]
                                self.assertEqual([self.get(n) for n in olds], [data])
                            if kill != "SIGKILL":
                                self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.startswith(".qui")), [])


# What a run killed while writing its kept result leaves there: the
# result's header with FileLength 0, and part of its body.
PARTIAL = b"FWS\x09\x00\x00\x00\x00" + b"part of a body"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write_into(path, data):
    """`data` into the existing file at `path`: its links, and a folder the
    running user may not write, stay."""
    with open(path, "r+b") as f:
        f.truncate(0)
        f.write(data)


def unfinished_line(path, data):
    """The /L line of an FWS input cut in the copy: what the walk sees of
    its body is of no movie, so only the header's fields are compared."""
    return "%s\tunfinished\t%d\t0\t" % (path, data[3])


@POSIX_ONLY
class UnfinishedInputs(StraceCase):
    """A kill in the copy into the input leaves it marked unfinished
    (FileLength 0), whichever route its result took. The next /O converts
    nothing, names the kept result only where it is a whole movie and says
    that none was found otherwise; /L lists it as unfinished and refused."""

    def kill_in_the_copy(self, path, data, args, before=lambda: None, preexec_fn=None):
        """Runs `args` on `path` killed at the copy's steps, each time on
        `data`, until a kill leaves it marked; returns its bytes."""
        for syscall, when in [("fsync", n) for n in range(1, 6)] + [("pwrite64", n) for n in range(1, 4)]:
            write_into(path, data)
            before()
            self.run_traced(list(args) + [path], syscall, when, preexec_fn=preexec_fn)
            now = read(path)
            if now[4:8] == bytes(4):
                return now
        self.fail("no kill left the input marked unfinished")

    def assertListedUnfinished(self, path, data, preexec_fn=None):
        result = self.run_quillorn("/L", path, preexec_fn=preexec_fn)
        self.assertEqual((result.status, result.stderr), (1, b""))
        row = result.stdout.decode().splitlines()[1]
        self.assertTrue(row.startswith(unfinished_line(path, data)), row)
        self.assertTrue(row.endswith("\trefuse"), row)

    def test_a_dead_runs_kept_result_beside_a_whole_input_is_replaced(self):
        data = insert_movie()
        self.put("in.swf", data)
        self.assertRun(self.run_quillorn("/O", "/A", "in.swf"))
        new = self.get("in.swf")
        path = self.put("in.swf", data)
        os.link(path, self.path("link.swf"))
        self.put(kept_name(), PARTIAL)
        self.assertRun(self.run_quillorn("/O", "/A", "in.swf"))
        self.assertEqual(self.get("link.swf"), new)
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".qui")], [])

        # The same partial file, then a kill in the copy: the kept result
        # beside the cut input is this run's whole one.
        marked = self.kill_in_the_copy(path, data, ["/O", "/A"], before=lambda: self.put(kept_name(), PARTIAL))
        self.assertEqual(self.get(kept_name()), new)
        for args in (["/O"], ["/O", "/A"], ["/O", "/A", "/B"]):
            with self.subTest(args=args):
                self.assertRun(self.run_quillorn(*(args + ["in.swf"])), 1, "",
                               said(EARLIER_RUN_UNFINISHED, path, path=self.path(kept_name())))
                self.assertEqual((self.get("in.swf"), self.get(kept_name())), (marked, new))
        self.assertListedUnfinished(path, marked)
        # A kept result that is no whole movie is not named.
        for kept in (PARTIAL, new[:-1], new + b"\x00"):
            with self.subTest(kept=len(kept)):
                self.put(kept_name(), kept)
                self.assertRun(self.run_quillorn("/O", "in.swf"), 1, "", said(EARLIER_RUN_NO_RESULT, path))
                self.assertEqual((self.get("in.swf"), self.get(kept_name())), (marked, kept))
        # The recovery that the README gives.
        self.put(kept_name(), new)
        os.rename(self.path(kept_name()), path)
        self.assertEqual(self.get("in.swf"), new)
        self.assertRun(self.run_quillorn("/O", "/A", "in.swf"))

    def test_a_file_beside_takes_a_dead_runs_kept_result_name(self):
        # One link, and a capability that its owner may not give a new file:
        # the whole file beside cannot take the input's place and goes under
        # the kept result's name, over the dead run's file, for the copy.
        if os.geteuid() != 0 or shutil.which("setcap") is None:
            self.skipTest("needs root and setcap (Debian libcap2-bin) to give a file a capability")
        preexec = harness.unprivileged_or_skip(self)
        data = insert_movie()
        self.put("in.swf", data)
        self.assertRun(self.run_quillorn("/A", "in.swf", "out.swf"))
        new = self.get("out.swf")
        path = self.path("in.swf")
        os.chown(path, harness.UNPRIVILEGED_UID, harness.UNPRIVILEGED_UID)

        def before():
            self.put(kept_name(), PARTIAL)
            # A write takes the capability away.
            if subprocess.run(["setcap", "cap_net_raw+ep", path], stderr=subprocess.DEVNULL).returncode:
                self.skipTest("the file system takes no capability here")

        marked = self.kill_in_the_copy(path, data, ["/O", "/A"], before=before, preexec_fn=preexec)
        self.assertEqual(self.get(kept_name()), new)
        self.assertRun(self.run_quillorn("/O", "/A", "in.swf", preexec_fn=preexec), 1, "",
                       said(EARLIER_RUN_UNFINISHED, path, path=self.path(kept_name())))
        self.assertEqual(self.get("in.swf"), marked)

    def test_the_temporary_directorys_route_cut_in_the_copy(self):
        # A folder the running user may not write takes no file beside the
        # input, which the user may write: the result goes through $TMPDIR.
        preexec = harness.unprivileged_or_skip(self)
        folder = self.path("locked")
        os.mkdir(folder)
        path = os.path.join(folder, "in.swf")
        with open(path, "wb") as f:
            f.write(compressed_movie())
        if preexec:
            os.chown(path, harness.UNPRIVILEGED_UID, harness.UNPRIVILEGED_UID)
        else:
            os.chmod(folder, 0o555)
            self.addCleanup(os.chmod, folder, 0o755)
        marked = self.kill_in_the_copy(path, read(path), ["/O"], preexec_fn=preexec)
        self.assertEqual(os.listdir(folder), ["in.swf"])
        for args in (["/O", path], ["/O", "/A", "/S", folder], ["/O", "/B", path]):
            with self.subTest(args=args):
                result = self.run_quillorn(*args, preexec_fn=preexec)
                self.assertRun(result, 1, "", said(EARLIER_RUN_NO_RESULT, path))
                self.assertEqual(read(path), marked)
                self.assertEqual(os.listdir(folder), ["in.swf"])
        self.assertListedUnfinished(path, marked, preexec_fn=preexec)

    def test_a_kept_result_changed_meanwhile_is_not_named(self):
        # Stopped right after the copy reserved the room: their append to
        # the input is found after the header went in, and the kept result,
        # cut meanwhile, is no result any more.
        data = insert_movie()
        path = self.put("in.swf", data)
        os.link(path, self.path("link.swf"))
        trace = self.path("trace")
        command = ["strace", "-f", "-qq", "-o", trace, "-e", "trace=fallocate", "-e", "signal=SIGSTOP",
                   "-e", "inject=fallocate:signal=SIGSTOP:when=1", harness.BIN, "/O", "/A", "in.swf"]
        env = dict(os.environ, TMPDIR=self.tmp, LC_ALL=harness.LOCALE,
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        process = subprocess.Popen(command, cwd=self.dir, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: process.poll() is None and process.kill())

        def stopped():
            with open(trace) as f:
                return [line.split()[0] for line in f if "stopped by SIGSTOP" in line]

        wait_for(lambda: os.path.exists(trace) and stopped(), process, "the stop")
        with open(path, "ab") as f:
            f.write(b"theirs")
        os.truncate(self.path(kept_name()), 100)
        os.kill(int(stopped()[0]), signal.SIGCONT)
        out, err = process.communicate(timeout=120)
        self.assertEqual((process.returncode, out, harness.without_prefix(err)), (1, b"", said(RESULT_NOT_KEPT, path)))
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".qui")], [])
        self.assertEqual(self.get("in.swf")[4:8], bytes(4))
        self.assertRun(self.run_quillorn("/O", "in.swf"), 1, "", said(EARLIER_RUN_NO_RESULT, path))


@POSIX_ONLY
class BackupsWithoutRoom(harness.Case):
    """/O /B where no backup can be made says so and leaves nothing: no
    result in the temporary directory, no file beside the input."""

    def assertLeftAlone(self, data, names):
        self.assertEqual(self.get("in.swf"), data)
        self.assertEqual(sorted(os.listdir(self.dir)), names)
        self.assertEqual(self.temp_files(), [])

    def test_too_few_descriptors(self):
        if "ASAN_OPTIONS" in os.environ:
            self.skipTest("a sanitizer tells readable memory through a pipe of its own, which too few descriptors deny")
        data = big_movie(1 << 16)
        for hard_link in (False, True):
            refused = []
            for limit in range(4, 32):
                with self.subcase(hard_link=hard_link, limit=limit):
                    path = self.put("in.swf", data)
                    if hard_link:
                        os.link(path, self.path("link.swf"))
                    names = sorted(["in.swf", "tmp"] + (["link.swf"] if hard_link else []))

                    def few(limit=limit):
                        resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))

                    result = self.run_quillorn("/O", "/B", "in.swf", preexec_fn=few)
                    if result.status == 0:
                        self.assertEqual((self.get("in.swf"), self.get("in.swf.bak")), (converted(data), data))
                        continue
                    self.assertLeftAlone(data, names)
                    refusals = {
                        said(because(BACKUP_NOT_MADE, errno.EMFILE), path, path=path + ".bak"): "backup",
                        said(because(TEMP_FILE_NOT_CREATED, errno.EMFILE), path): "temporary",
                        expected(because(NOT_OPENED, errno.EMFILE), path=path): "input"}
                    self.assertIn(result.stderr, refusals)
                    self.assertEqual(result.status, 1)
                    refused.append(refusals[result.stderr])
            self.assertIn("backup", refused)


if __name__ == "__main__":
    unittest.main()
