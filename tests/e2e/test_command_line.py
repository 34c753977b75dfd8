"""The command line and the run sequence, seen from outside."""
import errno
import os
import unittest

import harness
import swfkit
import texts
from harness import WINDOWS, native_path
from texts import (because, MISSING_OPERAND, NO_INPUT, NO_OUTPUT, NOT_FOUND, NOT_OPENED, OPEN_FAILED, SAME_FILE,
                   TOO_FEW_ARGUMENTS, V8, V8_CONVERTED, V9, V9_REVERTED, expected, report, skip_notice)


class UsageAndArguments(harness.Case):
    # (arguments, status, stdout, stderr, files that must exist afterwards
    # with their content, files that must not exist)
    CASES = ([
        # The console program's usage text, and its reports of a missing path.
        ([], 0, TOO_FEW_ARGUMENTS, "", {}, []),
        (["in.swf"], 0, TOO_FEW_ARGUMENTS, "", {"in.swf": V8}, []),
        (["/O"], 0, TOO_FEW_ARGUMENTS, "", {}, []),
        (["/R", "in.swf"], 1, "", NO_OUTPUT, {"in.swf": V8}, []),
        (["/C", "in.swf"], 1, "", NO_OUTPUT, {"in.swf": V8}, []),
        (["/R", "/C"], 1, "", NO_INPUT, {}, []),
    ] if WINDOWS else [
        # A missing operand, as other commands say it, before anything is done.
        ([], 2, "", MISSING_OPERAND, {}, []),
        (["in.swf"], 2, "", MISSING_OPERAND, {"in.swf": V8}, ["in.swf.bak"]),
        (["/O"], 2, "", MISSING_OPERAND, {}, []),
        (["/R", "in.swf"], 2, "", MISSING_OPERAND, {"in.swf": V8}, []),
        (["/C", "in.swf"], 2, "", MISSING_OPERAND, {"in.swf": V8}, []),
        (["/R", "/C"], 2, "", MISSING_OPERAND, {}, []),
        (["-u"], 2, "", MISSING_OPERAND, {}, []),
    ]) + [
        (["/C", "in.swf", "out.swf"], 0, "", "", {"out.swf": V8_CONVERTED}, []),
        (["/c", "in.swf", "out.swf"], 0, "", "", {"out.swf": V8_CONVERTED}, []),
    ] + ([
        # Windows ignores an unknown option and takes "-" as a path (POSIX
        # refuses both: test_linux).
        (["/c", "/x", "in.swf", "out.swf"], 0, "", "", {"out.swf": V8_CONVERTED}, []),
        (["-in.swf", "out.swf"], 1, "", lambda case: expected(
            NOT_FOUND, path=native_path(case.path("-in.swf"))), {}, ["out.swf"]),
        # A bare "/" is an ignored option on Windows ...
        (["in.swf", "/"], 1, "", NO_OUTPUT, {}, []),
        # ... and a third path is ignored there (POSIX refuses it: test_linux).
        (["in.swf", "out.swf", "third.swf"], 0, "", "", {"out.swf": V8_CONVERTED}, ["third.swf"]),
    ] if WINDOWS else [
        # ... and a path (the root directory) on POSIX.
        (["in.swf", "/"], 1, *report(because(OPEN_FAILED, errno.EISDIR), "/"), {}, []),
    ])

    def test_table(self):
        for args, status, stdout, stderr, after, absent in self.CASES:
            with self.subcase(args=args):
                self.put("in.swf", V8)
                result = self.run_quillorn(*args)
                if callable(stderr):
                    stderr = stderr(self)
                self.assertRun(result, status, stdout, stderr)
                for name, data in after.items():
                    self.assertEqual(self.get(name), data, name)
                for name in absent:
                    self.assertFalse(os.path.exists(self.path(name)), name)
                self.assertEqual(self.temp_files(), [])

    def test_revert_option_acts_the_same_before_and_after_the_paths(self):
        self.put("in.swf", V9)
        self.assertRun(self.run_quillorn("/R", "in.swf", "before.swf"))
        self.assertRun(self.run_quillorn("in.swf", "after.swf", "/r"))
        self.assertEqual(self.get("before.swf"), V9_REVERTED)
        self.assertEqual(self.get("after.swf"), V9_REVERTED)

    def test_paths_with_spaces_and_absolute_paths(self):
        src = self.put("in put.swf", V8)
        self.assertRun(self.run_quillorn(src, os.path.join(self.dir, "out put.swf")))
        self.assertEqual(self.get("out put.swf"), V8_CONVERTED)


