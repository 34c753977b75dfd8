"""-j: many workers give the same outputs, the same lines in the same order
and the same status as one at a time; two paths of one file are never
converted at once; an interrupt stops every worker and leaves no file."""
import os
import shutil
import signal
import unittest

import harness
from swfkit import file_attributes, fws, movie
from test_in_place_safety import big_movie, converted, is_stopped, wait_for
from test_interrupts import ctrl_c_in_shell_loop, has_pending
from texts import BAD_JOBS, V8, expected

POSIX_ONLY = unittest.skipIf(harness.WINDOWS, "-j is a POSIX option; the Windows program converts one at a time")


def own_files(top):
    """The program's files (".qui..."), anywhere below `top`."""
    return [os.path.join(folder, n) for folder, _, names in os.walk(top) for n in names if n.startswith(".qui")]


@POSIX_ONLY
@unittest.skipUnless(os.path.isdir(harness.CORPUS), "no corpus at " + harness.CORPUS)
class SameAsOneAtATime(harness.Case):
    """Each mode over a copy of the corpus (a folder of it, and its files as
    paths), with -v: the outputs, both streams and the status of -j 2 and
    -j 15 are -j 1's, byte for byte, but for the folder's own path."""

    def corpus_copy(self, top):
        tree = os.path.join(top, "tree")
        shutil.copytree(harness.CORPUS, os.path.join(tree, "corpus"))
        # A few more that fail or are passed over, among the others.
        os.mkdir(os.path.join(tree, "more"))
        for name, data in (("a.swf", V8), ("empty.swf", b""), ("not.swf", b"GIF89a"), (".quiet.swf", V8)):
            with open(os.path.join(tree, "more", name), "wb") as f:
                f.write(data)
        os.symlink("a.swf", os.path.join(tree, "more", "link.swf"))
        return tree

    def run_in(self, jobs, options, paths_of):
        top = self.path("j%d" % jobs)
        os.mkdir(top)
        tree = self.corpus_copy(top)
        result = self.run_quillorn("-j", str(jobs), *options, *paths_of(tree), cwd=top)
        own = top.encode()
        return (result.status, result.stdout.replace(own, b"<top>"), result.stderr.replace(own, b"<top>"),
                harness.tree_contents(tree))

    def test_every_mode(self):
        def folder(tree):
            return ["tree"]

        def files(tree):
            return sorted(os.path.relpath(os.path.join(folder, n), os.path.dirname(tree))
                          for folder, _, names in os.walk(tree) for n in names if n.endswith(".swf"))

        cases = [
            (["-v", "/O", "/S"], folder),
            (["-v", "/O", "/R", "/S"], folder),
            (["-v", "/O", "/A", "/B"], files),
            (["-v", "/O"], files),
            (["/L", "/S"], folder),
            (["/L", "/R"], files),
        ]
        for options, paths_of in cases:
            with self.subcase(options=options, paths=paths_of.__name__):
                alone = self.run_in(1, options, paths_of)
                self.assertTrue(alone[1], "-j 1 printed nothing")
                for jobs in (2, 15):
                    with self.subTest(jobs=jobs):
                        self.assertEqual(self.run_in(jobs, options, paths_of), alone)


@POSIX_ONLY
class Refused(harness.Case):
    def test_a_value_that_is_no_number_of_workers(self):
        # Refused before any file is touched, as any mistyped option is.
        for args, value in ((["-j", "0"], "0"), (["--jobs=00"], "00"), (["-j", "x"], "x"), (["-j", "-1"], "-1"),
                            (["--jobs=2x"], "2x"), (["--jobs="], ""), (["-j", " 2"], " 2"), (["-j2", "-j0"], "0")):
            with self.subcase(args=args):
                self.put("in.swf", V8)
                self.assertRun(self.run_quillorn(*args, "/O", "in.swf"), 2, "", expected(BAD_JOBS, path=value))
                self.assertEqual(self.get("in.swf"), V8)
        with self.subcase(args=["-j"]):
            self.put("in.swf", V8)
            result = self.run_quillorn("/O", "in.swf", "-j")
            self.assertEqual((result.status, result.stdout), (2, b""))
            self.assertEqual(self.get("in.swf"), V8)

    def test_a_number_of_workers_is_taken(self):
        for args in (["-j", "1"], ["-j3"], ["--jobs=15"], ["--jo", "99999999999999999999"]):
            with self.subcase(args=args):
                self.put("in.swf", V8)
                self.assertRun(self.run_quillorn(*args, "/O", "in.swf"))
                self.assertNotEqual(self.get("in.swf"), V8)


