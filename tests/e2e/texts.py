"""What the program must say, as a user reads it, and the bytes it must come
out as; and the small movies that most cases start from.

Every text is written here once, as readable Japanese. `expected` alone
turns a text into the bytes the program prints.
"""
import os

import harness  # read at call time: harness builds on this module too
import swfkit
from swfkit import file_attributes, fws, movie

# The version and build number come from the build, which has them once.
USAGE = (
    "Quillorn - version %s (build.%s)\n" % (os.environ.get("QUILLORN_VERSION", ""),
                                            os.environ.get("QUILLORN_BUILD_NUMBER", "")) +
    "        summary:AVM1形式のSwfを AVM2に返還。Swf内AS2.0は無効となる。\n"
    "                上書きオプション付き\n"
    "        usage [/C] [入力ファイルパス] [出力ファイルパス]\n"
    "        入力ファイルパス   変換元Swfファイルを指定します。\n"
    "        出力ファイルパス   変換先Swfファイルを指定します。\n"
    "        /O                 変換モードで出力。入力ファイルを上書きします。\n"
    "        /R                 AVM1へ戻す(Quillornで変換したSwfのみ対応)。\n"
    "                           出力ファイルの指定は無視されます。\n")

# The POSIX program's help (-h, --help, too few arguments), version line and
# refusal of an unknown option ("%s": the option, status 2).
HELP = (
    "quillorn: 古いFlashムービー(Swf)を、プレイヤーがAVM2のムービーとして扱うように書き換えます。\n"
    "Version 9未満のSwfをVersion 9にし、FileAttributesタグのActionScript3ビットを立てます。\n"
    "Swf内のActionScript 2.0は動かなくなります。Versionが合わないファイルは何もせずに飛ばします。\n"
    "\n"
    "使い方:\n"
    "  quillorn [/A] [/R] INPUT OUTPUT\n"
    "  quillorn /O [/A] [/R] FILE...\n"
    "  quillorn /L [/R] FILE...\n"
    "\n"
    "  /O           FILEをその場で変換します。いくつでも指定できます。\n"
    "  /R           Version 9以上のSwfをVersion 8に戻し、ActionScript3ビットを消します。\n"
    "  /A           FileAttributesタグを先頭に置きます。先頭にないとプレイヤーはAVM1として扱います。\n"
    "  /L           FILEを変換するとどうなるかを一覧にします。何も書き込みません。/R と組み合わせられます。\n"
    "  -h, --help   この説明を表示します。\n"
    "  --version    バージョンを表示します。\n"
    "  --           これより後ろはすべてパスとして扱います。\n"
    "\n"
    "終了ステータス:\n"
    "  0  成功(変換した、飛ばした、--help、--version)\n"
    "  1  失敗したファイルがある、またはパスの指定が正しくない\n"
    "  2  使えないオプションがある(何もしません)\n"
    "\n"
    "詳しくは man quillorn を参照してください。\n")
VERSION_LINE = "quillorn %s (build %s)\n" % (os.environ.get("QUILLORN_VERSION", ""),
                                               os.environ.get("QUILLORN_BUILD_NUMBER", ""))
UNKNOWN_OPTION = "オプション %s は使えません。使い方は quillorn --help で表示します。\n"
# What fewer than two arguments print.
TOO_FEW_ARGUMENTS = USAGE if harness.WINDOWS else HELP

# The run's refusals and failures, on standard error. "%s" is a path.
NO_INPUT = "入力ファイルを指定してください\n"
NO_OUTPUT = "出力ファイルを指定してください\n"
TOO_MANY_PATHS = "入出力ファイルは2つまで指定できます。複数のファイルは /O で変換してください。\n"  # POSIX
SAME_FILE = "入出力に同名ファイルが含まれています。/O オプションを利用してください。\n"
# No line break after it on Windows; on POSIX every report ends with one.
NOT_FOUND = "元Swfファイル%s が見つかりません。" + ("" if harness.WINDOWS else "\n")
NOT_OPENED = "元Swfファイル%s を開けません。\n"
NOT_RESOLVED = "パスを解決できません: %s\n"  # an empty path
LZMA = "LZMA圧縮(ZWS)のSwfには対応していません。\n"
NOT_SWF = "元Swfファイル%s はSwfファイルではありません。\n"
NOT_REGULAR = "元Swfファイル%s は通常のファイルではないため、上書きできません。\n"
INPUT_CHANGED = ("入力ファイルが変換中に変更されたため、書き戻しません。"
                 "変換結果は %s に残しています。\n")
