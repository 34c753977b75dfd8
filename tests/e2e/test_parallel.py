"""The README's line that splits a batch over machines with GNU parallel, run
as written on this machine alone (-S : starts the processes here, without
ssh): every movie that played as AVM1 is converted in place with its backup,
the rest are left as they were, the status is 0, nothing of the run's own is
left, and the same line run again changes nothing."""
import os
import re
import shutil
import subprocess
import unittest

import harness
from swfkit import body, cws, decoded_body, file_attributes, fws, plays_as_avm2, tag

README = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "README.md")
LINE = re.compile(r"^find assets .*\| parallel .* -S host1,host2 quillorn .*$", re.M)
# Movies that /L refuses (damaged, unfinished) make the status 1: the tree
# holds only whole ones, as a batch worth spreading over machines does.
FALLBACK = {
    "v6.swf": fws(6, body([tag(9, b"\x10\x20\x30"), tag(1), tag(0)])),
    "v8-fa.swf": fws(8, body([file_attributes(0), tag(1), tag(0)])),
    "v8.swf": cws(8, body([tag(9, b"\x00\x00\x00"), tag(1), tag(0)])),
    "v10-as3.swf": fws(10, body([file_attributes(0x08), tag(1), tag(0)])),
}


def whole_movies():
    """name -> bytes of a few real movies that decode whole, or hand-made ones."""
    if not os.path.isdir(harness.CORPUS):
        return dict(FALLBACK)
    found = {}
    for name in sorted(os.listdir(harness.CORPUS)):
        with open(os.path.join(harness.CORPUS, name), "rb") as f:
            data = f.read()
        if data[:3] in (b"FWS", b"CWS") and decoded_body(data) is not None and \
                int.from_bytes(data[4:8], "little") == 8 + len(decoded_body(data)):
            found[name] = data
    # Every fourth, for a small tree with both kinds of movie in it.
    return {name: found[name] for name in sorted(found)[::4]}


@unittest.skipIf(harness.WINDOWS, "GNU parallel starts the Linux program")
class ParallelLine(harness.Case):
    def setUp(self):
        super().setUp()
        if shutil.which("parallel") is None:
            self.skipTest("GNU parallel is not installed (scripts/lib/packages.sh installs it as root)")
        with open(README, encoding="utf-8") as f:
            lines = LINE.findall(f.read())
        self.assertEqual(len(lines), 1, "the README's line for several machines")
        # This machine alone, in place of the hosts.
        self.line = lines[0].replace("-S host1,host2", "-S :")
        # The program by its name, from PATH; parallel's notice about citing
        # it goes to a home of the case's own, which says it was read.
        bin_dir = self.path("bin")
        os.mkdir(bin_dir)
        os.symlink(os.path.abspath(harness.BIN), os.path.join(bin_dir, "quillorn"))
        home = self.path("home")
        os.makedirs(os.path.join(home, ".parallel"))
        open(os.path.join(home, ".parallel", "will-cite"), "w").close()
        self.env = dict(os.environ, HOME=home, TMPDIR=self.tmp, LC_ALL=harness.LOCALE,
                        PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))

    def run_line(self):
        return subprocess.run(["sh", "-c", self.line], cwd=self.dir, env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)

    def test_the_line_on_this_machine(self):
        movies = whole_movies()
        # Folders within folders, a name with a space and one that begins
        # with "-", which -print0, -0 and "--" must keep paths.
        places = ["", "sub", os.path.join("sub", "deeper"), "with space"]
        original = {}
        for index, (name, data) in enumerate(sorted(movies.items())):
            if index == 1:
                name = "-" + name
            relative = os.path.join(places[index % len(places)], name)
            os.makedirs(self.path(os.path.join("assets", os.path.dirname(relative))), exist_ok=True)
            self.put(os.path.join("assets", relative), data)
            original[relative] = data
        avm1 = {name for name, data in original.items() if not plays_as_avm2(decoded_body(data))}
        self.assertTrue(avm1)
        self.assertTrue(len(avm1) < len(original) or not os.path.isdir(harness.CORPUS))

        done = self.run_line()
        self.assertEqual((done.returncode, done.stdout, done.stderr), (0, b"", b""))
        now = harness.tree_contents(self.path("assets"))
        # Each movie that played as AVM1 plays as AVM2, beside the bytes it had.
        wanted = set(original) | {name + ".bak" for name in avm1}
        self.assertEqual(set(now), wanted)
        for name, data in original.items():
            if name in avm1:
                self.assertEqual(now[name + ".bak"], data, name)
                self.assertTrue(plays_as_avm2(decoded_body(now[name])), name)
                self.assertEqual(now[name][:3], data[:3], name)
            else:
                self.assertEqual(now[name], data, name)
        self.assertEqual(os.listdir(self.tmp), [])

        # The same line again: everything is done, so nothing changes.
        again = self.run_line()
        self.assertEqual((again.returncode, again.stdout, again.stderr), (0, b"", b""))
        self.assertEqual(harness.tree_contents(self.path("assets")), now)


if __name__ == "__main__":
    unittest.main()
