"""Windows names as a Japanese user has them, under wine with the ANSI code
page 932: names whose CP932 bytes hold a backslash (表 is 0x95 0x5C), names
that CP932 lacks, paths longer than MAX_PATH, a second /O run that waited
for the first, a full drive."""
import os
import signal
import subprocess
import unittest

import harness
import swfkit
from harness import native_path
from swfkit import file_attributes, fws, movie
from test_in_place_safety import big_movie, converted, file_size, stop, wait_for
from texts import BACKUP_NOT_MADE, FIRST_TAG_NOT_FILE_ATTRIBUTES, INPUT_BUSY_WAITING, NOT_FOUND, V8, V8_CONVERTED, expected

# Wine takes the ANSI code page from the locale; scripts/test-windows makes
# ja_JP.UTF-8 in the build directory and names it here.
LOCPATH = os.environ.get("QUILLORN_WINE_LOCPATH", "")
JAPANESE = {"LC_ALL": "ja_JP.UTF-8", "LOCPATH": LOCPATH}

_japanese = None


def japanese_code_page():
    """None where wine runs programs under the ANSI code page 932, else why
    it does not."""
    global _japanese
    if _japanese is None:
        probe = os.environ.get("QUILLORN_CODE_PAGE_PROBE")
        if not LOCPATH or not os.path.isdir(os.path.join(LOCPATH, "ja_JP.UTF-8")):
            _japanese = "no ja_JP.UTF-8 locale (scripts/test-windows makes it with localedef)"
        elif not probe:
            _japanese = "no code page probe built"
        else:
            env = dict(os.environ, **JAPANESE)
            pages = subprocess.run(harness.RUNNER + [probe], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, timeout=120).stdout.split()
            _japanese = "" if pages[:1] == [b"932"] else "GetACP() is %r under ja_JP.UTF-8" % pages
    return _japanese or None


# Names whose CP932 form ends in the byte of a backslash.
BACKSLASH_BYTES = ["表", "ソ", "能", "十"]


def tree(top):
    """Every file and folder under `top`, as paths relative to it."""
    found = []
    for folder, folders, files in os.walk(top):
        for name in folders + files:
            found.append(os.path.relpath(os.path.join(folder, name), top))
    return sorted(found)


def layouts(ch):
    """(input, folders) for a name with `ch`: alone, inside a folder so
    named, and beside a folder so named (where the bytes before the 0x5C
    would make the folder of the input)."""
    return [("データ%s.swf" % ch, []), ("%s/%s.swf" % (ch, ch), [ch]), ("%s.swf" % ch, [ch])]


@unittest.skipUnless(harness.WINDOWS, "the Windows program")
class JapaneseCase(harness.Case):
    def setUp(self):
        super().setUp()
        reason = japanese_code_page()
        if reason:
            self.skipTest(reason)

    def run_quillorn(self, *args, **kwargs):
        kwargs["env"] = dict(JAPANESE, **kwargs.get("env", {}))
        return super().run_quillorn(*args, **kwargs)

    def start_quillorn(self, *args, **kwargs):
        kwargs["env"] = dict(JAPANESE, **kwargs.get("env", {}))
        return super().start_quillorn(*args, **kwargs)

    def put_in(self, name, data, folders=()):
        for folder in folders:
            os.makedirs(self.path(folder), exist_ok=True)
        return self.put(name, data)


