"""What the program must say, as a user reads it, and the bytes it must come
out as; and the small movies that most cases start from.

Every text is written here once, as readable Japanese. `expected` alone
turns a text into the bytes the program prints.
"""
import ctypes
import ctypes.util
import errno
import os

import harness  # read at call time: harness builds on this module too
import swfkit
from swfkit import file_attributes, fws, movie

def system_text(code, locale=None):
    """The system's text for the error `code`, as the POSIX program prints
    it under `locale` (harness.LOCALE by default; its messages are Japanese),
    as a str."""
    libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
    libc.newlocale.restype = ctypes.c_void_p
    libc.newlocale.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_void_p]
    libc.strerror_l.restype = ctypes.c_char_p
    libc.strerror_l.argtypes = [ctypes.c_int, ctypes.c_void_p]
    libc.freelocale.argtypes = [ctypes.c_void_p]
    lc_all_mask = 0x1fbf  # glibc's LC_ALL_MASK
    handle = libc.newlocale(lc_all_mask, (locale or harness.LOCALE).encode(), None)
    if not handle:
        handle = libc.newlocale(lc_all_mask, b"C", None)
    try:
        return libc.strerror_l(code, handle).decode("utf-8")
    finally:
        libc.freelocale(handle)


def lzma_failed(path, reason):
    """The bytes of the report that the LZMA data of the file at `path` (as
    the program names it) does not decode: on POSIX with `reason` in
    parentheses, on Windows without."""
    if harness.WINDOWS:
        return expected(LZMA_FAILED, path)
    return expected(LZMA_FAILED[:-1] + " (" + reason + ")\n", path)


def because(text, code, locale=None):
    """`text` as the POSIX program ends it after a failed system call: the
    system's text for `code` in parentheses before the line break. The
    Windows program says no more than `text`."""
    if harness.WINDOWS:
        return text
    end = "\n" if text.endswith("\n") else ""
    return text[:len(text) - len(end)] + " (" + system_text(code, locale) + ")\n"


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
    "  quillorn /O [/A] [/R] [/B] [/S] FILE...\n"
    "  quillorn /L [/R] [/S] FILE...\n"
    "\n"
    "  /O, --in-place          FILEをその場で変換します。いくつでも指定できます。\n"
    "  /A, --attributes-first  プレイヤーがAVM1として扱うSwfを、Versionによらず変換します。FileAttributesタグを\n"
    "                          先頭に置いてActionScript3ビットを立てます。Version 9未満は9にし、9以上はそのままです。\n"
    "                          既にAVM2として扱われるSwfは飛ばします。フォルダには /O /A を勧めます。\n"
    "  /B, --backup            /O で変換するFILEの元のバイトを FILE.bak として隣に残します。\n"
    "                          FILE.bak が既にあるFILEは変換しません。\n"
    "  /S, -r, --recursive     フォルダを、その下にある .swf ファイルすべてとして扱います。/O か /L と一緒に使います。\n"
    "  /R, --revert            Version 9以上のSwfをVersion 8に戻し、ActionScript3ビットを消します。\n"
    "                          元に戻す機能ではありません。元に戻すには /B のバックアップを使います。\n"
    "  /L, --list              FILEを変換するとどうなるかを一覧にします。何も書き込みません。/R と組み合わせられます。\n"
    "  -v, --verbose           ファイルごとに、何をしたかを1行で表示します。\n"
    "  -h, --help              この説明を表示します。\n"
    "  --version               バージョンを表示します。\n"
    "  --                      これより後ろはすべてパスとして扱います。\n"
    "\n"
    "終了ステータス:\n"
    "  0  成功(変換した、飛ばした、--help、--version)\n"
    "  1  失敗したファイルがある、またはパスの指定が正しくない\n"
    "  2  使えないオプションがある、または /S に /O も /L もない(何もしません)\n"
    "\n"
    "詳しくは man quillorn を参照してください。\n")
# The same in English, as every locale but a Japanese one gets them.
HELP_EN = (
    "quillorn: rewrites old Flash movies (Swf) so that players run them as AVM2 movies.\n"
    "A Swf below Version 9 gets Version 9 and the ActionScript3 bit of its FileAttributes tag.\n"
    "ActionScript 2.0 in the Swf stops working. A file whose Version does not suit is skipped.\n"
    "\n"
    "Usage:\n"
    "  quillorn [/A] [/R] INPUT OUTPUT\n"
    "  quillorn /O [/A] [/R] [/B] [/S] FILE...\n"
    "  quillorn /L [/R] [/S] FILE...\n"
    "\n"
    "  /O, --in-place          convert each FILE in place; any number of them.\n"
    "  /A, --attributes-first  convert every Swf that players run as AVM1, whatever its Version: a\n"
    "                          FileAttributes tag goes first, with the ActionScript3 bit; below\n"
    "                          Version 9 becomes 9, 9 or more is kept. One that plays as AVM2 is\n"
    "                          skipped. For folders, use /O /A.\n"
    "  /B, --backup            with /O, keep each FILE's old bytes as FILE.bak beside it; a FILE\n"
    "                          whose FILE.bak exists already is not converted.\n"
    "  /S, -r, --recursive     take each folder as every .swf file below it; with /O or /L.\n"
    "  /R, --revert            turn a Swf of Version 9 or more into Version 8, clearing the ActionScript3 bit.\n"
    "                          It is no undo: the backups of /B are.\n"
    "  /L, --list              list what converting each FILE would do; writes nothing. Goes with /R.\n"
    "  -v, --verbose           print a line for each file: what was done to it.\n"
    "  -h, --help              print this help.\n"
    "  --version               print the version.\n"
    "  --                      every argument after it is a path.\n"
    "\n"
    "Exit status:\n"
    "  0  success (converted, skipped, --help, --version)\n"
    "  1  a file failed, or the paths given are wrong\n"
    "  2  an unknown option, or /S without /O or /L (nothing is done)\n"
    "\n"
    "See man quillorn for more.\n")
