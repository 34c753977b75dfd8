"""What only the POSIX program does: messages in the codeset of the locale,
paths resolved by the kernel exactly as the user typed them, and many
inputs under /O."""
import errno
import os
import random
import re
import shutil
import subprocess
import unittest

import harness
import swfkit
import texts
from swfkit import cws, file_attributes, fws, movie
from texts import (because, NOT_FOUND_BASE, HELP_EN, VERBOSE_CONVERTED_EN, VERBOSE_TOTALS_EN, NOT_FOUND_EN, OPEN_FAILED_EN, UNKNOWN_OPTION_EN, VERBOSE_CONVERTED,
                   VERBOSE_FAILED, VERBOSE_INSERTED, VERBOSE_MOVED, VERBOSE_SKIPPED, VERBOSE_SKIPPED_AVM2,
                   VERBOSE_TOTALS,
                   VERBOSE_REVERTED, DISK_FULL, BUFFER_WRITE_FAILED, HELP, INFLATE_FAILED, INFLATE_FAILED_PREFIX,
                   LZMA_FAILED, LZMA_LENGTH, NOT_FOUND, NOT_OPENED, NOT_SWF, OPEN_FAILED, TOO_MANY_PATHS, UNKNOWN_OPTION,
                   INPUT_NOT_WRITABLE, V8, V8_CONVERTED, V9, V9_REVERTED, VERSION_LINE, expected,
                   report, said)

CWS_BODY = movie([file_attributes(0x00)]) + bytes(range(256)) * 8

japanese_locale = harness.japanese_locale


def locale_or_skip(case, charmap):
    """The environment of a run under the ja_JP locale with `charmap`: every
    locale variable set, so that none from outside can win over it."""
    locpath, name = japanese_locale(charmap)
    if locpath is None:
        case.skipTest(name)
    return {"LOCPATH": locpath, "LC_ALL": name, "LC_CTYPE": name, "LANG": name}


