"""/O over many inputs makes a group's files beside durable together: a file
that cannot be flushed at the barrier, or swapped after it, fails alone and
keeps its whole result where the report names it; the others are converted.
The faults are real failures of the system calls, made by strace."""
import errno
import os
import shutil
import subprocess
import unittest

import harness
from test_in_place_safety import big_movie, converted
from test_jobs import own_files
from texts import WRITE_BACK_FAILED, because, said

STRACE = shutil.which("strace")
POSIX_ONLY = unittest.skipIf(harness.WINDOWS, "the barrier keeps many files open at once, which Windows does not")
NEEDS_STRACE = unittest.skipIf(STRACE is None or harness.RUNNER, "strace makes the faults")

COUNT = 6


def inputs():
    """Small movies, each its own bytes."""
    return {"m%d.swf" % i: big_movie(4096 + 512 * i) for i in range(COUNT)}


@POSIX_ONLY
@NEEDS_STRACE
class OneFileFailsAlone(harness.Case):
    def make_tree(self):
        os.mkdir(self.path("tree"))
        os.mkdir(self.path("tree/sub"))
        old = {}
        for name, data in inputs().items():
            relative = os.path.join("tree" if len(old) % 2 else "tree/sub", name)
            self.put(relative, data)
            old[relative] = data
        return old

    def traced(self, strace_options, *options):
        """The program started under strace, over the tree, two workers."""
        args = [STRACE, "-f", "-qq", "--seccomp-bpf", "-o", "/dev/null"] + strace_options + [harness.BIN]
        args += ["-j", "2", "-v"] + list(options) + ["/S", "tree"]
        # LeakSanitizer cannot look at a process that strace traces.
        env = dict(os.environ, LC_ALL=harness.LOCALE, TMPDIR=self.tmp,
                   ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")
        process = subprocess.Popen(args, cwd=self.dir, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        self.addCleanup(harness._reap, process)
        return process

    def test_a_file_that_cannot_be_flushed_or_swapped_fails_alone(self):
        # The barrier's syncfs fails, and so does the second fsync of the
        # files one by one; or the third swap fails.
        faults = [
            ("flushed", ["-e", "trace=syncfs,fsync", "-e", "inject=syncfs:error=EIO",
                         "-e", "inject=fsync:error=EIO:when=2"]),
            ("swapped", ["-e", "trace=renameat2", "-e", "inject=renameat2:error=EIO:when=3"]),
        ]
        for fault, strace_options in faults:
            with self.subcase(fault=fault):
                old = self.make_tree()
                process = self.traced(strace_options, "/O")
                stdout, stderr = process.communicate(timeout=120)
                self.assertEqual(process.returncode, 1)
                unconverted = [relative for relative, data in old.items() if self.get(relative) == data]
                self.assertEqual(len(unconverted), 1)
                for relative, data in old.items():
                    if relative not in unconverted:
                        self.assertEqual(self.get(relative), converted(data), relative)
                # Its whole result stays beside it, and the report names it.
                kept = own_files(self.path("tree"))
                self.assertEqual(len(kept), 1)
                self.assertEqual(os.path.dirname(kept[0]), os.path.dirname(self.path(unconverted[0])))
                with open(kept[0], "rb") as f:
                    self.assertEqual(f.read(), converted(old[unconverted[0]]))
                self.assertEqual(harness.without_prefix(stderr),
                                 said(because(WRITE_BACK_FAILED, errno.EIO), self.path(unconverted[0]),
                                      path=kept[0]))
                self.assertEqual(stdout.count(b"\n"), COUNT + 1)


if __name__ == "__main__":
    unittest.main()
