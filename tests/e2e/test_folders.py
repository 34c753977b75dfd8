"""/S (-r, --recursive on Linux) with /O or /L: a folder stands for every
regular .swf file below it, in any letter case, sorted, links not followed,
the program's own .qui files passed over; a file stands for itself. A folder
that cannot be read is said, and the run goes on."""
import errno
import fcntl
import os
import subprocess
import termios
import types
import unittest

import harness
import texts
from harness import native_path
from swfkit import Swf, cws, file_attributes, fws, movie, plays_as_avm2, tag
from test_in_place_safety import wait_for
from test_windows_in_place import Holder
from texts import expected

SEP = "\\" if harness.WINDOWS else "/"
BACKGROUND = tag(9, b"\x01\x02\x03")

V8 = fws(8, movie([file_attributes(0x00)]))
V6_NO_FA = fws(6, movie([BACKGROUND]))
V10_AVM1 = cws(10, movie([BACKGROUND, file_attributes(0x00)]))
V10_AVM2 = fws(10, movie([file_attributes(0x08)]))


def listed(result):
    """(path, verdict) of each line of a listing after its header."""
    lines = result.stdout.replace(b"\r\n", b"\n").split(b"\n")
    return [(line.split(b"\t")[0], line.split(b"\t")[-1].decode()) for line in lines[1:] if line]


class TreeCase(harness.Case):
    def tree(self, files):
        for name, data in files.items():
            path = self.path(name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)

    def shown(self, relative):
        """A path below the case's folder as the program lists it."""
        return expected("%s", native_path(self.path(relative)))

    def in_walk_order(self, relatives):
        # Sorted by the bytes of the paths the program joins.
        return sorted(relatives, key=lambda r: r.replace("/", SEP).encode("utf-8"))