INPUT_BUSY_WAITING = "入力ファイル%s は他のプログラムが使用中のため、待機しています。\n"
INPUT_BUSY = "入力ファイル%s は他のプログラムが使用中のため、変換しません。\n"
TEMP_FILE_NOT_CREATED = "一時ファイルを作成できません。\n"
INPUT_NOT_WRITABLE = "入力ファイル%s は書き戻せないため、変換しません。\n"
EARLIER_RUN_UNFINISHED = ("前回の変換が書き戻しの途中で止まったため、変換しません。"
                          "変換結果は %s に残っています。\n")
BACKUP_EXISTS = "バックアップファイル%s が既にあるため、変換しません。\n"
BACKUP_NOT_MADE = "バックアップファイル%s を作成できないため、変換しません。\n"
WRITE_BACK_FAILED = "入力ファイルへの書き戻しに失敗しました。変換結果は %s に残しています。\n"
INFLATE_FAILED_PREFIX = "inflate - zlib: "
INFLATE_FAILED = INFLATE_FAILED_PREFIX + "%s\n"  # "%s" is zlib's own text

# The output stream's reports: on standard output on Windows (see report).
OPEN_FAILED = "CSwfOutStream::initialize(): ファイルのオープンに失敗しました。\n"
BUFFER_WRITE_FAILED = "CSwfOutStream::write() : ファイルへのbuffer書き出しに失敗しました。\n"
# A compressed body's write that failed says the system's reason.
DISK_FULL = "CSwfOutStream::write() : ディスクの空き領域が足りません。\n"
WRITE_ERROR = "CSwfOutStream::write() : 書き込みに失敗しました(エラー %d)。\n"  # %d: the error number
LENGTH_LIMIT = "CSwfOutStream::write() : FileLengthの上限(4GiB)を超えます。\n"
LENGTH_PATCH_FAILED = "CSwfOutStream::terminate(): ファイルえのFileLength書き出しに失敗。\n"

# /L, on standard error: the listing did not reach standard output.
LISTING_WRITE_FAILED = "一覧を標準出力に書き出せませんでした。\n"

# After a run, on standard error: a conversion that players will not see.
FIRST_TAG_NOT_FILE_ATTRIBUTES = (
    "警告: %s の先頭のタグがFileAttributesではないため、プレイヤーはAVM1のムービーとして扱います。"
    "/A を付けるとFileAttributesタグを先頭に置きます。\n")


def expected(text, path=None, encoding=None):
    """The bytes the program prints for `text`, with `path` (as the program
    names it) in place of the text's "%s": the text in the program's
    encoding, the path as the bytes it is, and on Windows, where the C
    runtime's text mode writes each line break as CR LF, with those. The
    Windows program writes CP932 whatever the environment says; the POSIX
    one writes in the codeset of its locale: `encoding`, UTF-8 under
    harness.LOCALE by default."""
    encoding = "cp932" if harness.WINDOWS else (encoding or "utf-8")
    if path is None:
        data = text.encode(encoding)
    else:
        before, after = text.split("%s")
        name = path.encode(encoding) if harness.WINDOWS else os.fsencode(path)
        data = before.encode(encoding) + name + after.encode(encoding)
    return data.replace(b"\n", b"\r\n") if harness.WINDOWS else data


def said(text, file, path=None, encoding=None):
    """The bytes of the report `text` (with `path` for its "%s") about the
    file at `file`, a path as the POSIX program names it: there, a text that
    names no file begins with that path and ": "; on Windows it never does.
    `file` is None for a text that names its file itself."""
    data = expected(text, path, encoding)
    if harness.WINDOWS or file is None:
        return data
    return os.fsencode(file) + b": " + data


def report(text, file, path=None, encoding=None):
    """(standard output, standard error) of a run whose one report is
    `text` about `file` (see said): the Windows program prints the output
    stream's reports on standard output, the POSIX one prints every report
    on standard error."""
    data = said(text, file, path, encoding)
    if harness.WINDOWS and text.startswith("CSwfOutStream::"):
        return data, b""
    return b"", data


def first_tag_warning(path):
    """The warning's bytes for the input at `path` (a path of ours)."""
    return expected(FIRST_TAG_NOT_FILE_ATTRIBUTES, harness.native_path(path))


def conversion_warning(path, data, revert=False):
    """What a run that converted `data`, the file at `path`, without /A must
    print on standard error: the first-tag warning when players will still
    take the output for AVM1, else nothing."""
    version = data[3] if len(data) >= 4 else 0
    if revert or version >= 9:
        return b""
    body = swfkit.decoded_body(data)
    if body is None or not swfkit.plain_conversion_warns(body):
        return b""
    return first_tag_warning(path)


# A Version 8 movie with FileAttributes and a Version 9 one with the flag
# set; each is what the other mode makes of the other.
V8 = fws(8, movie([file_attributes(0x00)]))
V9 = fws(9, movie([file_attributes(0x08)]))
V8_CONVERTED = V9
V9_REVERTED = V8