@POSIX_ONLY
class OneFileTwice(harness.Case):
    """One file by many paths (the same path, ./ before it, a hard link, a
    folder walked twice, hard links in the tree): never two at once, which
    would show as a wait for the other's lock, or a second conversion."""

    def test_paths_and_folders_of_one_file(self):
        cases = [
            (["/O"], ["a.swf", "a.swf", "./a.swf", "link.swf", "b.swf", "a.swf"]),
            (["/O", "/B"], ["a.swf", "link.swf", "b.swf", "./a.swf"]),
            (["/O", "/S"], ["tree", "tree", "./tree/x"]),
            (["/L", "/S"], ["tree", "tree"]),
        ]
        for options, paths in cases:
            results = []
            for jobs in (1, 8):
                with self.subcase(options=options, jobs=jobs):
                    for name in ("a.swf", "b.swf", "tree/x/c.swf", "tree/y/d.swf"):
                        os.makedirs(os.path.dirname(self.path(name)) or self.dir, exist_ok=True)
                        self.put(name, V8)
                    os.link(self.path("a.swf"), self.path("link.swf"))
                    os.link(self.path("tree/x/c.swf"), self.path("tree/y/c.swf"))
                    result = self.run_quillorn("-v", "-j", str(jobs), *options, *paths)
                    own = self.dir.encode()
                    results.append((result.status, result.stdout.replace(own, b"<top>"),
                                    result.stderr.replace(own, b"<top>"), harness.tree_contents(self.dir)))
            with self.subTest(options=options):
                self.assertEqual(results[1], results[0])


@POSIX_ONLY
class ShellLoopOfWorkers(harness.Case):
    def test_ctrl_c_during_many_workers_stops_the_loop(self):
        # Eight large movies in each of two folders: the loop's first run
        # has its workers on several of them when Ctrl-C comes.
        data = big_movie(8 << 20)
        names = ["%s/m%d.swf" % (folder, i) for folder in ("one", "two") for i in range(8)]
        for name in names:
            os.makedirs(self.path(os.path.dirname(name)), exist_ok=True)
            self.put(name, data)
        script = 'for d in one two; do "$QUILLORN" -j 8 /O /S "$d"; done; echo the loop went on'
        # A worker has begun a result beside its input.
        status, said = ctrl_c_in_shell_loop(self, script, lambda: own_files(self.path("one")), "a result begun")
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT, (status, said))
        self.assertNotIn(b"the loop went on", said)
        self.assertEqual(own_files(self.dir), [])
        self.assertEqual(os.listdir(self.tmp), [])
        # Each movie is whole: as it was, or converted and in its place.
        for name in names:
            self.assertIn(self.get(name), (data, converted(data)), name)
        self.assertEqual(set(self.get(n) for n in names if n.startswith("two/")), {data})


@POSIX_ONLY
class NoThreadToSpare(harness.Case):
    """Where no thread can be started (RLIMIT_NPROC), -j does every file on
    the one thread the run has, and an interrupt still takes its files and
    ends it."""

    def test_a_kill_mid_run_removes_its_files(self):
        unprivileged = harness.unprivileged_or_skip(self)  # root is not held to RLIMIT_NPROC

        def no_threads():
            import resource
            if unprivileged:
                unprivileged()
            resource.setrlimit(resource.RLIMIT_NPROC, (0, 0))

        data = big_movie(8 << 20)
        names = ["one/m%d.swf" % i for i in range(4)]
        os.makedirs(self.path("one"))
        for name in names:
            path = self.put(name, data)
            if unprivileged:
                os.chown(path, harness.UNPRIVILEGED_UID, harness.UNPRIVILEGED_UID)
        if unprivileged:
            os.chown(self.path("one"), harness.UNPRIVILEGED_UID, harness.UNPRIVILEGED_UID)
        process = self.start_quillorn("-j", "8", "/O", "/S", "one", preexec_fn=no_threads)
        wait_for(lambda: own_files(self.path("one")), process, "a result begun")
        os.kill(process.pid, signal.SIGSTOP)
        wait_for(lambda: is_stopped(process.pid), process, "the stop")
        with open("/proc/%d/status" % process.pid) as f:
            self.assertIn("Threads:\t1\n", f.read())
        process.send_signal(signal.SIGTERM)
        wait_for(lambda: has_pending(process.pid, signal.SIGTERM), process, "the interrupt")
        os.kill(process.pid, signal.SIGCONT)
        self.assertRun(harness.finish(process), -signal.SIGTERM, "", "")
        self.assertEqual(own_files(self.dir), [])
        self.assertEqual(os.listdir(self.tmp), [])
        for name in names:
            self.assertIn(self.get(name), (data, converted(data)), name)


if __name__ == "__main__":
    unittest.main()