class BackslashBytes(JapaneseCase):
    def test_in_place_takes_the_rename_path_and_leaves_nothing_else(self):
        for ch in BACKSLASH_BYTES:
            for name, folders in layouts(ch):
                with self.subcase(name=name):
                    path = self.put_in(name, V8, folders)
                    before = os.stat(path)
                    self.assertEqual(before.st_nlink, 1)
                    self.assertRun(self.run_quillorn("/O", name.replace("/", "\\")))
                    self.assertEqual(self.get(name), V8_CONVERTED)
                    # A new file moved into place, not a copy into the old one.
                    self.assertNotEqual(os.stat(path).st_ino, before.st_ino)
                    self.assertEqual(tree(self.dir), sorted(folders + [os.path.normpath(name), "tmp"]))

    def test_a_kill_during_the_write_back_leaves_the_old_or_the_new_file(self):
        data = big_movie()
        for name, folders in [("データ表.swf", []), ("ソ.swf", ["ソ"]), ("能/能.swf", ["能"])]:
            with self.subcase(name=name):
                path = self.put_in(name, data, folders)
                beside = os.path.dirname(path)
                process = self.start_quillorn("/O", name.replace("/", "\\"))

                def writing_back():
                    # The new file beside the input has begun, wherever it
                    # is made, or the input has been marked for a copy into it.
                    for folder, _, files in os.walk(self.dir):
                        if folder != self.tmp and any(n.lstrip(".").startswith("qui") and file_size(
                                os.path.join(folder, n)) > 0 for n in files):
                            return True
                    try:
                        with open(path, "rb") as f:
                            return f.read(8)[4:] == b"\0\0\0\0"
                    except FileNotFoundError:  # wine's ReplaceFileW, for a moment
                        return False

                # A run that finished first must have left the new file.
                wait_for(lambda: writing_back() or process.poll() is not None, what="the write-back")
                process.kill()
                process.wait()
                left = self.get(name)
                self.assertTrue(left in (data, converted(data)), "the input is now %r..." % left[:8])
                # A stray copy may stay beside the input, in its own folder only.
                strays = [p for p in tree(self.dir) if not os.path.isdir(self.path(p)) and
                          os.path.dirname(self.path(p)) not in (beside, self.tmp)]
                self.assertEqual(strays, [])
                for folder in folders:
                    if self.path(folder) != beside:
                        self.assertEqual(os.listdir(self.path(folder)), [])


class OutsideCp932(JapaneseCase):
    # What a best fit would make of the names: each decoy must stay as it is.
    DECOY = fws(8, movie([file_attributes(0x00)]) + b"decoy")

    def test_exactly_the_file_named_is_read_or_written(self):
        cases = [
            # (arguments, files before, the file that must be the result)
            (["résumé.swf", "한국.swf"], {"résumé.swf": V8}, "한국.swf"),
            (["in.swf", "résumé.swf"], {"in.swf": V8}, "résumé.swf"),
            (["/O", "café.swf"], {"café.swf": V8}, "café.swf"),
            (["/O", "한.swf"], {"한.swf": V8}, "한.swf"),
        ]
        decoys = ["resume.swf", "cafe.swf", "?.swf"]
        for args, files, result in cases:
            with self.subcase(args=args):
                for name, data in files.items():
                    self.put(name, data)
                for decoy in decoys:
                    self.put(decoy, self.DECOY)
                self.assertRun(self.run_quillorn(*args))
                self.assertEqual(self.get(result), V8_CONVERTED)
                for decoy in decoys:
                    self.assertEqual(self.get(decoy), self.DECOY, decoy)
                self.assertEqual(self.temp_files(), [])

    def test_messages_show_a_question_mark_for_each_character_cp932_lacks(self):
        shown = native_path(self.dir) + "\\r?sum?-?表?.swf"
        self.assertRun(self.run_quillorn("résumé-한表😀.swf", "out.swf"), 1, "",
                       expected(NOT_FOUND, path=shown))
        # A movie without FileAttributes: the warning names the input.
        self.put("résumé-한表😀.swf", fws(8, movie([swfkit.tag(1)])))
        self.assertRun(self.run_quillorn("/O", "résumé-한表😀.swf"), 0, "",
                       expected(FIRST_TAG_NOT_FILE_ATTRIBUTES, path=shown))