@unittest.skipIf(harness.WINDOWS, "the POSIX program")
class Encoding(harness.Case):
    """The language and encoding of every text come from the locale:
    Japanese in any ja_JP locale, in its codeset (CP932 under Shift_JIS);
    English in every other one."""

    def check(self, env, encoding, english, locale):
        """The help (standard output), a missing input, an unreadable input
        and a stream report (standard error), and an unknown option."""
        self.put("in.swf", V8)
        help_text, missing, unknown, open_failed, operand = (
            (HELP_EN, NOT_FOUND_EN, texts.UNKNOWN_SLASH_OPTION_EN, OPEN_FAILED_EN, texts.MISSING_OPERAND_EN)
            if english
            else (HELP, "元Swfファイル%s が見つかりません。", texts.UNKNOWN_SLASH_OPTION, OPEN_FAILED,
                  texts.MISSING_OPERAND))
        self.assertRun(self.run_quillorn("--help", env=env), 0, expected(help_text, encoding=encoding))
        self.assertRun(self.run_quillorn(env=env), 2, "", expected(operand, encoding=encoding))
        self.assertRun(self.run_quillorn("missing.swf", "out.swf", env=env), 1, "", expected(
            because(missing, errno.ENOENT, locale), path=self.path("missing.swf"), encoding=encoding))
        # The English texts of the output stream name the file themselves.
        stream_report = ("", expected(because(open_failed, errno.EISDIR, locale), "/", encoding)) if english \
            else report(because(open_failed, errno.EISDIR, locale), "/", encoding=encoding)
        self.assertRun(self.run_quillorn("in.swf", "/", env=env), 1, *stream_report)
        self.assertRun(self.run_quillorn("/9", env=env), 2, "",
                       expected(unknown, path="/9", encoding=encoding))

    # Each case names every locale variable, so that what the tests were
    # started with (Python itself sets LC_CTYPE when LANG is unset) cannot
    # win over the one meant.
    def test_english_outside_japanese_locales(self):
        for env in ({"LC_ALL": "C.UTF-8"}, {"LC_ALL": None, "LC_CTYPE": None, "LANG": "C.UTF-8"},
                    {"LC_ALL": "C"}, {"LC_ALL": "POSIX"}, {"LC_ALL": "en_US.UTF-8"},
                    {"LC_ALL": None, "LANG": None, "LC_CTYPE": None, "LC_MESSAGES": None}):
            with self.subTest(env=env):
                self.check(env, "utf-8", True, "C")

    def test_japanese_locales_get_their_bytes(self):
        for charmap, encoding in (("UTF-8", "utf-8"), ("SHIFT_JIS", "cp932"), ("SHIFT_JISX0213", "cp932"),
                                  ("EUC-JP", "euc_jp"), ("EUC-JISX0213", "euc_jp")):
            name = locale_or_skip(self, charmap)["LC_ALL"]
            locpath = japanese_locale(charmap)[0]
            for env in ({"LC_ALL": name}, {"LC_ALL": None, "LC_CTYPE": None, "LANG": name},
                        {"LC_ALL": None, "LANG": "C.UTF-8", "LC_CTYPE": name, "LC_MESSAGES": name}):
                env["LOCPATH"] = locpath
                with self.subTest(env=env):
                    self.check(env, encoding, False, "ja_JP.UTF-8")

    def test_language_counts_outside_c_and_posix(self):
        # LANGUAGE, a list of languages tried in turn, stands in for the
        # messages locale (LC_ALL, else LC_MESSAGES, else LANG) unless that
        # is C or POSIX.
        locpath, ja = japanese_locale("UTF-8")
        if locpath is None:
            self.skipTest(ja)
        unset = {"LC_ALL": None, "LC_MESSAGES": None, "LANG": None, "LC_CTYPE": None}
        for env, english in (({"LC_ALL": "C.UTF-8", "LANGUAGE": "ja"}, False),
                             ({"LC_ALL": "C.UTF-8", "LANGUAGE": "xx:ja_JP"}, False),
                             ({"LC_ALL": "C", "LANGUAGE": "ja"}, True),
                             ({"LC_ALL": "POSIX", "LANGUAGE": "ja"}, True),
                             (dict(unset, LANGUAGE="ja"), True),
                             ({"LC_ALL": ja, "LANGUAGE": "en"}, True),
                             ({"LC_ALL": ja, "LANGUAGE": ""}, False),
                             (dict(unset, LC_ALL="", LC_MESSAGES=ja, LC_CTYPE=ja, LANG="C.UTF-8"), False),
                             (dict(unset, LC_MESSAGES="C", LANG=ja), True)):
            env = dict(env, LOCPATH=locpath)
            with self.subTest(env=env):
                self.check(env, "utf-8", english, "C" if english else ja)

    def test_a_missing_catalog_gives_english(self):
        # The program alone, away from the catalogs beside it.
        alone = self.path("bin/quillorn")
        os.mkdir(self.path("bin"))
        shutil.copy(harness.BIN, alone)
        result = subprocess.run([alone, "--help"], env=dict(os.environ, LC_ALL="ja_JP.UTF-8"),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, HELP_EN.encode(), b""))

    def test_shift_jis_gets_cp932_where_they_differ(self):
        # glibc's SHIFT_JIS has no wave dash of CP932's kind and none of
        # the NEC signs; every text comes out in CP932 all the same: here
        # the help, whose bytes the test compares above, and the run's
        # line for a file, with its arrow of plain ASCII.
        env = locale_or_skip(self, "SHIFT_JIS")
        self.put("in.swf", V8)
        result = self.run_quillorn("-v", "in.swf", "out.swf", env=env)
        self.assertRun(result, 0, expected(VERBOSE_CONVERTED.format(8, 9) + "\n",
                                           path=self.path("in.swf"), encoding="cp932"))

    def test_paths_are_printed_as_the_bytes_they_are(self):
        # A Latin-1 name and a Shift_JIS name are no UTF-8: they come back as they are.
        for raw in (b"caf\xe9.swf", "変換.swf".encode("cp932")):
            with self.subTest(raw=raw):
                result = self.run_quillorn(os.fsdecode(raw), "out.swf")
                self.assertEqual(result.stderr, expected(NOT_FOUND, path=os.fsdecode(
                    os.fsencode(self.dir) + b"/" + raw)))


