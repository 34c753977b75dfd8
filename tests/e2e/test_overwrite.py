"""/O: the input converted in place, through a new file beside it or, where
that cannot be, a temporary file copied into it."""
import errno
import os
import stat
import unittest

import harness
import texts
import swfkit
from swfkit import cws, file_attributes, fws, movie
from texts import (because, BACKUP_EXISTS, INPUT_NOT_WRITABLE, NO_INPUT, NOT_FOUND, NOT_RESOLVED,
                   TEMP_FILE_NOT_CREATED, TOO_FEW_ARGUMENTS, V8,
                   V8_CONVERTED, V9, V9_REVERTED, WRITE_BACK_FAILED, expected, report, said)


class InPlace(harness.Case):
    def test_the_input_is_converted_in_place(self):
        cases = [
            (V8, ["/O", "in.swf"], V8_CONVERTED),
            (V8, ["in.swf", "/o"], V8_CONVERTED),
            (V8, ["/O", "in.swf", "in.swf"], V8_CONVERTED),
            (V9, ["/O", "/R", "in.swf"], V9_REVERTED),
        ]
        if harness.WINDOWS:
            # The Windows program ignores a second path under /O; on POSIX
            # it is another input (test_linux).
            cases.append((V8, ["/O", "in.swf", "other.swf"], V8_CONVERTED))
        for data, args, expected in cases:
            with self.subTest(args=args):
                self.put("in.swf", data)
                self.assertRun(self.run_quillorn(*args))
                self.assertEqual(self.get("in.swf"), expected)
                self.assertFalse(os.path.exists(self.path("other.swf")))
                self.assertEqual(self.temp_files(), [])

    def test_compressed_input_in_place(self):
        body = movie([file_attributes(0x00)]) + bytes(range(256)) * 20
        self.put("in.swf", cws(8, body))
        self.assertRun(self.run_quillorn("/O", "in.swf"))
        out = swfkit.Swf.read(self.path("in.swf"))
        self.assertEqual((out.magic, out.version, out.file_length), (b"CWS", 9, len(body) + 8))
        self.assertEqual(out.body, body[:15] + b"\x08" + body[16:])
        self.assertEqual(self.temp_files(), [])

    @unittest.skipIf(harness.WINDOWS, "POSIX inodes and modes")
    def test_the_input_keeps_its_identity_and_mode(self):
        path = self.put("in.swf", V8)
        os.chmod(path, 0o640)
        os.link(path, self.path("link.swf"))
        before = os.stat(path)
        self.assertRun(self.run_quillorn("/O", "in.swf"))
        after = os.stat(path)
        self.assertEqual((after.st_ino, stat.S_IMODE(after.st_mode)), (before.st_ino, 0o640))
        self.assertEqual(self.get("link.swf"), V8_CONVERTED)

    @unittest.skipIf(harness.WINDOWS, "POSIX links")
    def test_a_symbolic_link_to_the_input_stays_a_link(self):
        self.put("in.swf", V8)
        os.symlink("in.swf", self.path("link.swf"))
        self.assertRun(self.run_quillorn("/O", "link.swf"))
        self.assertTrue(os.path.islink(self.path("link.swf")))
        self.assertEqual(self.get("in.swf"), V8_CONVERTED)

    def test_runs_that_end_early_leave_no_temporary_file(self):
        self.put("in9.swf", V9)
        cases = [
            (["/O", "in9.swf"], 0, ""),  # refused by the version gate
            (["/O", "missing.swf"], 1,
             lambda: expected(NOT_FOUND, path=harness.native_path(self.path("missing.swf")))),
        ]
        for args, status, stderr in cases:
            with self.subTest(args=args):
                result = self.run_quillorn(*args)
                self.assertRun(result, status, "", stderr() if callable(stderr) else stderr)
                self.assertEqual(self.get("in9.swf"), V9)
                self.assertEqual(self.temp_files(), [])

    def test_overwrite_alone_prints_the_usage_and_makes_no_file(self):
        result = self.run_quillorn("/O")
        if harness.WINDOWS:
            self.assertRun(result, 0, TOO_FEW_ARGUMENTS)
        else:
            self.assertRun(result, 2, "", texts.MISSING_OPERAND)
        self.assertEqual(self.temp_files(), [])

    def test_runs_that_end_before_the_conversion_leave_no_temporary_file(self):
        no_input = (1, NO_INPUT) if harness.WINDOWS else (2, texts.MISSING_OPERAND)
        for args, (status, stderr) in ((["/O", "/R"], no_input), (["/O", ""], (1, expected(NOT_RESOLVED, path="")))):
            with self.subTest(args=args):
                self.assertRun(self.run_quillorn(*args), status, "", stderr)
                self.assertEqual(self.temp_files(), [])

    def test_no_usable_temporary_directory(self):
        # On Windows the harness hands TMPDIR to the program as TMP. A
        # second link keeps the program off the file beside the input, but
        # its kept result goes beside it: no temporary directory is needed.
        self.put("in.swf", V8)
        os.link(self.path("in.swf"), self.path("link.swf"))
        for tmpdir, code in ((self.path("missing"), errno.ENOENT), (self.put("file", b""), errno.ENOTDIR)):
            with self.subTest(tmpdir=tmpdir):
                self.put("in.swf", V8)
                self.assertRun(self.run_quillorn("/O", "in.swf", env={"TMPDIR": tmpdir}))
                self.assertEqual((self.get("in.swf"), self.get("link.swf")), (V8_CONVERTED, V8_CONVERTED))
                self.assertEqual(self.get("file"), b"")
                self.assertEqual(sorted(os.listdir(self.dir)), ["file", "in.swf", "link.swf", "tmp"])

    @unittest.skipIf(harness.WINDOWS, "needs root and chattr")
    def test_no_usable_temporary_directory_where_the_folder_takes_no_file(self):
        folder = harness.append_only_folder(self, "append-only")
        path = os.path.join(folder, "in.swf")
        with open(path, "wb") as f:
            f.write(V8)
        result = self.run_quillorn("/O", path, env={"TMPDIR": self.path("missing")})
        self.assertRun(result, 1, *report(because(TEMP_FILE_NOT_CREATED, errno.ENOENT), path))
        with open(path, "rb") as f:
            self.assertEqual(f.read(), V8)
        self.assertEqual(os.listdir(folder), ["in.swf"])

    @unittest.skipIf(harness.WINDOWS, "POSIX file mode")
    def test_a_kept_result_is_private(self):
        # The result kept beside a file with two links, seen while it is there.
        from test_in_place_safety import big_movie, wait_for
        path = self.put("in.swf", big_movie(16 << 20))
        os.link(path, self.path("link.swf"))
        os.chmod(path, 0o644)
        kept = self.path(".qui-in.swf.tmp")
        process = self.start_quillorn("/O", "in.swf")
        modes = []

        def seen():
            try:
                modes.append(stat.S_IMODE(os.stat(kept).st_mode))
                return True
            except FileNotFoundError:
                return False

        wait_for(seen, process, "the kept result")
        self.assertRun(harness.finish(process))
        self.assertEqual(modes, [0o600])
        self.assertFalse(os.path.exists(kept))