class Refusals(harness.Case):
    def test_a_missing_input_is_named_by_its_qualified_path_without_a_line_break(self):
        result = self.run_quillorn("sub/../missing.swf", "out.swf")
        # Windows folds ".." as text; POSIX puts the current directory in
        # front and nothing else, since the kernel resolves ".." after links.
        shown = native_path(self.path("missing.swf")) if WINDOWS else self.path("sub/../missing.swf")
        self.assertRun(result, 1, "", expected(NOT_FOUND, path=shown))
        self.assertFalse(os.path.exists(self.path("out.swf")))

    def test_two_spellings_of_one_path_are_refused(self):
        self.put("in.swf", V8)
        os.mkdir(self.path("sub"))
        for output in ["in.swf", "./in.swf", os.path.join(self.dir, "in.swf"), "sub/../in.swf"]:
            with self.subTest(output=output):
                self.assertRun(self.run_quillorn("in.swf", output), 1,
                               *report(SAME_FILE, self.path("in.swf")))
                self.assertEqual(self.get("in.swf"), V8)

    @unittest.skipIf(WINDOWS, "links made with POSIX calls")
    def test_links_to_the_input_are_refused(self):
        self.put("in.swf", V8)
        os.link(self.path("in.swf"), self.path("hard.swf"))
        os.symlink("in.swf", self.path("soft.swf"))
        for output in ["hard.swf", "soft.swf"]:
            with self.subTest(output=output):
                self.assertRun(self.run_quillorn("in.swf", output), 1,
                               *report(SAME_FILE, self.path("in.swf")))
                self.assertEqual(self.get("in.swf"), V8)

    def test_an_input_that_is_a_directory_cannot_be_opened(self):
        os.mkdir(self.path("dir.swf"))
        result = self.run_quillorn("dir.swf", "out.swf")
        self.assertRun(result, 1, "", expected(because(NOT_OPENED, errno.EISDIR), path=native_path(self.path("dir.swf"))))
        self.assertFalse(os.path.exists(self.path("out.swf")))

    def test_an_unreadable_input_cannot_be_opened(self):
        preexec = harness.unprivileged_or_skip(self)
        self.put("in.swf", V8)
        os.chmod(self.path("in.swf"), 0o200)
        result = self.run_quillorn("in.swf", "out.swf", preexec_fn=preexec)
        self.assertRun(result, 1, "", expected(because(NOT_OPENED, errno.EACCES), path=native_path(self.path("in.swf"))))
        self.assertFalse(os.path.exists(self.path("out.swf")))

    def test_an_output_that_cannot_be_created_is_reported_by_initialize(self):
        self.put("in.swf", V8)
        result = self.run_quillorn("in.swf", "no/such/dir/out.swf")
        self.assertRun(result, 1, *report(because(OPEN_FAILED, errno.ENOENT), self.path("no/such/dir/out.swf")))

    @unittest.skipIf(WINDOWS, "POSIX path rules")
    def test_options_are_only_a_slash_and_one_character(self):
        # "/Overwrite" and any absolute path are paths here, never /O.
        src = self.put("in.swf", V8)
        result = self.run_quillorn("/Overwrite", src)
        self.assertRun(result, 1, "", expected(NOT_FOUND, path="/Overwrite"))
        self.assertEqual(self.get("in.swf"), V8)

    @unittest.skipIf(WINDOWS, "POSIX paths are not limited to 260 bytes")
    def test_long_paths_are_never_cut(self):
        deep = self.dir
        for _ in range(12):
            deep = os.path.join(deep, "d" * 30)
        os.makedirs(deep)
        src = os.path.join(deep, "in.swf")
        with open(src, "wb") as f:
            f.write(V8)
        self.assertRun(self.run_quillorn(src, os.path.join(deep, "out.swf")))
        with open(os.path.join(deep, "out.swf"), "rb") as f:
            self.assertEqual(f.read(), V8_CONVERTED)
        missing = os.path.join(deep, "missing.swf")
        self.assertRun(self.run_quillorn(missing, "out.swf"), 1, "", expected(NOT_FOUND, path=missing))