@unittest.skipIf(harness.WINDOWS, "the POSIX program")
class Start(harness.Case):
    """A start reads what its run needs: no locale and no catalog unless the
    environment asks for Japanese, and ISA-L only for a stream it inflates."""

    def opened(self, args, env):
        """The paths that a run of `args` under `env` opens, looks up or reads a link of."""
        if shutil.which("strace") is None:
            self.skipTest("strace is missing")
        trace = self.path("trace")
        full_env = dict(os.environ, **{"LC_ALL": None, "LC_MESSAGES": None, "LANG": None, "LC_CTYPE": None,
                                       "LANGUAGE": None, "TMPDIR": self.tmp})
        full_env.update(env)
        full_env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
        completed = subprocess.run(
            ["strace", "-f", "-qq", "-o", trace, "-e",
             "trace=open,openat,openat2,stat,lstat,newfstatat,statx,access,faccessat,faccessat2,readlink",
             harness.BIN] + args,
            cwd=self.dir, env={k: v for k, v in full_env.items() if v is not None},
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        if completed.returncode != 0 and b"ptrace" in completed.stderr:
            self.skipTest("strace cannot trace here")
        self.assertIn(completed.returncode, (0, 1), completed)
        with open(trace, errors="replace") as f:
            return re.findall(r'"([^"]*)"', f.read()), completed

    def test_outside_japanese_no_locale_and_no_catalog_is_read(self):
        self.put("in.swf", V8)
        for env in ({"LC_ALL": "C"}, {"LC_ALL": "POSIX"}, {"LC_ALL": "en_US.UTF-8"}, {"LANG": "en_US.UTF-8"},
                    {"LANG": "C.UTF-8", "LANGUAGE": "en"}, {}):
            for args in (["--version"], ["in.swf", "out.swf"]):
                with self.subTest(env=env, args=args):
                    paths, completed = self.opened(args, env)
                    self.assertEqual([p for p in paths if "locale" in p or p.endswith(".mo")], [], completed)

    def test_japanese_reads_its_catalog(self):
        env = locale_or_skip(self, "UTF-8")
        paths, completed = self.opened(["--version"], env)
        self.assertTrue([p for p in paths if p.endswith("/quillorn.mo")], paths)

    def test_isa_l_is_loaded_for_a_stream_it_inflates_alone(self):
        if not harness.ISAL_SONAME:
            self.skipTest("built without a second inflater")
        self.put("in.swf", V8)
        # Blocks of literals, many past the first 32 KiB: the rest is handed over.
        noise = random.Random(3).randbytes(200000)
        self.put("in-cws.swf", cws(8, movie([file_attributes(0x00), swfkit.tag(87, noise)])))
        for args, loads in ((["--version"], False), (["in.swf", "out.swf"], False),
                            (["/L", "in.swf"], False), (["in-cws.swf", "out.swf"], True)):
            with self.subTest(args=args):
                paths, completed = self.opened(args, {"LC_ALL": "C"})
                self.assertEqual(any(p.endswith("/" + harness.ISAL_SONAME) for p in paths), loads, completed)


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
                self.assertRun(self.run_quillorn(*args), 1, "", expected(because(NOT_FOUND_BASE, errno.ENOTDIR), path=self.path("in.swf/")))
                self.assertEqual(self.get("in.swf"), V8)
                self.assertFalse(os.path.exists(self.path("out.swf")))
                self.assertEqual(self.temp_files(), [])
        self.assertRun(self.run_quillorn("in.swf", "newname/"), 1,
                       *report(because(OPEN_FAILED, errno.EISDIR), self.path("newname/")))
        self.assertFalse(os.path.exists(self.path("newname")))
        # An existing directory named with a slash is a directory too.
        os.mkdir(self.path("dir"))
        self.assertRun(self.run_quillorn("in.swf", "dir/"), 1, *report(because(OPEN_FAILED, errno.EISDIR), self.path("dir/")))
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
        self.assertRun(result, 1, "", said(INFLATE_FAILED % "incorrect header check",
                                           self.path("damaged.swf"))
                       + expected(NOT_FOUND, path=self.path("missing.swf")))
        self.assertEqual(self.get("first.swf"), V8_CONVERTED)
        self.assertEqual(self.get("last.swf"), V8_CONVERTED)
        self.assertEqual(self.get("damaged.swf"), damaged)
        self.assertEqual(self.get("refused.swf"), V9)
        # As a run on the damaged one alone: its unfinished result is gone.
        self.assertEqual(self.temp_files(), [])
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(list(files) + ["tmp"]))
        alone = self.run_quillorn("/O", "damaged.swf")
        self.assertRun(alone, 1, *report(INFLATE_FAILED % "incorrect header check",
                                         self.path("damaged.swf")))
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


