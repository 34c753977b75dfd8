"""Interrupts on POSIX as a shell expects them: the run removes its own
files and then dies by the signal, so that a shell loop stops."""
import fcntl
import os
import pty
import signal
import unittest

import harness
from swfkit import file_attributes, fws, movie
from test_in_place_safety import beside_files, big_movie, is_stopped, wait_for
from texts import V8

POSIX_ONLY = unittest.skipIf(harness.WINDOWS, "POSIX signals and terminals")


def children(pid):
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as f:
            return [int(child) for child in f.read().split()]
    except OSError:
        return []


def has_pending(pid, number):
    """Whether signal `number` waits to be delivered to the stopped `pid`."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            name, _, value = line.partition(":")
            if name in ("SigPnd", "ShdPnd") and int(value, 16) & (1 << (number - 1)):
                return True
    return False


def read_all(fd):
    out = b""
    while True:
        try:
            data = os.read(fd, 4096)
        except OSError:  # the terminal's other side has closed
            return out
        if not data:
            return out
        out += data


def ctrl_c_in_shell_loop(case, script, begun, what):
    """Runs bash -c `script` in `case`'s folder on a terminal of its own
    ($QUILLORN names the program). Once the shell runs the program and
    `begun()` holds, the program is stopped there, so that it gets the
    terminal's Ctrl-C together with the shell, and then goes on.
    @returns the shell's wait status and what the terminal showed."""
    environment = dict(os.environ, LC_ALL=harness.LOCALE, TMPDIR=case.tmp, QUILLORN=harness.BIN)
    shell, terminal = pty.fork()
    if shell == 0:  # the child: bash on the terminal, in its foreground group
        try:
            os.chdir(case.dir)
            os.execvpe("bash", ["bash", "--norc", "--noprofile", "-c", script], environment)
        finally:
            os._exit(127)
    try:
        wait_for(lambda: children(shell) and begun(), what=what)
        program = children(shell)[0]
        os.kill(program, signal.SIGSTOP)
        wait_for(lambda: is_stopped(program), what="the stop")
        os.write(terminal, b"\x03")
        wait_for(lambda: has_pending(program, signal.SIGINT), what="the interrupt")
        os.kill(program, signal.SIGCONT)
        said = read_all(terminal)
        _, status = os.waitpid(shell, 0)
    finally:
        os.close(terminal)
    return status, said


@POSIX_ONLY
class ShellLoop(harness.Case):
    def test_ctrl_c_stops_a_for_loop(self):
        data = big_movie(16 << 20)
        for name in ("a.swf", "b.swf", "c.swf"):
            self.put(name, data if name == "a.swf" else V8)
        script = 'for f in a.swf b.swf c.swf; do "$QUILLORN" /O "$f"; done; echo the loop went on'
        # The first conversion has begun its result.
        status, said = ctrl_c_in_shell_loop(self, script, lambda: beside_files(self.dir), "the first result begun")
        # bash ends itself by SIGINT only when its child died by it.
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGINT, (status, said))
        self.assertNotIn(b"the loop went on", said)
        self.assertEqual([self.get(n) for n in ("a.swf", "b.swf", "c.swf")], [data, V8, V8])
        self.assertEqual(beside_files(self.dir), [])
        self.assertEqual(self.temp_files(), [])


@POSIX_ONLY
class TwoPaths(harness.Case):
    """The output that an interrupted run created or emptied goes with it;
    one it never opened stays."""

    def start_on_fifo(self, *args):
        """The program reading a FIFO that never ends: it is mid-run for
        as long as the case likes."""
        os.mkfifo(self.path("in.swf"))
        writer = os.open(self.path("in.swf"), os.O_RDWR)
        self.addCleanup(os.close, writer)
        # Room for more than the output's buffer, so that the output grows.
        fcntl.fcntl(writer, fcntl.F_SETPIPE_SZ, 1 << 20)
        os.write(writer, fws(8, movie([file_attributes(0x00)]) + b"\x00" * 200000)[:-1])
        return self.start_quillorn("in.swf", *args)

    def test_an_interrupt_removes_the_output(self):
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            for existing in (False, True):
                with self.subcase(signal=number.name, existing=existing):
                    if existing:
                        self.put("out.swf", b"an older file")
                    process = self.start_on_fifo("out.swf")
                    wait_for(lambda: os.path.exists(self.path("out.swf")) and
                             os.path.getsize(self.path("out.swf")) >= 65536, process, "the output written")
                    process.send_signal(number)
                    self.assertRun(harness.finish(process), -number, "", "")
                    self.assertFalse(os.path.exists(self.path("out.swf")))

    def test_a_file_put_at_the_output_path_stays(self):
        process = self.start_on_fifo("out.swf")
        wait_for(lambda: os.path.exists(self.path("out.swf")), process, "the output created")
        os.rename(self.path("out.swf"), self.path("moved.swf"))
        self.put("out.swf", b"another program's file")
        process.send_signal(signal.SIGTERM)
        self.assertRun(harness.finish(process), -signal.SIGTERM, "", "")
        self.assertEqual(self.get("out.swf"), b"another program's file")


if __name__ == "__main__":
    unittest.main()
