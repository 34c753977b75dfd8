"""Runs the built program the way a user does and compares what it leaves.

Configured by the environment that ctest sets:
  QUILLORN_BIN     the program
  QUILLORN_RUNNER  a command to run it through (wine's loader for the .exe)
  QUILLORN_TARGET  "posix" (default) or "windows"
  QUILLORN_CORPUS_DIR, QUILLORN_VERSION, QUILLORN_BUILD_NUMBER  from the build
  QUILLORN_ISAL_SONAME  the library of the second inflater, where the build has one
"""
import atexit
import contextlib
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

BIN = os.environ.get("QUILLORN_BIN", "quillorn")
ISAL_SONAME = os.environ.get("QUILLORN_ISAL_SONAME", "")
RUNNER = shlex.split(os.environ.get("QUILLORN_RUNNER", ""))
TARGET = os.environ.get("QUILLORN_TARGET", "posix")
WINDOWS = TARGET == "windows"
SHARED = os.environ.get("QUILLORN_SHARED",
                        os.path.join(os.path.dirname(__file__), "..", "..", "..", "shared"))
# The build names the corpus (empty when it has none).
CORPUS = os.environ.get("QUILLORN_CORPUS_DIR", os.path.join(SHARED, "corpus"))
# The version the build gave the program.
VERSION = os.environ.get("QUILLORN_VERSION", "")
BUILD_NUMBER = os.environ.get("QUILLORN_BUILD_NUMBER", "")
# Built with AddressSanitizer: its quarantine and shadow memory grow with
# what the program touched, so a peak measured then is not the program's.
SANITIZED = os.environ.get("QUILLORN_SANITIZED") == "1"


def native_path(path):
    """How the program names a qualified path of ours in its messages: on
    Windows as wine shows the host's files, on drive Z:."""
    if WINDOWS:
        return "Z:" + os.path.abspath(path).replace("/", "\\")
    return os.path.abspath(path)


def program_argument(argument):
    """An argument as the program must get it. On Windows every argument
    that begins with "/" is an option, so an absolute path of ours (one whose
    first directory exists here, such as "/tmp/...") goes in its Z: form;
    "/O", "/Overwrite" and a bare "/" stay as they are."""
    if WINDOWS and argument.startswith("/"):
        first = argument[1:].split("/", 1)
        if len(first) == 2 and first[0] and os.path.isdir("/" + first[0]):
            return native_path(argument)
    return argument


def program_environment(env):
    """On Windows the temporary directory comes from TMP (then TEMP) through
    GetTempPathA; the cases name theirs with TMPDIR. Wine passes TMP and TEMP
    of the host on only under the names WINETMP and WINETEMP, and its
    registry's TEMP and TMP win over them (scripts/test-windows removes
    those). TMPDIR itself stays as wine was started with: wine looks for its
    server's socket under it, and with another one each run would start a
    server of its own."""
    if WINDOWS and env.get("TMPDIR") != os.environ.get("TMPDIR"):
        env["WINETMP"] = env["WINETEMP"] = native_path(env["TMPDIR"])
        if "TMPDIR" in os.environ:
            env["TMPDIR"] = os.environ["TMPDIR"]
        else:
            del env["TMPDIR"]
    return env


def start(args, cwd=None, env=None, preexec_fn=None, stdin=subprocess.DEVNULL):
    """The program started and left running: a Popen with its output piped."""
    full_env = dict(os.environ)
    full_env["LC_ALL"] = LOCALE
    if env:
        full_env.update(env)
    full_env = program_environment(full_env)
    args = [program_argument(a) for a in args]
    return subprocess.Popen(RUNNER + [BIN] + list(args), cwd=cwd, env=full_env, stdin=stdin,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=preexec_fn)


def finish(process, timeout=120):
    """Waits for a started program and gives what it did as a Result."""
    stdout, stderr = process.communicate(timeout=timeout)
    return Result(subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr))


# Every message of the POSIX program begins with its name. A second line of
# a refusal (the pointer to the help) is the only line that does not.
PROGRAM_PREFIX = b"quillorn: "
CONTINUATION_LINES = (b"Try 'quillorn --help' for more information.",) + tuple(
    "使い方は quillorn --help で表示します。".encode(codeset) for codeset in ("utf-8", "euc-jp", "cp932"))