class EmptyOutputGuard(harness.Case):
    def test_an_empty_file_the_run_did_not_open_is_kept(self):
        # A marker, a placeholder, a file a build expects: still the user's.
        cases = [
            ("missing input", ["missing.swf", "keep.swf"], "keep.swf"),
            ("refused by the version gate", ["in9.swf", "keep.txt"], "keep.txt"),
            ("the input itself", ["e.swf", "./e.swf"], "e.swf"),
        ]
        for what, args, kept in cases:
            with self.subcase(what):
                self.put("in9.swf", V9)
                self.put("e.swf", b"")
                self.put(kept, b"")
                self.run_quillorn(*args)
                self.assertEqual(self.get(kept), b"")

    @unittest.skipIf(WINDOWS, "POSIX links")
    def test_a_link_at_the_output_is_kept(self):
        self.put("target", b"")
        os.symlink("target", self.path("out.swf"))
        self.put("in9.swf", V9)
        for args in (["missing.swf", "out.swf"], ["in9.swf", "out.swf"]):
            with self.subTest(args=args):
                self.run_quillorn(*args)
                self.assertTrue(os.path.islink(self.path("out.swf")))
                self.assertEqual(self.get("target"), b"")

    @unittest.skipIf(WINDOWS, "a file size limit")
    def test_an_output_the_run_opened_and_left_empty_is_removed(self):
        self.put("in.swf", V8)
        result = self.run_quillorn("in.swf", "out.swf", preexec_fn=harness.with_file_size_limit(0))
        self.assertEqual(result.status, 1, result)
        self.assertFalse(os.path.exists(self.path("out.swf")))

    def test_a_file_with_content_at_the_output_is_left_alone(self):
        self.put("in9.swf", V9)
        self.put("out.swf", b"x")
        self.assertRun(self.run_quillorn("in9.swf", "out.swf"), 0, "", skip_notice(self.path("in9.swf"), V9))
        self.assertEqual(self.get("out.swf"), b"x")

    @unittest.skipIf(WINDOWS, "POSIX devices")
    def test_a_device_at_the_output_is_never_removed(self):
        self.put("in.swf", V8)
        self.put("in9.swf", V9)
        null = os.stat("/dev/null")
        self.assertRun(self.run_quillorn("in.swf", "/dev/null"))
        self.assertRun(self.run_quillorn("in9.swf", "/dev/null"), 0, "", skip_notice(self.path("in9.swf"), V9))
        self.assertEqual(os.stat("/dev/null").st_rdev, null.st_rdev)