@unittest.skipIf(harness.WINDOWS, "the POSIX program")
class StrictOptions(harness.Case):
    """A mistyped option is refused before anything is touched; --help,
    -h, --version and "--" do what a POSIX user expects."""

    def setUp(self):
        super().setUp()
        self.put("a.swf", V8)
        self.put("b.swf", V9)

    def assertNothingTouched(self):
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.swf", "b.swf", "tmp"])
        self.assertEqual((self.get("a.swf"), self.get("b.swf")), (V8, V9))
        self.assertEqual(self.temp_files(), [])

    def assertRefusedByGetopt(self, result, option):
        """getopt_long's own report (in the C library's words and language)
        naming `option`, then the pointer to the help; status 2."""
        self.assertEqual(result.status, 2, result)
        self.assertEqual(result.stdout, b"")
        first, _, rest = result.stderr.partition(b"\n")
        self.assertIn(option.lstrip("-").split("=")[0].encode(), first, result)
        self.assertEqual(rest, expected(texts.TRY_HELP), result)

    def test_unknown_options_are_refused_with_status_2(self):
        # (arguments, the option named, whether getopt_long refuses it)
        cases = [
            (["/0", "a.swf", "b.swf"], "/0", False),  # a zero for /O
            (["/x", "a.swf", "b.swf"], "/x", False),
            (["-x", "a.swf", "b.swf"], "-x", True),
            (["--nope", "a.swf", "b.swf"], "--nope", True),
            (["a.swf", "b.swf", "/O", "-O"], "-O", True),
            (["/O", "a.swf", "-", "b.swf"], "-", False),
            (["--nope"], "--nope", True),
            (["--help", "/q"], "/q", False),
        ]
        for args, option, by_getopt in cases:
            with self.subTest(args=args):
                result = self.run_quillorn(*args)
                if by_getopt:
                    self.assertRefusedByGetopt(result, option)
                else:
                    text = texts.UNKNOWN_SLASH_OPTION if option.startswith("/") else UNKNOWN_OPTION
                    self.assertRun(result, 2, "", expected(text, path=option))
                self.assertNothingTouched()

    def test_double_dash_ends_the_options(self):
        self.put("-in.swf", V8)
        self.assertRun(self.run_quillorn("--", "-in.swf", "--help"))
        self.assertEqual(self.get("--help"), V8_CONVERTED)
        self.assertRun(self.run_quillorn("/O", "--", "-in.swf", "/R"), 1, "",
                       expected(NOT_FOUND, path=self.path("/R")))
        self.assertEqual(self.get("-in.swf"), V8_CONVERTED)

    def test_help_in_the_locales_encoding(self):
        locales = [({"LC_ALL": "C.UTF-8"}, "utf-8", HELP_EN)]
        for charmap, encoding in (("SHIFT_JIS", "cp932"), ("EUC-JP", "euc_jp")):
            locales.append((locale_or_skip(self, charmap), encoding, HELP))
        for env, encoding, help_text in locales:
            for args in (["-h"], ["--help"], ["/O", "a.swf", "--help"],
                         ["--version", "-h"]):
                with self.subTest(args=args, env=env):
                    self.assertRun(self.run_quillorn(*args, env=env), 0,
                                   expected(help_text, encoding=encoding))
                    self.assertNothingTouched()

    def test_version(self):
        for args in (["--version"], ["--version", "/O", "a.swf", "b.swf"]):
            with self.subTest(args=args):
                self.assertRun(self.run_quillorn(*args), 0, VERSION_LINE)
                self.assertNothingTouched()
        self.assertRegex(VERSION_LINE, r"^quillorn [0-9]+\.[0-9]+\.[0-9]+ \(build [0-9]+\)\n$")


