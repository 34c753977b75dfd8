"""What only the POSIX program does: messages in the codeset of the locale,
paths resolved by the kernel exactly as the user typed them, and many
inputs under /O."""
import os
import shutil
import subprocess
import tempfile
import unittest

import harness
from swfkit import cws, file_attributes, movie
from texts import (INFLATE_FAILED, NOT_FOUND, OPEN_FAILED, TOO_MANY_PATHS, USAGE, V8,
                   V8_CONVERTED, V9, V9_REVERTED, expected)

CWS_BODY = movie([file_attributes(0x00)]) + bytes(range(256)) * 8

_sjis_locales = None


def shift_jis_locale():
    """(LOCPATH, name) of a Shift_JIS locale made with localedef in a
    private directory, or (None, reason) where this machine cannot make one."""
    global _sjis_locales
    if _sjis_locales is None:
        directory = tempfile.mkdtemp(prefix="quillorn-locales-")
        name = "ja_JP.SJIS"
        try:
            # Shift_JIS is not ASCII compatible, so localedef warns and needs -c.
            subprocess.run(["localedef", "-c", "-f", "SHIFT_JIS", "-i", "ja_JP",
                            os.path.join(directory, name)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        except OSError as error:
            _sjis_locales = (None, "localedef: %s" % error)
        else:
            if os.path.isdir(os.path.join(directory, name)):
                _sjis_locales = (directory, name)
            else:
                _sjis_locales = (None, "localedef made no Shift_JIS locale (package locales?)")
    return _sjis_locales


@unittest.skipIf(harness.WINDOWS, "the POSIX program")
class Encoding(harness.Case):
    def check(self, env, encoding):
        """Every stream in the codeset's encoding: the usage (standard
        output), a missing input (standard error), a stream report
        (standard output)."""
        self.put("in.swf", V8)
        self.assertEqual(self.run_quillorn(env=env).stdout, expected(USAGE, encoding=encoding))
        self.assertEqual(self.run_quillorn("missing.swf", "out.swf", env=env).stderr,
                         expected(NOT_FOUND, path=self.path("missing.swf"), encoding=encoding))
        self.assertEqual(self.run_quillorn("in.swf", "/", env=env).stdout,
                         expected(OPEN_FAILED, encoding=encoding))

    def test_utf8_and_other_codesets_get_utf8(self):
        for env in ({"LC_ALL": "C.UTF-8"}, {"LC_ALL": None, "LANG": "C.UTF-8"},
                    {"LC_ALL": "C"}, {"LC_ALL": None, "LANG": None, "LC_CTYPE": None}):
            with self.subTest(env=env):
                self.check(env, "utf-8")

    def test_a_shift_jis_locale_gets_cp932(self):
        locpath, name = shift_jis_locale()
        if locpath is None:
            self.skipTest(name)
        for env in ({"LC_ALL": name}, {"LC_ALL": None, "LANG": name},
                    {"LC_ALL": None, "LANG": "C.UTF-8", "LC_CTYPE": name}):
            env["LOCPATH"] = locpath
            with self.subTest(env=env):
                self.check(env, "cp932")

    def test_paths_are_printed_as_the_bytes_they_are(self):
        # A Latin-1 name and a Shift_JIS name are no UTF-8: they come back as they are.
        for raw in (b"caf\xe9.swf", "変換.swf".encode("cp932")):
            with self.subTest(raw=raw):
                result = self.run_quillorn(os.fsdecode(raw), "out.swf")
                self.assertEqual(result.stderr, expected(NOT_FOUND, path=os.fsdecode(
                    os.fsencode(self.dir) + b"/" + raw)))


@unittest.skipIf(harness.WINDOWS, "the POSIX program")
class KernelPaths(harness.Case):
    def setUp(self):
        super().setUp()
        # work/assets -> ../data/assets: "assets/.." is data/ for the kernel.
        for name in ("work", "data", "data/assets"):
            os.mkdir(self.path(name))
        os.symlink("../data/assets", self.path("work/assets"))
        self.work = self.path("work")

    def test_dot_dot_after_a_link_is_where_the_kernel_goes(self):
        text = b"a text file that happens to sit here\n"
        self.put("work/movie.swf", text)
        self.put("data/movie.swf", V9)
        self.assertRun(self.run_quillorn("/O", "/R", "assets/../movie.swf", cwd=self.work))
        self.assertEqual(self.get("data/movie.swf"), V9_REVERTED)
        self.assertEqual(self.get("work/movie.swf"), text)

    def test_an_output_after_a_link_is_written_where_the_kernel_goes(self):
        self.put("data/movie.swf", V8)
        self.put("work/out.swf", b"unrelated")
        self.assertRun(self.run_quillorn("../data/movie.swf", "assets/../out.swf", cwd=self.work))
        self.assertEqual(self.get("data/out.swf"), V8_CONVERTED)
        self.assertEqual(self.get("work/out.swf"), b"unrelated")

    def test_a_missing_input_is_shown_unfolded(self):
        result = self.run_quillorn("assets/../missing.swf", "out.swf", cwd=self.work)
        self.assertRun(result, 1, "", expected(NOT_FOUND, path=self.work + "/assets/../missing.swf"))

    def test_a_trailing_slash_means_a_directory(self):
        self.put("in.swf", V8)
        for args in (["in.swf/", "out.swf"], ["/O", "in.swf/"]):
            with self.subTest(args=args):
                self.assertRun(self.run_quillorn(*args), 1, "", expected(NOT_FOUND, path=self.path("in.swf/")))
                self.assertEqual(self.get("in.swf"), V8)
                self.assertFalse(os.path.exists(self.path("out.swf")))
                self.assertEqual(self.temp_files(), [])
        self.assertRun(self.run_quillorn("in.swf", "newname/"), 1, OPEN_FAILED, "")
        self.assertFalse(os.path.exists(self.path("newname")))
        # An existing directory named with a slash is a directory too.
        os.mkdir(self.path("dir"))
        self.assertRun(self.run_quillorn("in.swf", "dir/"), 1, OPEN_FAILED, "")
        self.assertEqual(os.listdir(self.path("dir")), [])

    def deep_directory(self):
        """A directory whose path is longer than PATH_MAX, made and entered
        one name at a time; returns the names below self.dir."""
        names = ["d" * 200] * 24  # 24 * 201 bytes: beyond PATH_MAX (4096)
        fd = os.open(self.dir, os.O_RDONLY)
        try:
            for name in names:
                os.mkdir(name, dir_fd=fd)
                below = os.open(name, os.O_RDONLY, dir_fd=fd)
                os.close(fd)
                fd = below
            for name in ("in.swf", "in9.swf"):
                with open(os.open(name, os.O_WRONLY | os.O_CREAT, dir_fd=fd), "wb") as f:
                    f.write(V8)
                # Writable by the unprivileged user of one case.
                os.chmod(name, 0o666, dir_fd=fd)
        finally:
            os.close(fd)
        return names

    def test_a_working_directory_deeper_than_path_max(self):
        names = self.deep_directory()

        def enter():
            for name in names:
                os.chdir(name)

        self.assertRun(self.run_quillorn("in.swf", "out.swf", preexec_fn=enter))
        self.assertRun(self.run_quillorn("/O", "in9.swf", preexec_fn=enter))
        fd = os.open(self.dir, os.O_RDONLY)
        try:
            for name in names:
                below = os.open(name, os.O_RDONLY, dir_fd=fd)
                os.close(fd)
                fd = below
            for name, expected in (("in.swf", V8), ("out.swf", V8_CONVERTED),
                                   ("in9.swf", V8_CONVERTED)):
                with open(os.open(name, os.O_RDONLY, dir_fd=fd), "rb") as f:
                    self.assertEqual(f.read(), expected, name)
        finally:
            os.close(fd)
        self.assertEqual(self.temp_files(), [])

    def test_an_unreadable_current_directory_shows_paths_as_given(self):
        # Beyond PATH_MAX the C library finds the current directory by
        # reading its parents; one that nobody may read makes that fail.
        preexec = harness.unprivileged_or_skip(self)
        names = self.deep_directory()
        os.chmod(self.path(names[0]), 0o311)
        self.addCleanup(os.chmod, self.path(names[0]), 0o755)

        def enter():
            for name in names:
                os.chdir(name)
            if preexec:
                preexec()

        result = self.run_quillorn("missing.swf", "out.swf", preexec_fn=enter)
        self.assertRun(result, 1, "", expected(NOT_FOUND, path="missing.swf"))
        self.assertRun(self.run_quillorn("/O", "in.swf", preexec_fn=enter))


@unittest.skipIf(harness.WINDOWS, "the POSIX program")
class ManyInputs(harness.Case):
    def test_every_path_under_overwrite_is_an_input(self):
        self.put("a.swf", V8)
        self.put("b.swf", cws(8, CWS_BODY))
        self.put("c.swf", V8)
        self.assertRun(self.run_quillorn("/O", "a.swf", "b.swf", "c.swf"))
        self.assertEqual(self.get("a.swf"), V8_CONVERTED)
        self.assertEqual(self.get("b.swf")[:8], b"CWS\x09" + (len(CWS_BODY) + 8).to_bytes(4, "little"))
        self.assertEqual(self.get("c.swf"), V8_CONVERTED)
        self.assertEqual(self.temp_files(), [])
        # Reverted the same way, in one go.
        self.assertRun(self.run_quillorn("a.swf", "/R", "c.swf", "/O"))
        self.assertEqual((self.get("a.swf"), self.get("c.swf")), (V9_REVERTED, V9_REVERTED))

    def test_failures_among_many_inputs_stop_none_of_the_others(self):
        damaged = cws(8, CWS_BODY, stream=b"\x78\x00" * 50)
        files = {"first.swf": V8, "damaged.swf": damaged, "refused.swf": V9, "last.swf": V8}
        for name, data in files.items():
            self.put(name, data)
        result = self.run_quillorn("/O", "first.swf", "damaged.swf", "refused.swf",
                                   "missing.swf", "last.swf")
        self.assertRun(result, 1, "", expected(INFLATE_FAILED % "incorrect header check")
                       + expected(NOT_FOUND, path=self.path("missing.swf")))
        self.assertEqual(self.get("first.swf"), V8_CONVERTED)
        self.assertEqual(self.get("last.swf"), V8_CONVERTED)
        self.assertEqual(self.get("damaged.swf"), damaged)
        self.assertEqual(self.get("refused.swf"), V9)
        # As a run on the damaged one alone: its unfinished result is gone.
        self.assertEqual(self.temp_files(), [])
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(list(files) + ["tmp"]))
        alone = self.run_quillorn("/O", "damaged.swf")
        self.assertRun(alone, 1, "", INFLATE_FAILED % "incorrect header check")
        self.assertEqual(self.temp_files(), [])

    def test_more_than_two_paths_without_overwrite_are_refused(self):
        self.put("in.swf", V8)
        self.put("in9.swf", V9)
        for args in (["in.swf", "out.swf", "third.swf"], ["/R", "in9.swf", "out.swf", "x", "y"]):
            with self.subTest(args=args):
                self.assertRun(self.run_quillorn(*args), 1, "", TOO_MANY_PATHS)
                self.assertEqual(sorted(os.listdir(self.dir)), ["in.swf", "in9.swf", "tmp"])
                self.assertEqual((self.get("in.swf"), self.get("in9.swf")), (V8, V9))
                self.assertEqual(self.temp_files(), [])


if __name__ == "__main__":
    unittest.main()