class LongPaths(JapaneseCase):
    def long_name(self, length=300):
        """A relative path whose qualified form is `length` characters long,
        through folders of Japanese names (each well within a host file
        system's 255 bytes)."""
        left = length - len(native_path(self.dir)) - 1
        parts = []
        while left > 60 + 10:
            parts.append("ソフト表示" * 10)  # 50 characters, 150 bytes
            left -= 51
        parts.append("x" * (left - 4) + ".swf")
        os.makedirs(self.path("/".join(parts[:-1])), exist_ok=True)
        name = "\\".join(parts)
        self.assertEqual(len(native_path(self.dir) + "\\" + name), length)
        return name

    def test_a_path_of_300_characters_as_input_output_and_in_place(self):
        for role in ["input", "output", "in place", "in place, absolute"]:
            with self.subcase(role=role):
                name = self.long_name()
                host = name.replace("\\", "/")
                self.put("in.swf" if role == "output" else host, V8)
                if role == "input":
                    args, result = [name, "out.swf"], "out.swf"
                elif role == "output":
                    args, result = ["in.swf", name], host
                elif role == "in place":
                    args, result = ["/O", name], host
                else:
                    args, result = ["/O", native_path(self.dir) + "\\" + name], host
                self.assertRun(self.run_quillorn(*args))
                self.assertEqual(self.get(result), V8_CONVERTED)
                self.assertEqual(self.temp_files(), [])

    def test_a_long_path_takes_the_rename(self):
        # Past what wine's GetFinalPathNameByHandleW can tell, the folder
        # comes from the path itself: ReplaceFileW puts a new file there
        # (another file index), and the room for an inserted tag is known.
        for options, before in (([], V8), (["/A"], fws(8, movie([swfkit.tag(9, b"\x00\x00\x00")])))):
            with self.subcase(options=options):
                # What the same conversion writes under a short name.
                self.put("short.swf", before)
                self.assertRun(self.run_quillorn(*options, "short.swf", "after.swf"))
                after = self.get("after.swf")
                self.assertNotEqual(after, before)
                name = self.long_name()
                host = name.replace("\\", "/")
                self.put(host, before)
                index = os.stat(self.path(host)).st_ino
                self.assertRun(self.run_quillorn("/O", *options, name))
                self.assertEqual(self.get(host), after)
                self.assertNotEqual(os.stat(self.path(host)).st_ino, index)
                self.assertEqual(self.temp_files(), [])

    def test_a_backup_whose_name_the_folder_cannot_take(self):
        # 251 characters, 253 bytes on the host: NAME.bak is past the 255
        # bytes a host file name may have. The input must stay as it was,
        # nothing be left beside it, and a second run say the same.
        name = "表" + "a" * 246 + ".swf"
        self.assertEqual(len(name), 251)
        path = self.put(name, V8)
        shown = native_path(path) + ".bak"
        # The new file beside that would take the input's place, then (with
        # a second link) the copy into the input.
        for links in ([], ["link.swf"]):
            for name_of_link in links:
                os.link(path, self.path(name_of_link))
            for _ in range(2):
                self.assertRun(self.run_quillorn("/O", "/B", name), 1, "", expected(BACKUP_NOT_MADE, path=shown))
                self.assertEqual(self.get(name), V8)
                self.assertEqual(sorted(os.listdir(self.dir)), sorted([name, "tmp"] + links))
                self.assertEqual(self.temp_files(), [])
        os.remove(self.path("link.swf"))
        # A name that takes ".bak" gets its backup.
        short = "表" + "a" * 244 + ".swf"  # 251 bytes, and 255 with ".bak"
        self.put(short, V8)
        self.assertRun(self.run_quillorn("/O", "/B", short))
        self.assertEqual((self.get(short), self.get(short + ".bak")), (V8_CONVERTED, V8))
        self.assertEqual(sorted(os.listdir(self.dir)), sorted([name, short, short + ".bak", "tmp"]))

    def test_a_long_path_is_shown_without_the_long_form(self):
        name = self.long_name()
        self.assertRun(self.run_quillorn(name, "out.swf"), 1, "",
                       expected(NOT_FOUND, path=native_path(self.dir) + "\\" + name))


class SecondRun(JapaneseCase):
    """A second /O run that waits for the first's lock on a file the first
    converts by the copy into it (the second hard link makes it copy)."""

    def test_the_second_run_judges_the_file_as_the_first_left_it(self):
        data = big_movie()
        for second_args, result in [(["/O"], converted(data)), (["/O", "/R"], data)]:
            with self.subcase(second=second_args):
                path = self.put("表.swf", data)
                os.link(path, self.path("link.swf"))
                first = self.start_quillorn("/O", "表.swf")
                wait_for(lambda: file_size(self.temp_path()) > 0, first, "the kept result to grow")
                stop(first)
                os.mkdir(self.path("tmp2"))
                second = self.start_quillorn(*second_args, "表.swf", env={"TMPDIR": self.path("tmp2")})
                # It says that it waits, and waits, having made nothing.
                waiting = expected(INPUT_BUSY_WAITING, path=native_path(path))
                self.assertEqual(second.stderr.readline(), waiting)
                self.assertEqual(os.listdir(self.path("tmp2")), [])
                self.assertIsNone(second.poll())
                os.kill(first.pid, signal.SIGCONT)
                self.assertRun(harness.finish(first))
                self.assertRun(harness.finish(second))
                self.assertEqual(self.get("表.swf"), result)
                self.assertEqual(self.get("link.swf"), result)
                self.assertEqual((self.temp_files(), os.listdir(self.path("tmp2"))), ([], []))

    def temp_path(self):
        # The kept result beside the input.
        names = [n for n in os.listdir(self.dir) if n.startswith(".qui-")]
        return os.path.join(self.dir, names[0]) if len(names) == 1 else ""