@unittest.skipIf(WINDOWS, "the POSIX command line")
class LinuxOptions(harness.Case):
    """Every option has a short form; getopt_long says what is wrong with
    an option in its own words, and the help is pointed at."""
    def test_short_forms_do_what_their_long_forms_do(self):
        # (short, long, input, what the input becomes, other files afterwards)
        cases = [
            (["-i"], ["--in-place"], V8, V8_CONVERTED, {}),
            (["-i", "-R"], ["--in-place", "--revert"], V9, V9_REVERTED, {}),
            (["-ia"], ["--in-place", "--attributes-first"], texts.V9_AS_AVM1, texts.V9_AS_AVM1_CONVERTED, {}),
            (["-ib"], ["--in-place", "--backup"], V8, V8_CONVERTED, {"in.swf.bak": V8}),
            (["-l"], ["--list"], V8, V8, {}),
            (["-n"], ["--dry-run"], V8, V8, {}),
            (["-ir"], ["--in-place", "--recursive"], V8, V8_CONVERTED, {}),
        ]
        for short, long, data, after, others in cases:
            for args in (short, long):
                with self.subcase(args=args):
                    for name in ("in.swf", "in.swf.bak"):
                        if os.path.exists(self.path(name)):
                            os.remove(self.path(name))
                    self.put("in.swf", data)
                    result = self.run_quillorn(*args, "in.swf")
                    self.assertEqual(result.status, 0, result)
                    self.assertEqual(self.get("in.swf"), after)
                    for name, content in others.items():
                        self.assertEqual(self.get(name), content)
                    listed = result.stdout.startswith(b"path\tkind")
                    self.assertEqual(listed, args[0] in ("-l", "-n", "--list", "--dry-run"), result)

    def test_undo_by_its_short_and_long_form(self):
        for args in (["-u"], ["--undo"], ["/U"]):
            with self.subcase(args=args):
                self.put("in.swf", V8)
                self.assertRun(self.run_quillorn("-ib", "in.swf"))
                self.assertRun(self.run_quillorn(*args, "in.swf"))
                self.assertEqual(self.get("in.swf"), V8)
                self.assertFalse(os.path.exists(self.path("in.swf.bak")))

    def test_quiet_drops_the_warnings_and_the_notices(self):
        no_first_tag = texts.fws(8, texts.movie([]))
        self.put("a.swf", no_first_tag)
        self.put("v9.swf", V9)
        self.assertRun(self.run_quillorn("-q", "a.swf", "out.swf"))
        self.assertRun(self.run_quillorn("--quiet", "v9.swf", "out9.swf"))
        self.assertFalse(os.path.exists(self.path("out9.swf")))
        # Without it both are said.
        self.assertRun(self.run_quillorn("a.swf", "out.swf"), 0, "", texts.first_tag_warning(self.path("a.swf")))

    def test_refused_options_and_missing_operands(self):
        # getopt_long's own words (glibc's, in English here), then the help's pointer.
        cases = [
            (["--ver"], b"option '--ver' is ambiguous; possibilities: '--version' '--verbose'\n"
                        + texts.TRY_HELP_EN.encode()),
            (["--in-place=yes", "in.swf"], b"option '--in-place' doesn't allow an argument\n"
                                           + texts.TRY_HELP_EN.encode()),
            (["--nope", "in.swf"], b"unrecognized option '--nope'\n" + texts.TRY_HELP_EN.encode()),
            (["-X", "in.swf"], b"invalid option -- 'X'\n" + texts.TRY_HELP_EN.encode()),
            (["/z", "in.swf"], expected(texts.UNKNOWN_SLASH_OPTION_EN, "/z")),
            (["-", "in.swf"], expected(texts.UNKNOWN_OPTION_EN, "-")),
            ([], expected(texts.MISSING_OPERAND_EN)),
            (["in.swf"], expected(texts.MISSING_OPERAND_EN)),
            (["-a", "in.swf"], expected(texts.MISSING_OPERAND_EN)),
        ]
        for args, stderr in cases:
            with self.subcase(args=args):
                self.put("in.swf", V8)
                result = self.run_quillorn(*args, env={"LC_ALL": "C"})
                self.assertRun(result, 2, "", stderr)
                self.assertEqual(sorted(set(os.listdir(self.dir)) - {"tmp"}), ["in.swf"])
                self.assertEqual(self.get("in.swf"), V8)
        # A path that begins with "/" after "--" or as "./" is a path.
        self.put("z", V8)
        self.assertRun(self.run_quillorn("--", "/" + os.path.relpath(self.path("z"), "/"), "out.swf"))
        self.assertEqual(self.get("out.swf"), V8_CONVERTED)

    def test_the_help_fits_in_80_columns(self):
        import unicodedata
        for locale, help_text in (("C", texts.HELP_EN), (None, texts.HELP)):
            for line in help_text.split("\n"):
                width = sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)
                self.assertLessEqual(width, 80, line)
        self.assertRun(self.run_quillorn("--help", env={"LC_ALL": "C"}), 0, expected(texts.HELP_EN))


