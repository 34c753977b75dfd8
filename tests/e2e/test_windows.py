"""What only the Windows program does: its option rule, paths as Windows
spells them, letter case, the argument vector without wildcards, the
temporary file named as GetTempFileName names it and the console's line
breaks. Names as Japanese users have them: test_windows_names."""
import os
import re
import subprocess
import unittest

import harness
import swfkit
from harness import native_path
from texts import (INPUT_NOT_WRITABLE, NO_INPUT, NOT_FOUND, NOT_REGULAR, SAME_FILE, V8, V8_CONVERTED, V9,
                   V9_REVERTED, WRITE_BACK_FAILED, expected)

# As GetTempFileName makes them: the first three characters of the prefix,
# up to four hexadecimal digits, ".tmp".
TEMP_NAME = re.compile(r"^qui[0-9A-Fa-f]{1,4}\.tmp$")


@unittest.skipUnless(harness.WINDOWS, "the Windows program")
class Windows(harness.Case):
    def test_console_lines_end_in_cr_lf(self):
        usage = self.run_quillorn().stdout
        refusal = self.run_quillorn("/R", "in.swf").stderr
        for name, text in (("usage", usage), ("refusal", refusal)):
            with self.subTest(name):
                self.assertTrue(text.endswith(b"\r\n"), text)
                self.assertNotIn(b"\n", text.replace(b"\r\n", b""))
        self.assertEqual(usage.count(b"\r\n"), 9)

    def test_messages_are_cp932_whatever_the_locale_says(self):
        refusal = "出力ファイルを指定してください\r\n".encode("cp932")
        for env in ({"LC_ALL": "C.UTF-8"}, {"LC_ALL": None, "LANG": "ja_JP.UTF-8"},
                    {"LC_ALL": "ja_JP.SJIS"}):
            with self.subTest(env=env):
                self.assertEqual(self.run_quillorn("/R", "in.swf", env=env).stderr, refusal)

    def test_many_paths_keep_the_windows_rules(self):
        # The first two paths count; the rest are ignored, /O or not.
        self.put("in.swf", V8)
        self.put("second.swf", V8)
        self.assertRun(self.run_quillorn("/O", "in.swf", "second.swf", "third.swf"))
        self.assertEqual((self.get("in.swf"), self.get("second.swf")), (V8_CONVERTED, V8))
        self.assertFalse(os.path.exists(self.path("third.swf")))

    def test_every_argument_with_a_leading_slash_is_an_option(self):
        # Only the second character counts; a bare "/" does nothing.
        cases = [
            (["/Overwrite", "in.swf"], V8, "in.swf", V8_CONVERTED),
            (["in.swf", "/overwrite"], V8, "in.swf", V8_CONVERTED),
            (["/Revert", "/Overwrite", "in.swf"], V9, "in.swf", V9_REVERTED),
            (["/Copy", "in.swf", "/", "out.swf"], V8, "out.swf", V8_CONVERTED),
            (["/X", "/Yes", "in.swf", "out.swf", "/Rz"], V9, "out.swf", V9_REVERTED),
        ]
        for args, data, changed, expected in cases:
            with self.subcase(args=args):
                self.put("in.swf", data)
                self.assertRun(self.run_quillorn(*args))
                self.assertEqual(self.get(changed), expected)
                self.assertEqual(self.temp_files(), [])

    def test_windows_spellings_of_paths(self):
        os.mkdir(self.path("sub"))
        self.put("sub/in.swf", V8)
        cases = [
            ("sub\\in.swf", "sub\\out.swf", "sub/out.swf"),
            ("sub/in.swf", ".\\sub\\..\\out.swf", "out.swf"),
            (native_path(self.path("sub/in.swf")), native_path(self.path("abs.swf")), "abs.swf"),
        ]
        for src, out, written in cases:
            with self.subTest(src=src, out=out):
                self.assertRun(self.run_quillorn(src, out))
                self.assertEqual(self.get(written), V8_CONVERTED)

    def test_spellings_that_differ_in_letter_case_name_the_same_file(self):
        self.put("in.swf", V8)
        for output in ["IN.SWF", "In.swf", native_path(self.path("IN.swf")), ".\\IN.SWF"]:
            with self.subTest(output=output):
                self.assertRun(self.run_quillorn("in.swf", output), 1, "", SAME_FILE)
                self.assertEqual(self.get("in.swf"), V8)
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.swf", "tmp"])

    def test_wildcards_reach_the_program_as_they_are(self):
        # Expanded, "*.swf" would name the one file here and convert it.
        self.put("a.swf", V8)
        for pattern in ["*.swf", "?.swf"]:
            with self.subTest(pattern=pattern):
                result = self.run_quillorn(pattern, "out.swf")
                self.assertRun(result, 1, "", expected(
                    NOT_FOUND, path=native_path(self.dir) + "\\" + pattern))
                self.assertEqual(self.get("a.swf"), V8)
                self.assertFalse(os.path.exists(self.path("out.swf")))

    def test_paths_are_qualified_against_the_current_directory_alone(self):
        # A name that also exists next to the program must not be taken from
        # there: neither as the input nor, worse, as the output to overwrite.
        beside = os.path.join(os.path.dirname(os.path.abspath(harness.BIN)),
                              "quillorn-beside-%d.swf" % os.getpid())
        with open(beside, "wb") as f:
            f.write(V8)
        self.addCleanup(os.remove, beside)
        name = os.path.basename(beside)
        self.put("in.swf", V8)
        self.assertRun(self.run_quillorn("in.swf", name))
        self.assertEqual(self.get(name), V8_CONVERTED)
        os.remove(self.path(name))
        self.assertRun(self.run_quillorn(name, "out.swf"), 1, "",
                       expected(NOT_FOUND, path=native_path(self.path(name))))
        with open(beside, "rb") as f:
            self.assertEqual(f.read(), V8)

    def test_a_device_name_is_no_regular_file(self):
        # Windows keeps these names in every folder, whatever the extension.
        self.put("in.swf", V8)
        for args in (["/O", "NUL"], ["/O", "COM1"], ["nul.swf", "o.swf"], ["/O", "lpt9.swf"]):
            with self.subTest(args=args):
                result = self.run_quillorn(*args)
                self.assertEqual(result.status, 1, result)
                self.assertTrue(result.stderr.endswith(expected(NOT_REGULAR.split("%s")[1])), result)
                self.assertFalse(os.path.exists(self.path("o.swf")))
        self.assertEqual(self.get("in.swf"), V8)
        # A listing says what the conversion says of the same name, and
        # refuses it.
        for name in ("NUL", "com1", "nul.swf"):
            with self.subTest(listing=name):
                said = self.run_quillorn(name, "o.swf").stderr
                result = self.run_quillorn("/L", name)
                self.assertEqual((result.status, result.stderr), (1, said), result)
                self.assertTrue(said.endswith(expected(NOT_REGULAR.split("%s")[1])), said)
                self.assertTrue(result.stdout.rstrip(b"\r\n").endswith(b"\trefuse"), result)

    def test_the_temporary_file_is_named_as_get_temp_file_name_names_it(self):
        # A run that stops before the conversion makes none; a failed
        # conversion removes its unfinished one; a kept result is named so;
        # a success leaves none.
        self.assertRun(self.run_quillorn("/O", "/R"), 1, "", NO_INPUT)
        self.assertEqual(self.temp_files(), [])

        self.put("in.swf", swfkit.cws(8, b"x" * 5000, stream=b"\x78\x9c\x01\x02\x03"))
        self.assertEqual(self.run_quillorn("/O", "in.swf").status, 1)
        self.assertEqual(self.temp_files(), [])

        # Seen while it is there: a second link and a folder where the kept
        # result's name is taken send the result through the temporary directory.
        from test_in_place_safety import big_movie, wait_for
        self.put("in.swf", big_movie(16 << 20))
        os.link(self.path("in.swf"), self.path("link.swf"))
        os.mkdir(self.path(".qui-in.swf.tmp"))
        seen = []
        process = self.start_quillorn("/O", "in.swf")
        wait_for(lambda: seen.extend(self.temp_files()) or seen, process, "the temporary file")
        self.assertRun(harness.finish(process))
        self.assertRegex(seen[0], TEMP_NAME)
        self.assertEqual(self.temp_files(), [])
        os.remove(self.path("link.swf"))
        os.rmdir(self.path(".qui-in.swf.tmp"))

        self.put("in.swf", V8)
        self.assertRun(self.run_quillorn("/O", "in.swf"))
        self.assertEqual(self.get("in.swf"), V8_CONVERTED)
        self.assertEqual(self.temp_files(), [])
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.swf", "tmp"])

    def test_a_read_only_input_is_not_replaced(self):
        path = self.put("in.swf", V8)
        os.chmod(path, 0o444)  # wine maps this to the read-only attribute
        self.addCleanup(os.chmod, path, 0o644)
        result = self.run_quillorn("/O", "in.swf")
        self.assertEqual((result.status, result.stdout), (1, b""), result)
        # Refused before converting; the system's reason may follow the text.
        self.assertTrue(result.stderr.startswith(expected(INPUT_NOT_WRITABLE, path=native_path(path))[:-2]), result)
        self.assertEqual(self.temp_files(), [])
        self.assertEqual(self.get("in.swf"), V8)

    def test_an_output_left_empty_on_a_full_file_system_is_removed(self):
        # The guard removes the file this run opened, and only that one.
        full = self.path("full")
        os.mkdir(full)
        if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", full],
                                               stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("cannot mount a small file system here")
        self.addCleanup(subprocess.run, ["umount", "-l", full])
        with open(os.path.join(full, "filler"), "wb", buffering=0) as f:
            try:
                while True:
                    f.write(b"\x00" * 4096)
            except OSError:
                pass
        self.put("in.swf", V8)
        result = self.run_quillorn("in.swf", native_path(os.path.join(full, "out.swf")))
        self.assertEqual(result.status, 1, result)
        self.assertEqual(sorted(os.listdir(full)), ["filler"])


if __name__ == "__main__":
    unittest.main()
