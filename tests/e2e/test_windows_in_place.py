"""/O on Windows: the result written once into a new file beside the input
(".qui….tmp") that ReplaceFileW puts in the input's place, a bounded wait
for another program's lock, Ctrl-C. The other writers, a full file system
and killed runs: test_in_place_safety, which runs on both."""
import os
import re
import signal
import subprocess
import unittest

import harness
import swfkit
from harness import native_path
from swfkit import file_attributes, movie
from test_in_place_safety import Midway, beside_files, big_movie, converted, wait_for
from texts import INPUT_BUSY, INPUT_BUSY_WAITING, V8, V8_CONVERTED, expected

WINDOWS_ONLY = unittest.skipUnless(harness.WINDOWS, "the Windows program")


@WINDOWS_ONLY
class WrittenOnce(Midway):
    def test_the_result_is_written_once_beside_the_input(self):
        data = big_movie()
        path = self.put("in.swf", data)
        before = os.stat(path)
        process = self.start_and_stop_midway("/O", "in.swf")
        # Midway the one growing file is beside the input, none in TMP.
        self.assertEqual(len(beside_files(self.dir)), 1)
        self.assertEqual(self.temp_files(), [])
        self.assertEqual(self.get("in.swf"), data)
        os.kill(process.pid, signal.SIGCONT)
        self.assertRun(harness.finish(process))
        self.assertEqual(self.get("in.swf"), converted(data))
        # ReplaceFileW moved the new file into place: another file index.
        self.assertNotEqual(os.stat(path).st_ino, before.st_ino)
        self.assertEqual(sorted(os.listdir(self.dir)), ["in.swf", "tmp"])

    def test_the_result_keeps_the_attributes_of_the_input(self):
        path = self.put("in.swf", V8)
        for attribute in ("+h", "+s"):
            self.attrib(attribute, path)
        before = self.attrib(path)
        self.assertEqual(sorted(before.replace(b" ", b"")), sorted(b"AHS"))
        self.assertRun(self.run_quillorn("/O", "in.swf"))
        self.assertEqual(self.get("in.swf"), V8_CONVERTED)
        self.assertEqual(self.attrib(path), before)

    @staticmethod
    def attrib(*args):
        """The attributes of a file as cmd's attrib shows them, or sets them."""
        command = args[:-1] + (native_path(args[-1]),)
        shown = subprocess.run(harness.RUNNER + ["cmd", "/c", "attrib"] + list(command),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120).stdout
        return shown.split(b"Z:")[0].strip()


@WINDOWS_ONLY
class StaleKeptResult(harness.Case):
    """What a kill during the copy into the input leaves beside an input it
    never got to: a whole ".qui-NAME.tmp". The input's header is looked at
    for the mark first; that look must leave the input to be read from its
    start."""

    def test_a_whole_input_beside_a_stale_kept_result_is_converted(self):
        compressed = swfkit.cws(8, movie([file_attributes(0x00)]) + os.urandom(100000))
        for what, data, linked in (("small, the new file beside", V8, False),
                                   ("large, the new file beside", big_movie(1 << 20), False),
                                   ("compressed, the copy into the input", compressed, True)):
            with self.subcase(what=what):
                # What the conversion makes of it, by two paths.
                self.put("reference.swf", data)
                self.assertRun(self.run_quillorn("reference.swf", "result.swf"))
                result = self.get("result.swf")
                os.remove(self.path("reference.swf"))
                os.remove(self.path("result.swf"))
                self.put("in.swf", data)
                if linked:
                    os.link(self.path("in.swf"), self.path("link.swf"))
                self.put(".qui-in.swf.tmp", result)
                for _ in range(3):  # a fault of the file pointer is not always seen at once
                    self.put("in.swf", data)
                    self.assertRun(self.run_quillorn("/O", "in.swf"))
                    self.assertEqual(self.get("in.swf"), result)
                self.assertEqual(self.temp_files(), [])


class Holder:
    """Another program holding a file of the case: "lock" (a shared lock)
    or "open" (open without delete sharing)."""

    def hold(self, how, name):
        holder = os.environ.get("QUILLORN_FILE_HOLDER")
        if not holder:
            self.skipTest("no file holder built")
        process = subprocess.Popen(harness.RUNNER + [holder, how, native_path(self.path(name))],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)

        def release():
            if process.poll() is None:
                process.stdin.write(b"\n")
                process.stdin.flush()
            process.communicate(timeout=60)

        self.addCleanup(release)
        self.assertEqual(process.stdout.readline().strip(), b"held")
        return release


