"""A real Flash player (Ruffle, in headless Chromium through playwright-core)
loads every output and its input: the output loads without a panic, with
Version 9 and ActionScript 3 after a conversion of a movie that has
FileAttributes (Version 9 and AVM1 without it), Version 8 and AVM1 after a
revert, and the stage size, frame rate, frame count and background colour
the player reported for the input. After /A every conversion plays as
ActionScript 3, of a Version 9 or later movie that played as AVM1 too. The fixtures' first-frame trace() shows that the virtual
machine really changed.

One browser plays every file (player.mjs); this script makes the files,
hands them over in one list and judges what comes back.
"""
import json
import os
import shutil
import subprocess
import sys
import unittest

import outputs

HERE = os.path.dirname(os.path.abspath(__file__))
SAME = ("width", "height", "frameRate", "numFrames", "backgroundColor")
# Every file plays this many frames by the page's own clock: the fixtures'
# first-frame trace() and any script of a corpus movie's first frames run
# in the input as in its output, however busy the machine is.
FRAMES = int(os.environ.get("QUILLORN_PLAYER_FRAMES") or 8)


def chromium():
    named = os.environ.get("QUILLORN_CHROMIUM")
    if named:
        return named if os.access(named, os.X_OK) else None
    return shutil.which("chromium") or shutil.which("chromium-browser")


def node_packages():
    return all(os.path.isfile(os.path.join(HERE, "node_modules", name, "package.json"))
               for name in ("playwright-core", "@ruffle-rs/ruffle"))