def without_prefix(stderr):
    """Standard error of the POSIX program with the prefix of each message
    taken off, for the cases to compare with the texts of the table; a line
    that lacks it is marked, so that no comparison can pass. The Windows
    program's messages stay as they are."""
    if WINDOWS:
        return stderr
    lines = stderr.split(b"\n")
    kept = []
    for line in lines:
        if line.startswith(PROGRAM_PREFIX):
            kept.append(line[len(PROGRAM_PREFIX):])
        elif line == b"" or line in CONTINUATION_LINES:
            kept.append(line)
        else:
            kept.append(b"<no 'quillorn: ' in front> " + line)
    return b"\n".join(kept)


class Result:
    """What a run did. On POSIX `stderr` is without the program's name in
    front of each message (which it checks); `raw_stderr` is as printed."""
    def __init__(self, completed):
        self.status = completed.returncode
        self.stdout = completed.stdout
        self.raw_stderr = completed.stderr
        self.stderr = without_prefix(completed.stderr)

    def __repr__(self):
        return "status=%r stdout=%r stderr=%r" % (self.status, self.stdout, self.stderr)


# Where the tests keep the locales they make with localedef: the build's
# directory, shared by every test module, or one of this process's own.
LOCALE_DIR = os.environ.get("QUILLORN_LOCALE_DIR", "")
_locales = {}


def tree_contents(top):
    """Every file below `top`, by its path in it ("/" between names), with
    its bytes."""
    found = {}
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, top).replace(os.sep, "/")] = f.read()
    return found


