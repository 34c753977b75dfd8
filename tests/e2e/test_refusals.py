"""What is refused before anything is written: a body that no FileLength can
count, an output that cannot seek back; a run short of memory reports it;
/L refuses a FIFO without waiting for a writer."""
import os
import resource
import struct
import subprocess
import unittest
import zlib

import harness
import random

from swfkit import cws, file_attributes, fws, movie, tag
from test_in_place_safety import beside_files
from texts import (BODY_TOO_LONG, NOT_REGULAR, OUT_OF_MEMORY, OUTPUT_IS_TERMINAL, OUTPUT_NOT_SEEKABLE, V8,
                   V8_CONVERTED, expected, report)

POSIX_ONLY = unittest.skipIf(harness.WINDOWS, "POSIX files, pipes and limits")


def bomb(body_length):
    """A CWS whose body inflates to `body_length` bytes: a FileAttributes
    tag, then zeros, deflated at level 1 a MiB at a time."""
    encoder = zlib.compressobj(1)
    prefix = movie([file_attributes(0x00)])
    zeros = bytes(1 << 20)
    parts = [encoder.compress(prefix)]
    remaining = body_length - len(prefix)
    while remaining > 0:
        piece = min(remaining, len(zeros))
        parts.append(encoder.compress(zeros if piece == len(zeros) else zeros[:piece]))
        remaining -= piece
    parts.append(encoder.flush())
    # The most a FileLength can say: 0 would mark it unfinished.
    return b"CWS\x08" + struct.pack("<I", 0xFFFFFFFF) + b"".join(parts)


class BeyondFileLength(harness.Case):
    """Refused with the input's name; never retried through the temporary
    directory, which here does not exist, so that a retry would say so."""

    def refused(self, *args):
        result = self.run_quillorn(*args, env={"TMPDIR": self.path("no-such-directory")}, timeout=600)
        self.assertRun(result, 1, "", expected(BODY_TOO_LONG, path=harness.native_path(self.path("in.swf"))))
        self.assertEqual(beside_files(self.dir), [])

    @unittest.skipIf(harness.WINDOWS, "a sparse file made with POSIX calls")
    def test_an_uncompressed_body_is_refused_before_the_output_is_made(self):
        head = fws(8, movie([file_attributes(0x00)]))
        size = (9 << 30) // 2  # 4.5 GiB, sparse: nothing is read
        self.put("in.swf", head)
        os.truncate(self.path("in.swf"), size)
        for args in (["in.swf", "out.swf"], ["/O", "in.swf"], ["/A", "in.swf", "out.swf"]):
            with self.subTest(args=args):
                self.refused(*args)
                self.assertFalse(os.path.exists(self.path("out.swf")))
                self.assertEqual(os.path.getsize(self.path("in.swf")), size)
                with open(self.path("in.swf"), "rb") as f:
                    self.assertEqual(f.read(len(head)), head)

    @unittest.skipIf(harness.WINDOWS, "a sparse file made with POSIX calls")
    def test_what_a_adds_counts_before_the_output_is_made(self):
        # 2^32 - 1 bytes: the most a FileLength counts. The movie has no
        # FileAttributes tag, so /A would make it 6 bytes longer.
        head = fws(8, movie([tag(9, b"\x01\x02\x03")]))
        size = (1 << 32) - 1
        self.put("in.swf", head)
        os.truncate(self.path("in.swf"), size)
        for args in (["/A", "in.swf", "out.swf"], ["/O", "/A", "in.swf"]):
            with self.subTest(args=args):
                self.refused(*args)
                self.assertFalse(os.path.exists(self.path("out.swf")))
                self.assertEqual(os.path.getsize(self.path("in.swf")), size)
                with open(self.path("in.swf"), "rb") as f:
                    self.assertEqual(f.read(len(head)), head)

    def test_a_compressed_body_is_refused_once_inflated(self):
        # A body of 2^32 - 8 bytes would need a FileLength of 2^32.
        data = bomb((1 << 32) - 8)
        self.put("in.swf", data)
        with self.subTest("/O"):
            self.refused("/O", "in.swf")
            self.assertEqual(self.get("in.swf"), data)
        with self.subTest("two paths"):
            self.refused("in.swf", "out.swf")
            with open(self.path("out.swf"), "rb") as f:
                self.assertEqual(f.read(8), b"CWS\x09\x00\x00\x00\x00")