class Played(unittest.TestCase):
    workspace = None
    results = None

    @classmethod
    def setUpClass(cls):
        cls.workspace = outputs.Workspace().build(corpus=True)
        files = {}
        for output in cls.workspace.outputs:
            files[output.path] = output
            files.setdefault(output.source, None)
        jobs = []
        cls.ids = {}
        for index, path in enumerate(sorted(files)):
            shown = os.path.join(cls.workspace.dir, "served", "%04d.swf" % index)
            os.makedirs(os.path.dirname(shown), exist_ok=True)
            shutil.copyfile(path, shown)
            jobs.append({"id": path, "path": os.path.relpath(shown, cls.workspace.dir),
                         "frames": FRAMES})
        jobs_file = os.path.join(cls.workspace.dir, "jobs.json")
        results_file = os.path.join(cls.workspace.dir, "results.json")
        with open(jobs_file, "w") as f:
            json.dump({"root": cls.workspace.dir, "files": jobs}, f)
        env = dict(os.environ)
        env["QUILLORN_CHROMIUM"] = chromium()
        subprocess.run(["node", os.path.join(HERE, "player.mjs"), jobs_file, results_file],
                       check=True, env=env, timeout=900)
        with open(results_file) as f:
            report = json.load(f)
        cls.results = report["results"]
        cls.blocked = report["blocked"]
        print("\nRuffle in %s played %d files in %.1f s; requests aborted: %d"
              % (report["browser"], len(jobs), report["seconds"], len(cls.blocked)), file=sys.stderr)

    @classmethod
    def tearDownClass(cls):
        cls.workspace.finish()

    def loaded(self, result):
        return "metadata" in result and not result.get("panic") and "error" not in result

    def judge(self, output):
        before = self.results[output.source]
        after = self.results[output.path]
        if not self.loaded(before):
            return False  # the player cannot play the input itself: nothing to compare with
        self.assertTrue(self.loaded(after), "%s: %s" % (output, after))
        seen = after["metadata"]
        self.assertEqual((seen["swfVersion"], seen["isActionScript3"]),
                         (output.version, output.played_as_as3()), "%s: %s" % (output, seen))
        self.assertEqual({k: seen[k] for k in SAME}, {k: before["metadata"][k] for k in SAME},
                         str(output))
        self.assertEqual(bool(after.get("pageErrors")), bool(before.get("pageErrors")),
                         "%s: %s" % (output, after))
        fixture = self.workspace.fixtures.get(output.source)
        if fixture is not None:
            self.assertEqual(after["traces"], outputs.fixture_traces(output, fixture), str(output))
        return True

    def test_every_output_plays_as_intended(self):
        judged = outputs.judge_every_output(self, self.workspace, self.judge)
        print("\n%d files of the corpus warn after a plain conversion; with /A, %d play as "
              "ActionScript 3" % (len(self.workspace.warned),
                                  sum(1 for o in self.workspace.outputs if o.first
                                      and o.source not in self.workspace.fixtures
                                      and self.loaded(self.results[o.path]))), file=sys.stderr)
        print("Ruffle played %d outputs as intended (%d more whose input it cannot play either)"
              % (judged, len(self.workspace.outputs) - judged), file=sys.stderr)
        self.assertTrue(judged)

    def test_later_versions_that_play_as_avm1_play_as_avm2_after_the_option(self):
        # Published for later players, still AVM1: only /A changes that.
        later = [o for o in self.workspace.outputs if o.first and o.source_data[3] >= 9]
        if outputs.corpus_files():
            self.assertTrue(later)
        played = 0
        for output in later:
            with self.subTest(str(output)):
                if not self.loaded(self.results[output.source]):
                    continue
                self.assertFalse(self.results[output.source]["metadata"]["isActionScript3"], str(output))
                seen = self.results[output.path]["metadata"]
                self.assertEqual((seen["swfVersion"], seen["isActionScript3"]),
                                 (output.source_data[3], True), str(output))
                played += 1
        print("\n%d movies of Version 9 or more that Ruffle played as AVM1 play as AVM2 after /A"
              % played, file=sys.stderr)

    def test_lzma_movies_play_as_avm1_after_revert_and_as_avm2_after_the_option(self):
        # Every ZWS input that decodes: /R writes CWS of Version 8 that plays
        # as AVM1; /A of one that played as AVM1 keeps it ZWS and makes it AVM2.
        lzma = [o for o in self.workspace.outputs if o.source_data[:3] == b"ZWS" and len(o.steps) == 1]
        reverted = [o for o in lzma if o.revert]
        first = [o for o in lzma if o.first]
        self.assertTrue(reverted and first)
        for output in reverted + first:
            with self.subTest(str(output)):
                self.assertTrue(self.loaded(self.results[output.source]), str(output))
                before = self.results[output.source]["metadata"]
                seen = self.results[output.path]["metadata"]
                if output.first:
                    self.assertFalse(before["isActionScript3"], str(output))
                    with open(output.path, "rb") as f:
                        self.assertEqual(f.read(3), b"ZWS")
                self.assertEqual((seen["swfVersion"], seen["isActionScript3"]),
                                 (output.version, not output.revert), str(output))
        print("\n%d ZWS movies play as AVM1 after /R, %d as AVM2 after /A" % (len(reverted), len(first)),
              file=sys.stderr)

    def test_a_movie_without_file_attributes_changes_only_with_the_option(self):
        # A plain conversion warns and still traces; /A stops the trace.
        (source,) = [p for p, f in self.workspace.fixtures.items() if f.name.endswith("-nofa.swf")]
        runs = {o.steps[0]: o for o in self.workspace.outputs if o.source == source and len(o.steps) == 1}
        self.assertEqual(self.results[runs["convert"].path]["traces"], [outputs.TRACE_TEXT])
        self.assertEqual(self.results[runs["convert"].path]["metadata"]["isActionScript3"], False)
        self.assertEqual(self.results[runs["convert /A"].path]["traces"], [])
        self.assertEqual(self.results[runs["convert /A"].path]["metadata"]["isActionScript3"], True)
        self.assertNotIn(source, self.workspace.warned)  # a fixture, not counted with the corpus

    def test_the_fixtures_trace_as_their_virtual_machine_says(self):
        for path, fixture in self.workspace.fixtures.items():
            with self.subTest(fixture.name):
                self.assertEqual(self.results[path]["traces"], fixture.traces)
        converted = [o for o in self.workspace.outputs
                     if o.source in self.workspace.fixtures and o.steps == ["convert"]
                     and o.expected_flags() is not None]
        self.assertTrue(converted)
        for output in converted:
            with self.subTest(str(output)):
                self.assertEqual(self.results[output.path]["traces"], [])


if __name__ == "__main__":
    outputs.require(chromium(), "Chromium (package chromium)")
    outputs.require(shutil.which("node"), "Node.js")
    outputs.require(node_packages(), "the npm packages in tests/consumers (npm ci)")
    unittest.main(verbosity=2)