@unittest.skipIf(harness.WINDOWS, "the POSIX program")
class LongOptions(harness.Case):
    def test_long_options_and_their_prefixes(self):
        # (arguments, what a.swf becomes)
        cases = [
            (["--in-place", "a.swf"], V8_CONVERTED),
            (["--in", "a.swf"], V8_CONVERTED),
            (["a.swf", "--in-p"], V8_CONVERTED),
            (["--revert", "--in-place", "b.swf"], None),
            (["--rev", "--in", "b.swf"], None),
            (["--list", "a.swf"], V8),
        ]
        for args, after in cases:
            with self.subcase(args=args):
                self.put("a.swf", V8)
                self.put("b.swf", V9)
                result = self.run_quillorn(*args)
                self.assertEqual(result.status, 0, result)
                self.assertEqual(self.get("a.swf"), after or V8)
                if after is None:
                    self.assertEqual(self.get("b.swf"), V9_REVERTED)

    def test_attributes_first_moves_or_inserts(self):
        # SetBackgroundColor first, FileAttributes second.
        late = fws(8, movie([swfkit.tag(9, b"\x00\x00\x00"), file_attributes(0x00)]))
        none = fws(8, movie([]))
        self.put("late.swf", late)
        self.put("none.swf", none)
        result = self.run_quillorn("--attributes-first", "--verbose", "--in-place", "late.swf", "none.swf")
        self.assertRun(result, 0, expected(
            VERBOSE_CONVERTED.format(8, 9) + VERBOSE_MOVED + "\n", path=self.path("late.swf")) + expected(
            VERBOSE_CONVERTED.format(8, 9) + VERBOSE_INSERTED + "\n", path=self.path("none.swf")) + expected(
            VERBOSE_TOTALS.format(2, 0, 0)))

    def test_unknown_and_ambiguous_options_write_nothing(self):
        self.put("a.swf", V8)
        for option in ("--ver", "--in-place=yes", "--inplace", "--recursivee", "-x", "-vx"):
            with self.subTest(option=option):
                result = self.run_quillorn(option, "/O", "a.swf")
                StrictOptions.assertRefusedByGetopt(self, result, option[-1] if option == "-vx" else option)
                self.assertEqual(self.get("a.swf"), V8)
                self.assertEqual(sorted(os.listdir(self.dir)), ["a.swf", "tmp"])

    def test_double_dash_makes_long_options_paths(self):
        self.put("a.swf", V8)
        result = self.run_quillorn("--in-place", "--", "a.swf", "--revert")
        self.assertRun(result, 1, "", expected(NOT_FOUND, path=self.path("--revert")))
        self.assertEqual(self.get("a.swf"), V8_CONVERTED)