class Failures(harness.Case):
    def test_a_failed_conversion_leaves_the_input_as_it_was(self):
        data = cws(8, b"x" * 5000, stream=b"\x78\x9c\x01\x02\x03")
        self.put("in.swf", data)
        result = self.run_quillorn("/O", "in.swf")
        self.assertEqual(result.status, 1)
        self.assertEqual(self.get("in.swf"), data)
        # What was written so far is no result: it is removed.
        self.assertEqual(self.temp_files(), [])
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.swf", "tmp"])

    def test_a_read_only_input_is_refused_before_converting(self):
        # Neither route could write it back: nothing is made anywhere.
        preexec = harness.unprivileged_or_skip(self)
        for hard_link in (False, True):
            with self.subcase(hard_link=hard_link):
                path = self.put("in.swf", V8)
                if hard_link:
                    os.link(path, self.path("link.swf"))
                os.chmod(path, 0o444)
                result = self.run_quillorn("/O", "in.swf", preexec_fn=preexec)
                self.assertEqual((result.status, result.stdout), (1, b""))
                # The system's reason may follow the text.
                self.assertTrue(result.stderr.startswith(expected(INPUT_NOT_WRITABLE, path=path)[:-1]), result)
                self.assertEqual(self.get("in.swf"), V8)
                self.assertEqual(self.temp_files(), [])
                self.assertEqual(sorted(os.listdir(self.dir)), sorted(["in.swf", "tmp"] + ["link.swf"] * hard_link))

    def test_a_full_disk_never_ends_in_success(self):
        data = fws(8, movie([file_attributes(0x00)]) + bytes(range(256)) * 40)
        converted = data[:3] + b"\x09" + data[4:23] + b"\x08" + data[24:]
        size = len(data)
        for limit in (0, 3, 8, 100, 4096, size - 1):
            with self.subcase(limit=limit):
                self.put("in.swf", data)
                result = self.run_quillorn("/O", "in.swf",
                                           preexec_fn=harness.with_file_size_limit(limit))
                self.assertEqual(result.status, 1, result)
                now = self.get("in.swf")
                if now == data:
                    continue  # failed before the input was touched
                # Otherwise the whole result is kept where the message says.
                (name,) = self.temp_files()
                kept = os.path.join(self.tmp, name)
                self.assertEqual(result.stderr, said(because(WRITE_BACK_FAILED, errno.EFBIG), self.path("in.swf"), path=kept))
                with open(kept, "rb") as f:
                    self.assertEqual(f.read(), converted)