@POSIX_ONLY
class OutputThatCannotSeek(harness.Case):
    def test_a_pipe_is_refused_before_writing(self):
        self.put("in.swf", V8)
        completed = subprocess.run(harness.RUNNER + [harness.BIN, "in.swf", "/dev/stdout"], cwd=self.dir,
                                   env=dict(os.environ, LC_ALL=harness.LOCALE), stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, timeout=60)
        self.assertEqual((completed.returncode, completed.stdout, harness.without_prefix(completed.stderr)),
                         (1, b"", expected(OUTPUT_NOT_SEEKABLE, path="/dev/stdout")))

    def test_a_fifo_without_a_reader_is_refused_without_waiting(self):
        self.put("in.swf", V8)
        os.mkfifo(self.path("out.swf"))
        result = self.run_quillorn("in.swf", "out.swf", timeout=60)
        self.assertRun(result, 1, "", expected(OUTPUT_NOT_SEEKABLE, path=self.path("out.swf")))
        self.assertEqual(self.get("in.swf"), V8)

    def test_a_terminal_is_refused_before_writing(self):
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        terminal = os.ttyname(slave)
        self.put("in.swf", V8)
        result = self.run_quillorn("in.swf", terminal, timeout=60)
        self.assertRun(result, 1, "", expected(OUTPUT_IS_TERMINAL, path=terminal))
        # Not a byte reached it.
        os.set_blocking(master, False)
        with self.assertRaises(BlockingIOError):
            os.read(master, 4096)

    def test_a_regular_file_or_a_device_still_takes_the_movie(self):
        self.put("in.swf", V8)
        self.assertRun(self.run_quillorn("in.swf", "out.swf"))
        self.assertEqual(self.get("out.swf"), V8_CONVERTED)
        self.assertRun(self.run_quillorn("in.swf", "/dev/null"))


@POSIX_ONLY
class ShortOfMemory(harness.Case):
    """Under an address-space limit every run either converts or reports
    the shortage: never an abort, never a file left behind."""

    def limited(self, limit):
        def preexec():
            resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        return preexec

    def starting_limit(self):
        """The least limit (to 16 KiB) at which the program gets as far as
        its help."""
        low, high = 1 << 20, 256 << 20
        while high - low > 16384:
            middle = (low + high) // 2
            if self.run_quillorn("--help", preexec_fn=self.limited(middle)).status == 0:
                high = middle
            else:
                low = middle
        return high

    def test_a_memory_failure_is_a_report(self):
        if "ASAN_OPTIONS" in os.environ:
            self.skipTest("a sanitizer's shadow memory needs far more address space than the limits here")
        # Just above where the help runs, the C++ runtime itself may have
        # started without the reserve it throws from: no program can report
        # there, so the sweep begins 256 KiB higher.
        floor = self.starting_limit() + (256 << 10)
        # The last one is spliced: text deflated at level 9, in many blocks,
        # so that the run matches the original's level and copies its rest.
        rng = random.Random(5)
        words = [bytes(rng.randrange(97, 123) for _ in range(rng.randrange(2, 9))) for _ in range(300)]
        text = b" ".join(rng.choice(words) for _ in range(120000))
        spliced = movie([file_attributes(0x00), tag(2, text)])
        movies = {"fws": fws(8, movie([file_attributes(0x00)]) + bytes(range(256)) * 4000),
                  "cws": cws(8, movie([file_attributes(0x00)]) + bytes(range(256)) * 4000),
                  "cws spliced": cws(8, spliced, stream=zlib.compress(spliced, 9))}
        reported = 0
        for kind, data in movies.items():
            for args in (["/O", "in.swf"], ["in.swf", "out.swf"], ["/O", "/A", "in.swf"]):
                for limit in range(floor, floor + (4 << 20), 64 << 10):
                    with self.subcase(kind=kind, args=args, limit=limit):
                        self.put("in.swf", data)
                        result = self.run_quillorn(*args, preexec_fn=self.limited(limit))
                        self.assertIn(result.status, (0, 1), result)
                        self.assertEqual(beside_files(self.dir), [])
                        self.assertEqual(self.temp_files(), [])
                        if result.status == 0:
                            continue
                        self.assertEqual(self.get("in.swf"), data)
                        if result.stderr == report(OUT_OF_MEMORY, self.path("in.swf"))[1]:
                            reported += 1
                            self.assertFalse(os.path.exists(self.path("out.swf")))
                        # A two-path output left behind never passes for a movie.
                        if os.path.exists(self.path("out.swf")):
                            self.assertEqual(self.get("out.swf")[4:8], bytes(4))
                            os.remove(self.path("out.swf"))
        self.assertGreater(reported, 0, "no limit met a memory failure")


@POSIX_ONLY
class ListingAFifo(harness.Case):
    def test_a_fifo_is_refused_and_the_next_path_listed(self):
        os.mkfifo(self.path("fifo.swf"))
        self.put("a.swf", V8)
        result = self.run_quillorn("/L", "fifo.swf", "a.swf", timeout=60)
        self.assertEqual((result.status, result.stderr),
                         (1, expected(NOT_REGULAR, path=self.path("fifo.swf"))))
        lines = result.stdout.decode().splitlines()
        self.assertEqual([line.split("\t")[0] for line in lines[1:]], [self.path("fifo.swf"), self.path("a.swf")])
        self.assertEqual([line.split("\t")[-1] for line in lines[1:]], ["refuse", "convert"])


if __name__ == "__main__":
    unittest.main()