@unittest.skipIf(harness.WINDOWS, "the POSIX program")
class Verbose(harness.Case):
    def test_what_the_walk_passes_over_is_said(self):
        os.makedirs(self.path("top/sub"))
        self.put("top/a.swf", V8)
        self.put("top/.quiz.swf", V8)
        self.put("top/.qui-a.swf.tmp", b"")
        os.symlink("../a.swf", self.path("top/sub/link.swf"))
        own = texts.VERBOSE_PASSED_OVER_OWN + "\n"
        link = texts.VERBOSE_PASSED_OVER_LINK + "\n"
        # In the order the walk meets them, between the files it takes.
        for args, last in ((["-v", "-i", "-r", "top"], VERBOSE_CONVERTED.format(8, 9) + "\n"),
                           (["-v", "-u", "-r", "top"], texts.VERBOSE_UNDONE + "\n")):
            with self.subTest(args=args):
                if "-u" in args:
                    self.put("top/a.swf.bak", V8)
                result = self.run_quillorn(*args)
                self.assertEqual(result.status, 0, result)
                lines = result.stdout.split(b"\n")
                self.assertEqual([line + b"\n" for line in lines[:4]], [
                    expected(own, self.path("top/.qui-a.swf.tmp")),
                    expected(own, self.path("top/.quiz.swf")),
                    expected(last, self.path("top/a.swf")),
                    expected(link, self.path("top/sub/link.swf"))])
        self.assertEqual(self.get("top/.quiz.swf"), V8)
        # Without -v nothing is said.
        self.assertRun(self.run_quillorn("-i", "-r", "top"))

    def test_a_line_for_each_file_and_the_totals(self):
        self.put("a.swf", V8)
        self.put("b.swf", V9)
        self.put("c.swf", b"not a movie")
        result = self.run_quillorn("-v", "/O", "a.swf", "b.swf", "c.swf", "missing.swf")
        self.assertEqual(result.status, 1)
        self.assertEqual(result.stdout, b"".join([
            expected(VERBOSE_CONVERTED.format(8, 9) + "\n", path=self.path("a.swf")),
            expected(VERBOSE_SKIPPED.format(9) + "\n", path=self.path("b.swf")),
            expected(VERBOSE_FAILED + "\n", path=self.path("c.swf")),
            expected(VERBOSE_FAILED + "\n", path=self.path("missing.swf")),
            expected(VERBOSE_TOTALS.format(1, 1, 2))]))
        self.assertEqual(result.stderr, expected(NOT_SWF, path=self.path("c.swf")) +
                         expected(NOT_FOUND, path=self.path("missing.swf")))

    def test_a_movie_that_already_plays_as_avm2_is_said_to_under_a(self):
        # Version 10, FileAttributes first with the ActionScript3 bit: /A
        # skips it for what a player sees, not for its Version.
        avm2 = fws(10, movie([file_attributes(0x08)]))
        self.put("a.swf", V8)
        self.put("b.swf", avm2)
        result = self.run_quillorn("-v", "/O", "/A", "a.swf", "b.swf")
        self.assertRun(result, 0, expected(VERBOSE_CONVERTED.format(8, 9) + "\n", path=self.path("a.swf")) +
                       expected(VERBOSE_SKIPPED_AVM2 + "\n", path=self.path("b.swf")) +
                       expected(VERBOSE_TOTALS.format(1, 1, 0)))
        self.assertEqual(self.get("b.swf"), avm2)

    def test_one_file_has_no_totals_and_without_v_nothing_is_said(self):
        self.put("a.swf", V9)
        self.assertRun(self.run_quillorn("--verbose", "--revert", "a.swf", "out.swf"), 0,
                       expected(VERBOSE_REVERTED.format(9, 8) + "\n", path=self.path("a.swf")))
        self.assertRun(self.run_quillorn("/R", "a.swf", "out2.swf"))
        self.assertEqual(self.get("out2.swf"), V9_REVERTED)

    def test_english_lines_outside_japanese_locales(self):
        self.put("a.swf", V8)
        self.put("b.swf", V8)
        result = self.run_quillorn("-v", "/O", "a.swf", "b.swf", env={"LC_ALL": "C"})
        self.assertRun(result, 0, expected(VERBOSE_CONVERTED_EN.format(8, 9) + "\n", path=self.path("a.swf")) +
                       expected(VERBOSE_CONVERTED_EN.format(8, 9) + "\n", path=self.path("b.swf")) +
                       expected(VERBOSE_TOTALS_EN.format(2, 0, 0)))