@unittest.skipIf(WINDOWS, "the POSIX program's English texts")
class EnglishMessages(harness.Case):
    """Every English message, triggered: it begins with the program's name,
    names no class or function, writes SWF in capitals, and one caused by a
    failed system call ends with the system's reason."""
    def setUp(self):
        super().setUp()
        self.put("in.swf", V8)
        self.put("v15.swf", texts.V9_AS_AVM1[:3] + b"\x0f" + texts.V9_AS_AVM1[4:])
        cut = swfkit.cws(8, texts.movie([texts.file_attributes(0)]) + bytes(range(256)) * 64)
        self.put("cut.swf", cut[:len(cut) // 2])
        self.put("notes.swf", b"just some notes")
        self.put("zws.swf", b"ZWS\x0a" + b"\x20\x00\x00\x00" + bytes(24))
        os.mkdir(self.path("out"))
        os.mkfifo(self.path("fifo.swf"))

    def test_the_table(self):
        v9 = texts.V9_AS_AVM1_CONVERTED
        # (arguments, status, the English text after "quillorn: ", or a
        # prefix of it; whether the system's reason ends it)
        cases = [
            (["missing.swf", "out.swf"], 1, "cannot find the input file %s" % self.path("missing.swf"), True),
            (["in.swf", "nodir/out.swf"], 1, "cannot create the output file %s" % self.path("nodir/out.swf"),
             True),
            (["in.swf", "out"], 1, "cannot create the output file %s" % self.path("out"), True),
            (["cut.swf", "o.swf"], 1, "%s: the compressed data ends too early" % self.path("cut.swf"), False),
            (["notes.swf", "o.swf"], 1, "the input file %s is not a SWF file" % self.path("notes.swf"), False),
            (["/R", "zws.swf", "o.swf"], 1, "cannot decode the LZMA data of the input file %s"
             % self.path("zws.swf"), False),
            (["in.swf", "./in.swf"], 1, "%s: the input and the output are the same file" % self.path("in.swf"),
             False),
            (["in.swf", "a.swf", "b.swf"], 1, "too many files", False),
            (["v15.swf", "o.swf"], 0, "%s: not converted: its Version 15 already suits AVM2 (a player runs it "
             "as AVM1: --attributes-first converts it)" % self.path("v15.swf"), False),
            (["-u", "in.swf", "-i"], 2, "/U (--undo) goes with /S and -v alone", False),
            (["-r", "in.swf", "o.swf"], 2, "/S (--recursive) goes with", False),
            ([], 2, "missing operand", False),
            (["-", "o.swf"], 2, "unrecognized option '-'", False),
            (["out", "o.swf"], 1, "cannot open the input file %s" % self.path("out"), True),
            (["-i", "fifo.swf"], 1, "the input file %s is not a regular file" % self.path("fifo.swf"), False),
            (["in.swf", "fifo.swf"], 1, "the output file %s is a pipe" % self.path("fifo.swf"), False),
            (["-i", ""], 1, "cannot resolve the path ''", False),
            (["-v", "-R", "in.swf", "o.swf"], 0, "%s: not reverted: its Version 8 is below 9 already"
             % self.path("in.swf"), False),
        ]
        for args, status, text, reason in cases:
            with self.subTest(args=args):
                result = self.run_quillorn(*args, env={"LC_ALL": "C"})
                self.assertEqual(result.status, status, result)
                first = result.raw_stderr.split(b"\n")[0].decode()
                self.assertTrue(first.startswith("quillorn: " + text), first)
                self.assertNotRegex(first, r"::|\(\)|CSwf|Swf |zlib")
                if reason:
                    self.assertRegex(first, r" \([^()]+\)$")
        # The backup refusals, and a write that the system refused.
        self.put("b.swf", V8)
        self.put("b.swf.bak", V9)
        result = self.run_quillorn("-ib", "b.swf", env={"LC_ALL": "C"})
        self.assertEqual(result.raw_stderr, ("quillorn: %s: the backup file %s.bak exists already, so it is not "
                                             "converted\n" % (self.path("b.swf"), self.path("b.swf"))).encode())
        self.put("c.swf", v9)
        self.put("c.swf.bak", texts.fws(7, texts.movie([swfkit.tag(9, b"\x01\x02\x03")])))
        result = self.run_quillorn("-u", "c.swf", env={"LC_ALL": "C"})
        self.assertEqual(self.get("c.swf"), v9)
        self.assertEqual(result.raw_stderr, ("quillorn: %s was not made from its backup, so it is not put "
                                             "back\n" % self.path("c.swf")).encode())
        big = texts.fws(8, texts.movie([texts.file_attributes(0)]) + bytes(200000))
        self.put("big.swf", big)
        result = self.run_quillorn("big.swf", "o.swf", env={"LC_ALL": "C"},
                                   preexec_fn=harness.with_file_size_limit(4096))
        self.assertEqual(result.raw_stderr, ("quillorn: cannot write the output file %s (%s)\n"
                                             % (self.path("o.swf"), texts.system_text(errno.EFBIG, "C"))).encode())


    def test_a_folder_that_cannot_be_read(self):
        # As a user whom the permissions bind: a folder that cannot be read.
        preexec = harness.unprivileged_or_skip(self)
        os.makedirs(self.path("tree/closed"))
        self.put("tree/closed/x.swf", V8)
        os.chmod(self.path("tree/closed"), 0)
        self.addCleanup(os.chmod, self.path("tree/closed"), 0o755)
        for path in (self.dir, self.path("tree")):
            os.chmod(path, 0o777)
        result = self.run_quillorn("-i", "-r", "tree", env={"LC_ALL": "C"}, preexec_fn=preexec)
        self.assertEqual(result.raw_stderr, ("quillorn: cannot read the folder %s (%s)\n"
                                             % (self.path("tree/closed"), texts.system_text(errno.EACCES, "C"))
                                             ).encode())


if __name__ == "__main__":
    unittest.main()