class Folders(TreeCase):
    def test_a_tree_lists_and_converts_the_same_files(self):
        taken = {
            "assets/a.swf": V8,
            "assets/B.SWF": V6_NO_FA,
            "assets/sub/c.swf": V10_AVM2,  # plays as AVM2 already: listed, skipped
            "assets/sub/deeper/d.Swf": V10_AVM1,
            "assets/folder.swf/g.swf": V8,  # a folder whose name ends in .swf is walked
        }
        passed_over = {
            "assets/notes.txt": V8,
            "assets/a.swf.txt": V8,
            "assets/.qui5b.swf": V8,
            "assets/.qui5a.tmp": V8,
            "outside/e.swf": V8,
        }
        self.tree(dict(taken, **passed_over, **{"beside.swf": V6_NO_FA}))
        if not harness.WINDOWS:
            os.symlink(os.path.join("..", "..", "outside"), self.path("assets/sub/link"))
            os.symlink("a.swf", self.path("assets/linkfile.swf"))
        order = ["beside.swf"] + self.in_walk_order(taken)

        listing = self.run_quillorn("/L", "/S", "beside.swf", "assets")
        self.assertEqual((listing.status, listing.stderr), (0, b""), listing)
        lines = listed(listing)
        self.assertEqual([path for path, _ in lines], [self.shown(r) for r in order])

        converted = self.run_quillorn("/O", "/A", "/S", "beside.swf", "assets")
        self.assertRun(converted)
        changed = []
        for relative in order:
            data = self.get(relative)
            before = dict(taken, **{"beside.swf": V6_NO_FA})[relative]
            if data != before:
                changed.append(relative)
                self.assertTrue(plays_as_avm2(Swf(data).body), relative)
        # What the listing said would be converted is what was converted.
        self.assertEqual(changed, [r for r, (_, verdict) in zip(order, lines) if verdict != "skip"])
        self.assertEqual(changed, [r for r in order if r != "assets/sub/c.swf"])
        for relative, data in passed_over.items():
            self.assertEqual(self.get(relative), data, relative)
        self.assertEqual(self.temp_files(), [])

    def test_every_spelling_of_the_option(self):
        self.tree({"assets/a.swf": V8, "assets/sub/b.swf": V8})
        spellings = ["/S", "/s"] + ([] if harness.WINDOWS else ["-r", "--recursive"])
        first = None
        for spelling in spellings:
            with self.subTest(spelling):
                result = self.run_quillorn("/L", spelling, "assets")
                self.assertEqual((result.status, result.stderr), (0, b""), result)
                self.assertEqual(len(listed(result)), 2)
                first = first or result.stdout
                self.assertEqual(result.stdout, first)

    def test_without_the_option_a_folder_is_no_input(self):
        self.tree({"assets/a.swf": V8})
        folder = native_path(self.path("assets"))
        result = self.run_quillorn("/O", "assets")
        self.assertRun(result, 1, stderr=expected(texts.NOT_REGULAR, folder))
        result = self.run_quillorn("/L", "assets")
        self.assertEqual((result.status, listed(result)), (1, [(self.shown("assets"), "refuse")]))
        self.assertEqual(self.get("assets/a.swf"), V8)

    def test_the_option_needs_a_run_that_takes_many_inputs(self):
        # A conversion into one output has no folder to write into.
        self.tree({"assets/a.swf": V8})
        result = self.run_quillorn("/S", "assets", "out.swf")
        self.assertRun(result, 2, stderr=texts.RECURSIVE_ALONE)
        self.assertEqual(sorted(os.listdir(self.dir)), ["assets", "tmp"])

    @unittest.skipIf(harness.WINDOWS, "an unprivileged user")
    def test_a_folder_that_cannot_be_read_is_said_and_the_run_goes_on(self):
        preexec = harness.unprivileged_or_skip(self)
        self.tree({"assets/a.swf": V8, "assets/locked/f.swf": V8, "assets/z/b.swf": V8})
        if preexec is not None:
            # The tree is the unprivileged user's, as a user's own folder is.
            for top, folders, files in os.walk(self.path("assets")):
                for name in [top] + [os.path.join(top, f) for f in files]:
                    os.chown(name, harness.UNPRIVILEGED_UID, harness.UNPRIVILEGED_UID)
        os.chmod(self.path("assets/locked"), 0)
        self.addCleanup(os.chmod, self.path("assets/locked"), 0o755)
        said = expected(texts.because(texts.FOLDER_NOT_READ, errno.EACCES), self.path("assets/locked"))
        result = self.run_quillorn("/L", "/S", "assets", preexec_fn=preexec)
        self.assertEqual((result.status, result.stderr), (1, said), result)
        self.assertEqual([p for p, _ in listed(result)], [self.shown("assets/a.swf"), self.shown("assets/z/b.swf")])
        result = self.run_quillorn("/O", "/S", "-v", "assets", preexec_fn=preexec)
        self.assertEqual((result.status, result.stderr), (1, said), result)
        # The folder is one more failure in the totals, which the status says.
        self.assertEqual(result.stdout.splitlines(True)[-1], expected(texts.VERBOSE_TOTALS.format(2, 0, 1)))
        self.assertEqual(Swf.read(self.path("assets/z/b.swf")).version, 9)
        self.assertEqual(Swf.read(self.path("assets/a.swf")).version, 9)
        # The folder given is itself the one that cannot be read.
        result = self.run_quillorn("/L", "/S", "assets/locked", preexec_fn=preexec)
        self.assertEqual((result.status, result.stderr, listed(result)), (1, said, []), result)

    def test_japanese_names_and_a_path_longer_than_max_path(self):
        deep = "/".join(["フォルダ%02d_%s" % (i, "x" * 30) for i in range(8)])
        files = {"assets/日本語/表示.swf": V6_NO_FA, "assets/%s/深い.swf" % deep: V8}
        self.assertGreater(len(native_path(self.path("assets/%s/深い.swf" % deep))), 260)
        self.tree(files)
        listing = self.run_quillorn("/L", "/S", "assets")
        self.assertEqual((listing.status, listing.stderr), (0, b""), listing)
        self.assertEqual([verdict for _, verdict in listed(listing)], ["convert", "convert-with-A"]
                         if self.in_walk_order(files)[0] == "assets/%s/深い.swf" % deep
                         else ["convert-with-A", "convert"])
        self.assertRun(self.run_quillorn("/O", "/A", "/S", "assets"))
        for relative in files:
            self.assertTrue(plays_as_avm2(Swf.read(self.path(relative)).body), relative)