def japanese_locale(charmap):
    """(LOCPATH, name) of a ja_JP locale with `charmap`, made with localedef
    once (a locale made by another test module at the same time is taken as
    it is), or (None, reason) where this machine cannot make one."""
    global LOCALE_DIR
    if charmap in _locales:
        return _locales[charmap]
    if not LOCALE_DIR:
        LOCALE_DIR = tempfile.mkdtemp(prefix="quillorn-locales-")
        atexit.register(shutil.rmtree, LOCALE_DIR, ignore_errors=True)
    os.makedirs(LOCALE_DIR, exist_ok=True)
    name = "ja_JP." + charmap
    final = os.path.join(LOCALE_DIR, name)
    if not os.path.isdir(final):
        made = tempfile.mkdtemp(prefix=".making-", dir=LOCALE_DIR)
        try:
            # Shift_JIS is not ASCII compatible, so localedef warns and needs -c.
            subprocess.run(["localedef", "-c", "-f", charmap, "-i", "ja_JP", os.path.join(made, name)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
            if os.path.isdir(os.path.join(made, name)):
                try:
                    os.rename(os.path.join(made, name), final)
                except OSError:
                    pass  # made meanwhile by another module
        except OSError as error:
            _locales[charmap] = (None, "localedef: %s" % error)
            return _locales[charmap]
        finally:
            shutil.rmtree(made, ignore_errors=True)
    if os.path.isdir(final):
        _locales[charmap] = (LOCALE_DIR, name)
    else:
        _locales[charmap] = (None, "localedef made no %s locale (package locales?)" % charmap)
    return _locales[charmap]


# The locale every run gets unless a case gives its own. The texts the cases
# compare are the Japanese ones (texts.py), so it is ja_JP.UTF-8, made in
# LOCPATH (see texts.expected for the encoding); English is a case of its
# own (test_messages). The Windows program runs as on a Japanese system:
# wine takes the ANSI code page 932 from ja_JP.UTF-8, which
# scripts/test-windows makes in LOCPATH.
LOCALE = "ja_JP.UTF-8"
WINE_LOCPATH = os.environ.get("QUILLORN_WINE_LOCPATH", "")
if WINDOWS:
    LOCALE = "C.UTF-8"
    if os.path.isdir(os.path.join(WINE_LOCPATH, "ja_JP.UTF-8")):
        LOCALE = "ja_JP.UTF-8"
        os.environ["LOCPATH"] = WINE_LOCPATH
else:
    _locpath, _name = japanese_locale("UTF-8")
    if _locpath is not None:
        os.environ["LOCPATH"] = _locpath


def run(args, cwd=None, env=None, preexec_fn=None, timeout=120):
    full_env = dict(os.environ)
    full_env["LC_ALL"] = LOCALE
    if env:
        full_env.update(env)
    # A case removes a variable by giving it as None.
    full_env = {name: value for name, value in full_env.items() if value is not None}
    full_env = program_environment(full_env)
    args = [program_argument(a) for a in args]
    command = RUNNER + [BIN] + list(args)
    completed = subprocess.run(command, cwd=cwd, env=full_env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               preexec_fn=preexec_fn, timeout=timeout)
    # Under load wine now and then ends a start with status 1 before the
    # program says anything; the program itself never fails without a
    # report, so such a start is tried once more, and said.
    # Wine's own loader on the host may also fail an assertion as the wine
    # process exits (status 127, the host ld.so's line on standard error),
    # after the program's own work: that is wine's, and is tried once more.
    wine_exit = completed.returncode == 127 and completed.stderr.startswith(b"Inconsistency detected by ld.so:")
    if WINDOWS and RUNNER and ((completed.returncode, completed.stdout, completed.stderr) == (1, b"", b"") or
                               wine_exit):
        sys.stderr.write("harness: wine ended %r with status %d and no report of the program's; running it again\n"
                         % (command, completed.returncode))
        completed = subprocess.run(command, cwd=cwd, env=full_env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   preexec_fn=preexec_fn, timeout=timeout)
    return Result(completed)


def make_case_dir():
    """A new directory for one case, with its temporary directory "tmp" in
    it; both reachable by the unprivileged user of some cases."""
    top = tempfile.mkdtemp(prefix="quillorn-test-")
    os.chmod(top, 0o777)
    tmp = os.path.join(top, "tmp")
    os.mkdir(tmp)
    os.chmod(tmp, 0o777)
    return top, tmp


class Case(unittest.TestCase):
    """A test case with its own temporary directory, removed afterwards."""

    def setUp(self):
        self.dir, self.tmp = make_case_dir()
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    @contextlib.contextmanager
    def subcase(self, *args, **params):
        """A subTest that runs in a directory of its own, removed after it."""
        with self.subTest(*args, **params):
            outer = self.dir, self.tmp
            self.dir, self.tmp = make_case_dir()
            try:
                yield
            finally:
                shutil.rmtree(self.dir, ignore_errors=True)
                self.dir, self.tmp = outer

    def path(self, name):
        return os.path.join(self.dir, name)

    def put(self, name, data):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def get(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def run_quillorn(self, *args, **kwargs):
        env = kwargs.pop("env", {})
        env.setdefault("TMPDIR", self.tmp)
        return run(list(args), cwd=kwargs.pop("cwd", self.dir), env=env, **kwargs)

    def start_quillorn(self, *args, **kwargs):
        env = kwargs.pop("env", {})
        env.setdefault("TMPDIR", self.tmp)
        process = start(list(args), cwd=kwargs.pop("cwd", self.dir), env=env, **kwargs)
        self.addCleanup(_reap, process)
        return process

    def temp_files(self):
        return sorted(os.listdir(self.tmp))

    def assertRun(self, result, status=0, stdout="", stderr=""):
        """The status and both streams, each a text (see texts.expected) or
        the exact bytes."""
        from texts import expected  # texts builds on this module
        wanted = (status, expected(stdout) if isinstance(stdout, str) else stdout,
                  expected(stderr) if isinstance(stderr, str) else stderr)
        self.assertEqual((result.status, result.stdout, result.stderr), wanted)


def _reap(process):
    if process.poll() is None:
        process.kill()
    process.communicate()


UNPRIVILEGED_UID = 65534  # nobody


def can_drop_privileges():
    return not WINDOWS and hasattr(os, "geteuid") and os.geteuid() == 0


def as_unprivileged():
    """preexec_fn: run the program as an unprivileged user, since root reads
    and writes files whatever their permissions say."""
    os.setgroups([])
    os.setgid(UNPRIVILEGED_UID)
    os.setuid(UNPRIVILEGED_UID)


def unprivileged_or_skip(case):
    """For a case that needs permissions to bite: a preexec_fn, or a skip."""
    if WINDOWS:
        case.skipTest("POSIX permissions")
    if can_drop_privileges():
        return as_unprivileged
    if os.geteuid() != 0:
        return None  # already unprivileged
    case.skipTest("cannot drop privileges")


def append_only_folder(case, name):
    """A new folder of `case` that takes new files but lets none go
    (chattr +a), so that no file beside an input in it can be used: the
    program goes through the temporary directory. Root only; a skip
    otherwise."""
    if WINDOWS or os.geteuid() != 0 or shutil.which("chattr") is None:
        case.skipTest("needs root and chattr for an append-only folder")
    folder = case.path(name)
    os.mkdir(folder)
    if subprocess.run(["chattr", "+a", folder], stderr=subprocess.DEVNULL).returncode != 0:
        case.skipTest("the file system has no append-only folders")
    case.addCleanup(subprocess.run, ["chattr", "-a", folder], stderr=subprocess.DEVNULL)
    return folder


def with_file_size_limit(limit, then=None):
    """preexec_fn: a full disk after `limit` bytes of any file the program
    writes (RLIMIT_FSIZE), with SIGXFSZ ignored so that writes fail instead."""
    def preexec():
        import resource
        import signal
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
        if then:
            then()
    return preexec
