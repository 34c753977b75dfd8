"""Real faults at every stage of a run, in both modes, plain and compressed,
with and without /O: a full disk, unreadable inputs, outputs that cannot be
made, a temporary directory that is not there or fills up. Each ends with
its message and status 1, the input exactly as it was, and nothing left
behind but what the run says it leaves."""
import errno
import os
import random
import shutil
import subprocess
import unittest

import harness
import swfkit
from swfkit import cws, file_attributes, fws, movie
from texts import (because, BUFFER_WRITE_FAILED, DISK_FULL, LENGTH_PATCH_FAILED, NOT_OPENED, WRITE_ERROR,
                   NOT_REGULAR, OPEN_FAILED, TEMP_FILE_NOT_CREATED, expected, report)

# The output is written through a stdio buffer of this size: a full disk is
# seen when a full buffer goes out during the body, or at the end, when
# terminate's seek back to FileLength sends the rest.
OUTPUT_BUFFER = 64 * 1024


def movies():
    """(name, input, revert) for each kind and mode: about 5.5 output
    buffers of body that does not compress, so that plain and compressed
    outputs both fill several buffers and end inside one."""
    rng = random.Random(7)
    noise = bytes(rng.getrandbits(8) for _ in range(5 * OUTPUT_BUFFER + OUTPUT_BUFFER // 2))
    for version, revert in ((8, False), (10, True)):
        body = movie([file_attributes(0x08 if revert else 0x00)]) + noise
        mode = "revert" if revert else "conversion"
        yield "FWS " + mode, fws(version, body), revert
        yield "CWS " + mode, cws(version, body), revert


MOVIES = list(movies())


class Faults(harness.Case):
    def options(self, revert, overwrite):
        return (["/R"] if revert else []) + (["/O"] if overwrite else [])

    def expected_output(self, data, revert):
        """The whole result, made by an undisturbed run."""
        self.put("reference.swf", data)
        args = ["reference.swf", "reference-out.swf"] + self.options(revert, False)
        self.assertRun(self.run_quillorn(*args))
        out = self.get("reference-out.swf")
        os.remove(self.path("reference.swf"))
        os.remove(self.path("reference-out.swf"))
        return out

    def assertUnfinished(self, written, whole, limit):
        """What a run cut by a full disk leaves: the bytes written up to the
        limit, with FileLength still 0."""
        unfinished = whole[:4] + b"\x00\x00\x00\x00" + whole[8:]
        self.assertEqual(len(written), limit)
        self.assertEqual(written, unfinished[:limit])

    @unittest.skipIf(harness.WINDOWS, "a POSIX file size limit")
    def test_a_full_disk_at_every_stage(self):
        for name, data, revert in MOVIES:
            whole = self.expected_output(data, revert)
            size = len(whole)
            last_flush = (size - 1) // OUTPUT_BUFFER * OUTPUT_BUFFER
            self.assertGreater(size - last_flush, 8 * 1024, "the end must fall inside a buffer")
            compressed = name.startswith("CWS")
            limits = [
                ("header", 3, "write"),
                ("first block", 1000, "write"),
                ("middle", size // 2, "write"),
                ("last block", last_flush - 10, "write"),
                ("FileLength patch", size - 1, "terminate"),
            ]
            for stage, limit, where in limits:
                for overwrite in (False, True):
                    with self.subTest(name, stage=stage, overwrite=overwrite):
                        self.check_full_disk(data, revert, overwrite, compressed, whole, limit, where)

    def check_full_disk(self, data, revert, overwrite, compressed, whole, limit, where):
        for leftover in self.temp_files():
            os.remove(os.path.join(self.tmp, leftover))
        if os.path.exists(self.path("out.swf")):
            os.remove(self.path("out.swf"))
        self.put("in.swf", data)
        args = ["in.swf"] + ([] if overwrite else ["out.swf"]) + self.options(revert, overwrite)
        result = self.run_quillorn(*args, preexec_fn=harness.with_file_size_limit(limit))
        if where == "write":
            # A file size limit is no full disk: the error number is said.
            message = WRITE_ERROR % errno.EFBIG if compressed else BUFFER_WRITE_FAILED
        else:
            message = LENGTH_PATCH_FAILED
        # Under /O every report is about the input.
        about = self.path("in.swf" if overwrite else "out.swf")
        self.assertRun(result, 1, *report(message, about))
        self.assertEqual(self.get("in.swf"), data)
        if overwrite:
            # An unfinished result is no result: nothing stays, beside the
            # input or in the temporary directory.
            self.assertFalse(os.path.exists(self.path("out.swf")))
            self.assertEqual(self.temp_files(), [])
            self.assertEqual(sorted(os.listdir(self.dir)), ["in.swf", "tmp"])
        else:
            self.assertEqual(self.temp_files(), [])
            # Whatever stage failed, the piece left never passes for a movie.
            self.assertUnfinished(self.get("out.swf"), whole, limit)

    def test_a_full_device_as_the_output(self):
        if harness.WINDOWS or not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        small = fws(8, movie([file_attributes(0x00)]))
        cases = [
            ("small FWS", small, LENGTH_PATCH_FAILED),
            ("small CWS", cws(8, swfkit.Swf(small).body), LENGTH_PATCH_FAILED),
            ("large FWS", MOVIES[0][1], BUFFER_WRITE_FAILED),
            ("large CWS", MOVIES[1][1], DISK_FULL),
        ]
        for what, data, message in cases:
            with self.subTest(what):
                self.put("in.swf", data)
                self.assertRun(self.run_quillorn("in.swf", "/dev/full"), 1, *report(message, "/dev/full"))
                self.assertEqual(self.get("in.swf"), data)

    @unittest.skipIf(harness.WINDOWS, "mounts a small file system")
    def test_a_temporary_directory_that_fills_up(self):
        full = self.path("small-tmp")
        os.mkdir(full)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=128k", "tmpfs", full],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a small file system here")
        self.addCleanup(subprocess.run, ["umount", "-l", full])
        # An append-only folder sends the result through the temporary directory.
        folder = harness.append_only_folder(self, "append-only")
        for name, data, revert in MOVIES:
            with self.subTest(name):
                for leftover in os.listdir(full):
                    os.remove(os.path.join(full, leftover))
                path = os.path.join(folder, "in-%s.swf" % name.replace(" ", "-"))
                with open(path, "wb") as f:
                    f.write(data)
                result = self.run_quillorn("/O", path, *self.options(revert, False),
                                           env={"TMPDIR": full})
                message = DISK_FULL if name.startswith("CWS") else BUFFER_WRITE_FAILED
                self.assertRun(result, 1, *report(message, path))
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), data)
                # The unfinished result is removed.
                self.assertEqual(os.listdir(full), [])
                self.assertEqual([n for n in os.listdir(folder) if n.startswith(".qui")], [])

    def test_inputs_that_cannot_be_read(self):
        # Windows has no permission bits to take reading away.
        preexec = None if harness.WINDOWS else harness.unprivileged_or_skip(self)
        unreadable = self.put("unreadable.swf", MOVIES[0][1])
        os.chmod(unreadable, 0o200)
        os.mkdir(self.path("directory.swf"))
        for name in ("directory.swf",) if harness.WINDOWS else ("unreadable.swf", "directory.swf"):
            for revert in (False, True):
                for overwrite in (False, True):
                    with self.subTest(name, revert=revert, overwrite=overwrite):
                        args = [name] + ([] if overwrite else ["out.swf"])
                        result = self.run_quillorn(*args + self.options(revert, overwrite),
                                                   preexec_fn=preexec)
                        # /O refuses a directory before trying to read it.
                        if overwrite and name == "directory.swf":
                            refusal = NOT_REGULAR
                        else:
                            refusal = because(NOT_OPENED, errno.EISDIR if name == "directory.swf"
                                              else errno.EACCES)
                        self.assertRun(result, 1, "", expected(
                            refusal, path=harness.native_path(self.path(name))))
                        # The empty output (or temporary file) is removed again.
                        self.assertFalse(os.path.exists(self.path("out.swf")))
                        self.assertEqual(self.temp_files(), [])
        os.chmod(unreadable, 0o600)
        self.assertEqual(self.get("unreadable.swf"), MOVIES[0][1])
        self.assertEqual(os.listdir(self.path("directory.swf")), [])

    def test_outputs_that_cannot_be_made(self):
        preexec = None if harness.WINDOWS else harness.unprivileged_or_skip(self)
        locked = self.path("locked")
        os.mkdir(locked)
        os.chmod(locked, 0o555)
        # (what, the output, the system's reason)
        outputs = [("missing directory", self.path("missing/out.swf"), errno.ENOENT),
                   ("a directory", locked, errno.EISDIR)]
        if not harness.WINDOWS:
            outputs.append(("directory not writable", os.path.join(locked, "out.swf"), errno.EACCES))
        for name, data, revert in MOVIES:
            self.put("in.swf", data)
            for what, output, code in outputs:
                with self.subTest(name, output=what):
                    result = self.run_quillorn("in.swf", output, *self.options(revert, False),
                                               preexec_fn=preexec)
                    self.assertRun(result, 1, *report(because(OPEN_FAILED, code),
                                                      harness.native_path(output)))
                    self.assertEqual(self.get("in.swf"), data)
                    self.assertFalse(os.path.exists(self.path("missing")))
                    self.assertEqual(os.listdir(locked), [])

    def test_a_temporary_directory_that_cannot_be_used(self):
        if harness.WINDOWS:
            self.skipTest("the temporary directory comes from TMPDIR")
        preexec = harness.unprivileged_or_skip(self)
        locked = self.path("locked-tmp")
        os.mkdir(locked)
        os.chmod(locked, 0o555)
        # The user's own file in a folder that takes no file of theirs: only
        # the temporary directory could take the result.
        folder = self.path("folder")
        os.mkdir(folder)
        path = os.path.join(folder, "in.swf")
        owner = harness.UNPRIVILEGED_UID if preexec else os.geteuid()
        for name, data, revert in MOVIES:
            for tmpdir, code in ((locked, errno.EACCES), (self.path("no-such-tmp"), errno.ENOENT)):
                with self.subTest(name, tmpdir=tmpdir):
                    os.chmod(folder, 0o755)
                    with open(path, "wb") as f:
                        f.write(data)
                    os.chown(path, owner, -1)
                    os.chmod(folder, 0o555)
                    result = self.run_quillorn("/O", path, *self.options(revert, False),
                                               env={"TMPDIR": tmpdir}, preexec_fn=preexec)
                    self.assertRun(result, 1, *report(because(TEMP_FILE_NOT_CREATED, code), path))
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), data)
                    self.assertEqual(os.listdir(locked), [])
                    self.assertEqual(sorted(os.listdir(folder)), ["in.swf"])
        os.chmod(folder, 0o755)

if __name__ == "__main__":
    unittest.main()