class FullDrive(JapaneseCase):
    def full_drive(self, size="128k"):
        """A small file system mapped as a drive letter: its host path and
        the letter."""
        prefix = os.environ.get("WINEPREFIX")
        if not prefix or os.geteuid() != 0:
            self.skipTest("needs root to mount and the wine prefix to map a drive")
        full = self.path("full")
        os.mkdir(full)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", full],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a small file system here")
        self.addCleanup(subprocess.run, ["umount", "-l", full])
        letter = self.free_drive_letter(prefix)
        drive = os.path.join(prefix, "dosdevices", letter + ":")
        os.symlink(full, drive)
        self.addCleanup(os.remove, drive)
        return full, letter

    def test_a_cws_output_on_a_full_drive_says_the_disk_is_full(self):
        full, letter = self.full_drive()
        body = movie([file_attributes(0x00)]) + os.urandom(1 << 20)
        self.put("in.swf", swfkit.cws(8, body))
        result = self.run_quillorn("in.swf", letter.upper() + ":\\out.swf")
        self.assertEqual(result.status, 1)
        self.assertIn("ディスクの空き領域が足りません。".encode("cp932"), result.stdout + result.stderr)

    def test_every_fill_point_says_the_disk_is_full(self):
        # The drive fills in the header's first write, in the body's
        # buffered writes, and in the last write of the commit; for both
        # encoders the reason is the disk's, never the C runtime's.
        full, letter = self.full_drive("256k")
        payload = movie([file_attributes(0x00)]) + os.urandom(200 << 10)
        movies = {"FWS": fws(8, payload), "CWS": swfkit.cws(8, payload)}
        for kind, data in movies.items():
            self.put("in.swf", data)
            for room in (0, 4 << 10, 64 << 10, 128 << 10, len(data) - (8 << 10)):
                with self.subTest(kind=kind, room=room):
                    filler = os.path.join(full, "filler")
                    with open(filler, "wb") as f:
                        try:  # as much as the drive takes, up to its size less the room
                            f.write(b"\x00" * ((256 << 10) - room))
                        except OSError:
                            pass
                    result = self.run_quillorn("in.swf", letter.upper() + ":\\out.swf")
                    left = b""
                    if os.path.exists(os.path.join(full, "out.swf")):
                        with open(os.path.join(full, "out.swf"), "rb") as f:
                            left = f.read()
                    for name in os.listdir(full):
                        os.remove(os.path.join(full, name))
                    self.assertEqual(result.status, 1, result)
                    # What is left of the output never passes for a movie:
                    # its FileLength is 0, the last buffer lost or not.
                    self.assertIn(left[4:8], (b"", b"\0\0\0\0"), (len(left), len(data)))
                    said = result.stdout + result.stderr
                    self.assertTrue(said.endswith("ディスクの空き領域が足りません。\r\n".encode("cp932")), result)

    def test_a_backup_on_a_full_drive_is_refused_and_leaves_nothing(self):
        # The result does not fit beside the input and goes through the
        # temporary folder; FILE.bak cannot be had on the drive, so the
        # input is not converted, and no copy of the result stays anywhere.
        full, letter = self.full_drive("256k")
        payload = movie([file_attributes(0x00)]) + os.urandom(100 << 10)
        for kind, data in (("FWS", fws(8, payload)), ("CWS", swfkit.cws(8, payload))):
            with self.subTest(kind=kind):
                path = os.path.join(full, "in.swf")
                with open(path, "wb") as f:
                    f.write(data)
                filler = os.path.join(full, "filler")
                with open(filler, "wb") as f:
                    try:
                        f.write(b"\x00" * (256 << 10))
                    except OSError:
                        pass
                result = self.run_quillorn("/O", "/B", letter.upper() + ":\\in.swf")
                self.assertRun(result, 1, "", expected(BACKUP_NOT_MADE, path=letter.upper() + ":\\in.swf.bak"))
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), data)
                self.assertEqual(sorted(os.listdir(full)), ["filler", "in.swf"])
                self.assertEqual(self.temp_files(), [])
                for name in os.listdir(full):
                    os.remove(os.path.join(full, name))

    @staticmethod
    def free_drive_letter(prefix):
        for letter in "qrstuvwxy":
            if not os.path.lexists(os.path.join(prefix, "dosdevices", letter + ":")):
                return letter
        raise unittest.SkipTest("no free drive letter in the wine prefix")


if __name__ == "__main__":
    unittest.main()
