"""The unedited rest of an uncompressed body is copied by the kernel where
it can, and by reading and writing wherever it cannot: a FIFO input, files
on two file systems. Every route gives the same bytes, and a full disk met
after the kernel refused is reported as the buffered copy reports it."""
import os
import random
import subprocess
import threading
import unittest

import harness
from swfkit import file_attributes, first_tag_offset, flags_offset, fws, movie, tag, with_flag
from texts import BUFFER_WRITE_FAILED, report

OUTPUT_BUFFER = 64 * 1024


def converted(body, revert):
    """What the program must write: the header rewritten, the one flag
    edited, FileLength counting every byte."""
    out = with_flag(body, flags_offset(body), revert)
    return fws(8 if revert else 9, out)


def bodies():
    """(name, body, revert): ends inside a buffer, on a buffer boundary, one
    byte beyond it; a first chunk alone; both modes."""
    rng = random.Random(16)
    for name, size, revert in (("several buffers and a tail", 5 * OUTPUT_BUFFER + 20000, False),
                               ("ends on a buffer boundary", 4 * OUTPUT_BUFFER - 8, False),
                               ("one byte past a boundary", 2 * OUTPUT_BUFFER - 7, True),
                               ("the first chunk alone", 1000, False)):
        head = movie([file_attributes(0x08 if revert else 0x00)])
        yield name, head + bytes(rng.getrandbits(8) for _ in range(size - len(head))), revert


@unittest.skipIf(harness.WINDOWS, "the kernel copy and FIFOs are POSIX")
class KernelCopy(harness.Case):
    def mount_tmpfs(self, name, size="16m"):
        """A small file system of its own, or a skip with the reason."""
        where = self.path(name)
        os.mkdir(where)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", where],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a tmpfs here: " + mounted.stderr.decode(errors="replace"))
        self.addCleanup(subprocess.run, ["umount", "-l", where])
        return where

    def through_fifo(self, data, args):
        """Runs the program on a FIFO that a thread fills with `data`."""
        fifo = self.path("in.fifo")
        if os.path.exists(fifo):
            os.remove(fifo)
        os.mkfifo(fifo)

        def feed():
            with open(fifo, "wb") as f:
                f.write(data)
        writer = threading.Thread(target=feed)
        writer.start()
        try:
            return self.run_quillorn(fifo, *args)
        finally:
            writer.join()

    def test_every_route_gives_the_same_bytes(self):
        other = self.mount_tmpfs("other-fs")
        for name, body, revert in bodies():
            data = fws(10 if revert else 8, body)
            want = converted(body, revert)
            mode = ["/R"] if revert else []
            self.put("in.swf", data)
            with open(os.path.join(other, "in.swf"), "wb") as f:
                f.write(data)
            routes = {
                "regular files": lambda: self.run_quillorn("in.swf", "out.swf", *mode),
                "a FIFO input": lambda: self.through_fifo(data, ["out.swf"] + mode),
                "input on another file system":
                    lambda: self.run_quillorn(os.path.join(other, "in.swf"), "out.swf", *mode),
                "output on another file system":
                    lambda: self.run_quillorn("in.swf", os.path.join(other, "out.swf"), *mode),
            }
            for route, run in routes.items():
                with self.subTest(name, route=route):
                    for leftover in (self.path("out.swf"), os.path.join(other, "out.swf")):
                        if os.path.exists(leftover):
                            os.remove(leftover)
                    self.assertRun(run())
                    where = other if route.startswith("output") else self.dir
                    with open(os.path.join(where, "out.swf"), "rb") as f:
                        self.assertEqual(f.read(), want)
            # /O copies its whole result once more, beside the input: by the
            # kernel, or by reading and writing from another file system.
            for route, tmpdir in (("/O", self.tmp), ("/O, temporary file on another file system",
                                                      other)):
                with self.subTest(name, route=route):
                    self.put("in.swf", data)
                    self.assertRun(self.run_quillorn("/O", "in.swf", *mode, env={"TMPDIR": tmpdir}))
                    self.assertEqual(self.get("in.swf"), want)
                    self.assertEqual([n for n in os.listdir(tmpdir) if n.startswith("qui")], [])

    def test_an_inserted_tag_moves_the_copy_six_bytes_on(self):
        # /A inserts FileAttributes first: the output runs 6 bytes behind the
        # input, on the kernel's route and on the buffered one alike.
        body = movie([tag(9, b"\x00\x00\x00")]) + random.Random(5).randbytes(3 * OUTPUT_BUFFER)
        at = first_tag_offset(body)
        want = fws(9, body[:at] + bytes.fromhex("441108000000") + body[at:])
        self.put("in.swf", fws(8, body))
        for route in ("regular files", "a FIFO input"):
            with self.subTest(route):
                if os.path.exists(self.path("out.swf")):
                    os.remove(self.path("out.swf"))
                if route == "a FIFO input":
                    result = self.through_fifo(fws(8, body), ["out.swf", "/A"])
                else:
                    result = self.run_quillorn("in.swf", "out.swf", "/A")
                self.assertRun(result)
                self.assertEqual(self.get("out.swf"), want)

    def test_a_full_disk_behind_a_refused_kernel_copy(self):
        # The output's file system is too small and another than the
        # input's: the kernel refuses, the buffered copy meets the full disk.
        small = self.mount_tmpfs("small-fs", size="128k")
        body = movie([file_attributes(0x00)]) + random.Random(3).randbytes(4 * OUTPUT_BUFFER)
        self.put("in.swf", fws(8, body))
        out = os.path.join(small, "out.swf")
        self.assertRun(self.run_quillorn("in.swf", out), 1, *report(BUFFER_WRITE_FAILED, out))
        with open(out, "rb") as f:
            written = f.read()
        whole = converted(body, False)
        self.assertEqual(written, whole[:4] + b"\x00" * 4 + whole[8:len(written)])
        self.assertEqual(self.get("in.swf"), fws(8, body))


if __name__ == "__main__":
    unittest.main()