@unittest.skipIf(harness.WINDOWS, "the POSIX program")
class Reports(harness.Case):
    """Every failure goes to standard error, in one line that ends with a
    line break and names its file; standard output stays for the movie.
    (A changed input: test_in_place_safety.OtherWriters.)"""

    DAMAGED = cws(8, CWS_BODY, stream=b"\x78\x00" * 50)
    ZWS = b"ZWS\x0d" + bytes(40)  # a FileLength of 0
    # Noise that does not compress, so that a full disk stops the body.
    LARGE = movie([file_attributes(0x00)]) + random.Random(5).randbytes(300000)

    def test_every_failure_class(self):
        preexec = harness.unprivileged_or_skip(self)
        # (what, input data or None, arguments, text, "%s" of the text or
        # None, the file named in front or None, preexec)
        cases = [
            ("missing input", None, ["in.swf", "out.swf"], NOT_FOUND, "in.swf", None, None),
            ("unreadable input", V8, ["in.swf", "out.swf"], because(NOT_OPENED, errno.EACCES), "in.swf", None, preexec),
            ("not a movie", b"PK\x03\x04 an archive", ["in.swf", "out.swf"], NOT_SWF, "in.swf",
             None, None),
            ("ZWS", self.ZWS, ["/R", "in.swf", "out.swf"], LZMA_FAILED[:-1] + " (" + LZMA_LENGTH + ")\n",
             "in.swf", None, None),
            ("damaged zlib", self.DAMAGED, ["in.swf", "out.swf"],
             INFLATE_FAILED % "incorrect header check", None, "in.swf", None),
            ("output not created", V8, ["in.swf", "no/dir/out.swf"], because(OPEN_FAILED, errno.ENOENT), None,
             "no/dir/out.swf", None),
            ("full disk, FWS", fws(8, self.LARGE), ["in.swf", "out.swf"], BUFFER_WRITE_FAILED,
             None, "out.swf", harness.with_file_size_limit(2000)),
            ("full disk, CWS", cws(8, self.LARGE), ["in.swf", "out.swf"], DISK_FULL,
             None, "out.swf", harness.with_file_size_limit(2000)),
            ("full disk, ZWS", swfkit.zws(13, self.LARGE), ["/A", "in.swf", "out.swf"], DISK_FULL,
             None, "out.swf", harness.with_file_size_limit(2000)),
            ("full disk under /O", cws(8, self.LARGE), ["/O", "in.swf"], DISK_FULL,
             None, "in.swf", harness.with_file_size_limit(2000)),
            ("input not writable under /O", V8, ["/O", "in.swf"], because(INPUT_NOT_WRITABLE, errno.EACCES),
             "in.swf", None,
             preexec),
        ]
        for what, data, args, text, detail, named, run_as in cases:
            with self.subcase(what):
                if data is not None:
                    self.put("in.swf", data)
                    modes = {"unreadable input": 0o200, "full disk under /O": 0o644}
                    os.chmod(self.path("in.swf"), modes.get(what, 0o444))
                result = self.run_quillorn(*args, preexec_fn=run_as)
                self.assertEqual((result.status, result.stdout), (1, b""), result)
                self.assertTrue(result.stderr.endswith(b"\n"), result)
                self.assertEqual(result.stderr.count(b"\n"), 1, result)
                if detail is not None:
                    detail = self.path(detail)
                front = self.path(named) if named else None
                if what.startswith("full disk"):
                    # The reason is the system's; the form is what counts.
                    self.assertTrue(result.stderr.startswith(os.fsencode(front) + b": "), result)
                elif what == "input not writable under /O":
                    # The system's reason may follow the text.
                    self.assertTrue(result.stderr.startswith(said(text, front, path=detail)[:-1]), result)
                else:
                    self.assertEqual(result.stderr, said(text, front, path=detail))

    def test_many_failing_inputs_give_a_line_each(self):
        self.put("damaged.swf", self.DAMAGED)
        self.put("text.swf", b"just a text\n")
        result = self.run_quillorn("/O", "missing.swf", "text.swf", "damaged.swf")
        self.assertRun(result, 1, "", expected(NOT_FOUND, path=self.path("missing.swf"))
                       + expected(NOT_SWF, path=self.path("text.swf"))
                       + said(INFLATE_FAILED % "incorrect header check", self.path("damaged.swf")))
        self.assertEqual(result.stderr.count(b"\n"), 3)

    def test_control_bytes_of_a_path_are_shown_as_question_marks(self):
        name = "e\x1b[2J\x7f\n.swf"
        self.put(name, self.DAMAGED)
        shown = self.path("e?[2J??.swf")
        result = self.run_quillorn("/O", name, "missing\x07.swf")
        self.assertRun(result, 1, "", said(INFLATE_FAILED % "incorrect header check", shown)
                       + expected(NOT_FOUND, path=self.path("missing?.swf")))


if __name__ == "__main__":
    unittest.main()