@WINDOWS_ONLY
class HeldOpen(Holder, harness.Case):
    def test_a_holder_without_delete_sharing_gets_the_copy_into_the_input(self):
        # ReplaceFileW cannot move a file so held: the new file beside is
        # copied into the input, which keeps its file index.
        path = self.put("in.swf", V8)
        before = os.stat(path)
        self.hold("open", "in.swf")
        self.assertRun(self.run_quillorn("/O", "in.swf"))
        self.assertEqual(self.get("in.swf"), V8_CONVERTED)
        self.assertEqual(os.stat(path).st_ino, before.st_ino)
        # Wine's ReplaceFileW, refused, leaves an empty "rf….tmp" of its own
        # in the folder (Windows' makes none); nothing else may be there.
        left = [n for n in os.listdir(self.dir) if n not in ("in.swf", "tmp") and not (
            re.match(r"^rf[0-9a-f]{1,4}\.tmp$", n) and os.path.getsize(self.path(n)) == 0)]
        self.assertEqual(left, [])
        self.assertEqual(self.temp_files(), [])


    def test_a_backup_beside_a_held_input_is_a_copy(self):
        path = self.put("in.swf", V8)
        os.utime(path, ns=(1_000_000_000_000_000_000, 1_200_000_000_000_000_000))
        self.hold("open", "in.swf")
        self.assertRun(self.run_quillorn("/O", "/B", "in.swf"))
        self.assertEqual((self.get("in.swf"), self.get("in.swf.bak")), (V8_CONVERTED, V8))
        self.assertEqual(os.stat(self.path("in.swf.bak")).st_mtime_ns, 1_200_000_000_000_000_000)
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(".qui")], [])


@WINDOWS_ONLY
class HeldLock(Holder, harness.Case):
    """Another program holds a shared lock (LockFileEx) on the input. Only
    the first path counts under /O on Windows, so there is no next file."""

    def test_a_lock_held_past_the_bound_leaves_the_file_alone(self):
        self.put("a.swf", V8)
        self.hold("lock", "a.swf")
        result = self.run_quillorn("/O", "a.swf", timeout=60)
        a = native_path(self.path("a.swf"))
        self.assertRun(result, 1, "", expected(INPUT_BUSY_WAITING, path=a) + expected(INPUT_BUSY, path=a))
        self.assertEqual(self.get("a.swf"), V8)
        self.assertEqual((self.temp_files(), beside_files(self.dir)), ([], []))

    def test_a_lock_released_within_the_bound(self):
        self.put("a.swf", V8)
        release = self.hold("lock", "a.swf")
        process = self.start_quillorn("/O", "a.swf")
        self.assertEqual(process.stderr.readline(),
                         expected(INPUT_BUSY_WAITING, path=native_path(self.path("a.swf"))))
        release()
        self.assertRun(harness.finish(process))
        self.assertEqual(self.get("a.swf"), V8_CONVERTED)


@WINDOWS_ONLY
class CtrlC(Midway):
    """Wine turns a SIGINT of its process into the console's Ctrl-C event."""

    def interrupt(self, process):
        os.kill(process.pid, signal.SIGINT)
        os.kill(process.pid, signal.SIGCONT)
        result = harness.finish(process)
        if result.status == -signal.SIGINT:
            self.skipTest("wine ended the process on SIGINT without a Ctrl-C event")
        return result

    def test_ctrl_c_removes_the_new_file_beside_the_input(self):
        data = big_movie()
        self.put("in.swf", data)
        process = self.start_and_stop_midway("/O", "in.swf")
        self.assertRun(self.interrupt(process), 130)
        self.assertEqual(self.get("in.swf"), data)
        self.assertEqual((self.temp_files(), beside_files(self.dir)), ([], []))

    def test_ctrl_c_removes_the_unfinished_temporary_file(self):
        data = big_movie()
        self.put("in.swf", data)
        os.link(self.path("in.swf"), self.path("link.swf"))  # the way through TMP
        process = self.start_and_stop_midway("/O", "in.swf")
        self.assertRun(self.interrupt(process), 130)
        self.assertEqual(self.get("in.swf"), data)
        self.assertEqual(self.temp_files(), [])

    def test_ctrl_c_during_the_copy_into_the_input_waits_for_its_end(self):
        data = big_movie()
        self.put("in.swf", data)
        os.link(self.path("in.swf"), self.path("link.swf"))
        process = self.start_quillorn("/O", "in.swf")

        def copying():
            with open(self.path("in.swf"), "rb") as f:
                return f.read(8) != data[:8]

        wait_for(lambda: copying() or process.poll() is not None, process, "the copy into the input")
        if process.poll() is None:
            os.kill(process.pid, signal.SIGSTOP)
            result = self.interrupt(process)
        else:
            result = harness.finish(process)
        # Ended by the interrupt once the copy had ended, or before it came.
        self.assertIn(result.status, (0, 130), result)
        self.assertEqual(self.get("in.swf"), converted(data))
        self.assertEqual(self.temp_files(), [])


if __name__ == "__main__":
    unittest.main()