UNKNOWN_OPTION_EN = "option %s is not known. quillorn --help shows the usage.\n"
NOT_FOUND_EN = "source Swf file %s not found."
OPEN_FAILED_EN = "CSwfOutStream::initialize(): opening the file failed.\n"
VERBOSE_CONVERTED_EN = "%s: converted, Version {} -> {}"
VERBOSE_TOTALS_EN = "converted {}, skipped {}, failed {}\n"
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
NOT_FOUND_BASE = "元Swfファイル%s が見つかりません。"
# On POSIX the system says why: ENOENT, most often.
NOT_FOUND = because(NOT_FOUND_BASE, errno.ENOENT)
NOT_OPENED = "元Swfファイル%s を開けません。\n"
NOT_RESOLVED = "パスを解決できません: %s\n"  # an empty path
# A ZWS movie whose LZMA data does not decode; on POSIX one reason follows.
LZMA_FAILED = "元Swfファイル%s のLZMAデータを展開できません。\n"
LZMA_FAILED_PREFIX = "元Swfファイル%s のLZMAデータを展開できません"
LZMA_PROPERTIES = "LZMAのプロパティが不正です"
LZMA_DAMAGED = "LZMAデータが壊れています"
LZMA_ENDS_EARLY = "LZMAデータが途中で終わっています"
LZMA_LENGTH = "展開した長さがFileLengthと一致しません"
LZMA_COMPRESSED_LENGTH = "LZMAデータの終わりが圧縮長と一致しません"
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
OUT_OF_MEMORY = "メモリが不足しています。\n"
OUTPUT_NOT_SEEKABLE = "出力ファイル%s はパイプのため、最後に書き込むFileLengthを書けません。通常のファイルを指定してください。\n"
BODY_TOO_LONG = "元Swfファイル%s は変換結果がFileLengthの上限(4GiB)を超えるため、変換しません。\n"
LISTING_WRITE_FAILED = "一覧を標準出力に書き出せませんでした。\n"

# -v, on standard output: a line for each file ("%s" the path), and the
# totals after more than one.
VERBOSE_CONVERTED = "%s: 変換しました(Version {} -> {})"
VERBOSE_REVERTED = "%s: 戻しました(Version {} -> {})"
VERBOSE_SKIPPED = "%s: Version {} がモードに合わないため、飛ばしました"
VERBOSE_SKIPPED_AVM2 = "%s: 既にAVM2のムービーとして扱われるため、飛ばしました"
VERBOSE_FAILED = "%s: 失敗しました"
VERBOSE_MOVED = "、FileAttributesタグを先頭に移しました"
VERBOSE_INSERTED = "、FileAttributesタグを先頭に挿入しました"
VERBOSE_TOTALS = "変換 {}件、スキップ {}件、失敗 {}件\n"

# After a run, on standard error: a conversion that players will not see.
FIRST_TAG_NOT_FILE_ATTRIBUTES = (
    "警告: %s の先頭のタグがFileAttributesではないため、プレイヤーはAVM1のムービーとして扱います。"
    "/A を付けるとFileAttributesタグを先頭に置きます。\n")

# After a revert, on standard error: the movie holds AS3 code.
REVERTED_ABC = ("警告: %s はAS3のコード(DoABC)を含むため、"
                "AVM1のムービーとして再生するとそのコードは動きません。\n")

# /S, on standard error.
FOLDER_NOT_READ = "フォルダ%s を読み込めません。\n"
RECURSIVE_ALONE = "/S は /O か /L と一緒に指定してください。\n"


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


def abc_warning(path, data):
    """What a finished revert of `data`, the file at `path`, must print on
    standard error: the AS3 warning when the movie holds DoABC, else nothing."""
    if len(data) < 8 or data[:3] not in (b"FWS", b"CWS", b"ZWS") or data[3] < 9:
        return b""
    body = swfkit.decoded_body(data)
    if body is None or not swfkit.holds_abc(body):
        return b""
    return expected(REVERTED_ABC, harness.native_path(path))


def conversion_warning(path, data, revert=False):
    """What a run that converted `data`, the file at `path`, without /A must
    print on standard error: the first-tag warning when players will still
    take the output for AVM1, else nothing; after a revert, abc_warning."""
    version = data[3] if len(data) >= 4 else 0
    if revert:
        return abc_warning(path, data)
    if version >= 9:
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