class Backups(harness.Case):
    """/B on both systems: FILE.bak holds the old bytes, by the rename route
    and by the copy into a file with two links; an existing one is kept and
    its file left alone."""

    def test_the_backup_is_the_old_file_on_both_routes(self):
        for hard_link in (False, True):
            with self.subcase(hard_link=hard_link):
                path = self.put("in.swf", V8)
                os.utime(path, ns=(1_000_000_000_000_000_000, 1_200_000_000_000_000_000))
                if hard_link:
                    os.link(path, self.path("link.swf"))
                self.assertRun(self.run_quillorn("/O", "/B", "in.swf"))
                self.assertEqual((self.get("in.swf"), self.get("in.swf.bak")), (V8_CONVERTED, V8))
                self.assertEqual(os.stat(self.path("in.swf.bak")).st_mtime_ns, 1_200_000_000_000_000_000)
                self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.lstrip(".").startswith("qui")), [])

    def test_an_existing_backup_is_never_replaced(self):
        for hard_link in (False, True):
            with self.subcase(hard_link=hard_link):
                self.put("a.swf", V8)
                self.put("b.swf", V8)
                if hard_link:
                    os.link(self.path("a.swf"), self.path("a-link.swf"))
                self.put("a.swf.bak", b"the user's own")
                result = self.run_quillorn("/O", "/B", "a.swf", "b.swf") if not harness.WINDOWS else \
                    self.run_quillorn("/O", "/B", "a.swf")
                self.assertEqual(result.status, 1, result)
                self.assertEqual(result.stderr.lower(), said(BACKUP_EXISTS, self.path("a.swf"),
                                                             path=harness.native_path(self.path("a.swf.bak"))).lower())
                self.assertEqual((self.get("a.swf"), self.get("a.swf.bak")), (V8, b"the user's own"))
                if not harness.WINDOWS:
                    self.assertEqual((self.get("b.swf"), self.get("b.swf.bak")), (V8_CONVERTED, V8))
                self.assertEqual(self.temp_files(), [])
                self.assertEqual(sorted(n for n in os.listdir(self.dir) if n.lstrip(".").startswith("qui")), [])

if __name__ == "__main__":
    unittest.main()
