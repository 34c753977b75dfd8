"""The README's recipe for a folder, run as written on a copy of the corpus
with an older, unrelated FILE.bak planted beside one movie: /L /S, then
/O /A /B /S (which refuses that movie), then /L /S again shows every other
movie that played as AVM1 playing as AVM2, and /U /S gives every file its
old bytes and leaves the planted pair as it was."""
import os
import shlex
import shutil
import sys
import unittest

import harness
import texts
from swfkit import body, fws, tag

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
LOOK = "quillorn /L /S assets"
CONVERT = "quillorn /O /A /B /S assets"
UNDO = "quillorn /U /S assets"
# What a user kept beside a movie long before: an older movie of its own.
PLANTED = fws(7, body([tag(9, b"\x10\x20\x30"), tag(1), tag(0)]))


def listing(result):
    """path -> the fields of its line, by the header's names."""
    lines = result.stdout.decode("utf-8", "surrogateescape").replace("\r\n", "\n").split("\n")
    names = lines[0].split("\t")
    return {fields[0]: dict(zip(names, fields)) for fields in (line.split("\t") for line in lines[1:] if line)}


class ReadmeRecipe(harness.Case):
    def relative(self, listed):
        """A path as the listing shows it, relative to assets/, as os.walk names it."""
        top = harness.native_path(self.path("assets"))
        self.assertTrue(listed.startswith(top), listed)
        return listed[len(top) + 1:].replace("\\", "/").replace("/", os.sep)

    def run_line(self, line):
        return self.run_quillorn(*shlex.split(line)[1:])

    def test_the_recipe_and_its_undo(self):
        if not os.path.isdir(harness.CORPUS):
            self.skipTest("no corpus at %s" % harness.CORPUS)
        with open(README, encoding="utf-8") as f:
            readme = f.read()
        for line in (LOOK, CONVERT, UNDO):
            self.assertIn(line + "\n", readme)
        shutil.copytree(harness.CORPUS, self.path("assets"))
        # A user's own folder: the corpus may be shipped read-only.
        for folder, _, files in os.walk(self.path("assets")):
            os.chmod(folder, 0o755)
            for name in files:
                os.chmod(os.path.join(folder, name), 0o644)
        before = self.run_line(LOOK)
        self.assertIn(before.status, (0, 1), before)
        lines = listing(before)
        refused = [p for p, fields in lines.items() if fields["verdict"] == "refuse"]
        movies = [p for p, fields in lines.items() if fields["kind"] in ("FWS", "CWS") and p not in refused]
        self.assertTrue(movies)
        # The older backup goes beside a movie the conversion would take.
        taken = [p for p in movies if lines[p]["verdict"] in ("convert", "convert-with-A")]
        planted = self.relative(sorted(taken)[0])
        self.put(os.path.join("assets", planted + ".bak"), PLANTED)
        original = harness.tree_contents(self.path("assets"))

        converted = self.run_line(CONVERT)
        self.assertEqual(converted.status, 1, converted)
        planted_shown = harness.native_path(self.path(os.path.join("assets", planted)))
        self.assertIn(texts.expected(texts.BACKUP_EXISTS, planted_shown + ".bak"), converted.stderr)

        after = listing(self.run_line(LOOK))
        self.assertEqual(sorted(after), sorted(lines))
        now = harness.tree_contents(self.path("assets"))
        for path in movies:
            name = self.relative(path)
            if name == planted:
                self.assertEqual(now[name], original[name])
                continue
            self.assertEqual((after[path]["first_tag"], after[path]["as3"]), ("FileAttributes", "1"), path)
        for name, data in now.items():
            if name.endswith(".bak") and name != planted + ".bak":
                self.assertEqual(data, original[name[:-4]], name)
        for path in refused:
            name = self.relative(path)
            self.assertEqual(now[name], original[name], name)
            self.assertNotIn(name + ".bak", now)

        # The undo puts back what the conversion made, and refuses the
        # planted pair: its file was not made from that backup.
        undone = self.run_line(UNDO)
        self.assertRun(undone, 1, "", texts.expected(texts.NOT_FROM_BACKUP, planted_shown))
        self.assertEqual(harness.tree_contents(self.path("assets")), original)


if __name__ == "__main__":
    # Without a corpus the recipe is not run: ctest shows it as skipped
    # (status 77), and CI, which must run it, fails.
    if not os.path.isdir(harness.CORPUS):
        ci = os.environ.get("CI", "").lower() == "true"
        print("%s: no corpus at %r (QUILLORN_CORPUS_DIR)" % ("FAILED" if ci else "SKIPPED", harness.CORPUS))
        sys.exit(1 if ci else 77)
    unittest.main()