class LinksSwappedDuringTheRun(Holder, TreeCase):
    """Root walks a tree that another user owns, and that user swaps a
    folder and a file of it for links to root's private folder and file
    once the walk has read the tree's folder: neither is followed. Each
    swap waits for an observable state: the run waiting for a lock, or
    the listing's first bytes. (On Windows the links are the host's, which
    wine shows as reparse points.)"""

    def setUp(self):
        super().setUp()
        if not harness.WINDOWS and os.geteuid() != 0:
            self.skipTest("needs root, walking a tree that another user owns")

    def make_tree(self, files):
        self.tree(dict(files, **{"tree/b/c.swf": V8, "tree/d.swf": V8, "tree/e.swf": V8}))
        for top, folders, names in os.walk(self.path("tree")):
            for name in [top] + [os.path.join(top, n) for n in names]:
                if not harness.WINDOWS:
                    os.chown(name, harness.UNPRIVILEGED_UID, harness.UNPRIVILEGED_UID)
        # Root's own: a folder only root may enter, with a file of the
        # swapped folder's name in it.
        os.mkdir(self.path("private"), 0o700)
        self.tree({"private/c.swf": V8, "private/secret.swf": V8})

    def swap(self):
        """What the other user does: tree/b and tree/d.swf become links."""
        os.rename(self.path("tree/b"), self.path("tree/b.old"))
        os.symlink(self.path("private"), self.path("tree/b"))
        os.remove(self.path("tree/d.swf"))
        os.symlink(self.path("private/secret.swf"), self.path("tree/d.swf"))

    def assertPrivateUntouched(self):
        self.assertEqual(sorted(os.listdir(self.path("private"))), ["c.swf", "secret.swf"])
        self.assertEqual((self.get("private/c.swf"), self.get("private/secret.swf")), (V8, V8))

    def replaced(self, relative):
        return expected(texts.REPLACED_BY_LINK, native_path(self.path(relative)))

    def hold_lock(self, relative):
        """A reader's shared lock on a file of the tree, and its release."""
        if harness.WINDOWS:
            return self.hold("lock", relative)
        held = os.open(self.path(relative), os.O_RDONLY)
        fcntl.flock(held, fcntl.LOCK_SH)
        return lambda: os.close(held)

    # Under -j the walk goes a group of inputs ahead of the conversions;
    # one at a time it stops at each input, where these swaps are made.
    ONE_AT_A_TIME = [] if harness.WINDOWS else ["-j", "1"]

    def waiting(self, relative):
        return expected(texts.INPUT_BUSY_WAITING, native_path(self.path(relative)))

    def test_in_place_and_with_backups(self):
        # The run waits for the test's lock on the first input: by then it
        # has read the tree's folder, and has opened nothing below it.
        for options in (["/O"], ["/O", "/B"]):
            with self.subcase(options=options):
                self.make_tree({"tree/a.swf": V8})
                release = self.hold_lock("tree/a.swf")
                process = self.start_quillorn(*self.ONE_AT_A_TIME, *options, "/S", "tree")
                self.assertEqual(harness.without_prefix(process.stderr.readline()), self.waiting("tree/a.swf"))
                self.swap()
                release()
                result = harness.finish(process)
                self.assertRun(result, 1, stderr=self.replaced("tree/b") + self.replaced("tree/d.swf"))
                self.assertPrivateUntouched()
                for converted in ("tree/a.swf", "tree/e.swf"):
                    self.assertEqual(Swf.read(self.path(converted)).version, 9, converted)
                self.assertEqual(self.get("tree/b.old/c.swf"), V8)
                backups = ["a.swf.bak", "e.swf.bak"] if "/B" in options else []
                self.assertEqual(sorted(os.listdir(self.path("tree"))),
                                 sorted(["a.swf", "b", "b.old", "d.swf", "e.swf"] + backups))

    @unittest.skipIf(harness.WINDOWS, "a pipe of one page")
    def test_a_listing(self):
        # The listing goes into a pipe of one page that the test leaves
        # unread: once it holds bytes, the run has read the tree's folder;
        # filled, it holds the run before it comes to b.
        reader, writer = os.pipe()
        self.addCleanup(os.close, reader)
        page = fcntl.fcntl(writer, fcntl.F_SETPIPE_SZ, 4096)
        line = len(self.path("tree/")) + 200 + 64
        count = (page + 65536) // line + 8
        names = ["tree/a%03d%s.swf" % (i, "x" * 192) for i in range(count)]
        self.make_tree({name: V8 for name in names})
        try:
            process = subprocess.Popen(
                harness.RUNNER + [harness.BIN, *self.ONE_AT_A_TIME, "/L", "/S", "tree"], cwd=self.dir, stdout=writer,
                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                env=dict(os.environ, LC_ALL=harness.LOCALE, TMPDIR=self.tmp))
        finally:
            os.close(writer)
        self.addCleanup(harness._reap, process)

        def pending():
            held = bytearray(4)
            fcntl.ioctl(reader, termios.FIONREAD, held)
            return int.from_bytes(held, "little") > 0

        wait_for(pending, process, "the listing's first bytes")
        self.swap()
        listing = b""
        while True:
            piece = os.read(reader, 1 << 16)
            if not piece:
                break
            listing += piece
        stderr = harness.without_prefix(process.stderr.read())
        self.assertEqual((process.wait(), stderr), (1, self.replaced("tree/b") + self.replaced("tree/d.swf")))
        lines = listed(types.SimpleNamespace(stdout=listing))
        self.assertEqual(lines[-2:], [(self.shown("tree/d.swf"), "refuse"), (self.shown("tree/e.swf"), "convert")])
        self.assertEqual([path for path, _ in lines],
                         [self.shown(r) for r in self.in_walk_order(names + ["tree/d.swf", "tree/e.swf"])])
        self.assertPrivateUntouched()

    def test_a_single_file_whose_folder_is_swapped(self):
        # The folder of a file given by name is found once: a link put in
        # its place while the run waits for the file's lock is not taken,
        # and the file the path named at first is left alone too.
        self.make_tree({"tree/a.swf": V8})
        release = self.hold_lock("tree/b/c.swf")
        process = self.start_quillorn("/O", "/B", self.path("tree/b/c.swf"))
        self.assertEqual(harness.without_prefix(process.stderr.readline()), self.waiting("tree/b/c.swf"))
        self.swap()
        release()
        result = harness.finish(process)
        self.assertRun(result, 1, stderr=self.replaced("tree/b/c.swf"))
        self.assertPrivateUntouched()
        self.assertEqual(self.get("tree/b.old/c.swf"), V8)
        self.assertEqual(os.listdir(self.path("tree/b.old")), ["c.swf"])


if __name__ == "__main__":
    unittest.main()
