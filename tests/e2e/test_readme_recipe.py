"""The README's recipe for a folder, run as written on a copy of the corpus:
/L /S, then /O /A /B /S, then /L /S again shows every movie that played as
AVM1 playing as AVM2, and the undo (each FILE.bak moved back) gives every
file its old bytes."""
import os
import shlex
import shutil
import subprocess
import unittest

import harness

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
LOOK = "quillorn /L /S assets"
CONVERT = "quillorn /O /A /B /S assets"
UNDO = "find assets -name '*.bak' -iname '*.swf.bak' -exec sh -c 'mv -f -- \"$1\" \"${1%.bak}\"' sh {} \\;"


def listing(result):
    """path -> the fields of its line, by the header's names."""
    lines = result.stdout.decode("utf-8", "surrogateescape").split("\n")
    names = lines[0].split("\t")
    return {fields[0]: dict(zip(names, fields)) for fields in (line.split("\t") for line in lines[1:] if line)}


def contents(top):
    found = {}
    for folder, _, files in os.walk(top):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, top)] = f.read()
    return found


@unittest.skipIf(harness.WINDOWS, "the undo is the POSIX shell's")
class ReadmeRecipe(harness.Case):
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
        original = contents(self.path("assets"))

        before = self.run_line(LOOK)
        self.assertIn(before.status, (0, 1), before)
        lines = listing(before)
        refused = [p for p, fields in lines.items() if fields["verdict"] == "refuse"]
        movies = [p for p, fields in lines.items() if fields["kind"] in ("FWS", "CWS")]
        self.assertTrue(movies)

        converted = self.run_line(CONVERT)
        self.assertEqual(converted.status, 1 if refused else 0, converted)

        after = listing(self.run_line(LOOK))
        self.assertEqual(sorted(after), sorted(lines))
        for path in movies:
            if path in refused:
                continue
            self.assertEqual((after[path]["first_tag"], after[path]["as3"]), ("FileAttributes", "1"), path)
        now = contents(self.path("assets"))
        for name, data in now.items():
            if name.endswith(".bak"):
                self.assertEqual(data, original[name[:-4]], name)
        for path in refused:
            name = os.path.relpath(path, self.path("assets"))
            self.assertEqual(now[name], original[name], name)
            self.assertNotIn(name + ".bak", now)

        subprocess.run(["sh", "-c", UNDO], cwd=self.dir, check=True)
        self.assertEqual(contents(self.path("assets")), original)


if __name__ == "__main__":
    unittest.main()
