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
    "quillorn: 古いFlashムービー(Swf)を、プレイヤーがAVM2のムービーとして\n"
    "扱うように書き換えます。Version 9未満のSwfをVersion 9にし、FileAttributes\n"
    "タグのActionScript3ビットを立てます。Swf内のActionScript 2.0は動かなくなり\n"
    "ます。Versionがモードに合わないファイルはそのままにします。\n"
    "\n"
    "使い方:\n"
    "  quillorn [-a] [-R] INPUT OUTPUT\n"
    "  quillorn -i [-a] [-R] [-b] [-r] FILE...\n"
    "  quillorn -l [-R] [-r] FILE...\n"
    "  quillorn -u [-r] FILE...\n"
    "\n"
    "  -i, /O, --in-place      FILEをその場で変換します。いくつでも指定できます。\n"
    "  -a, /A, --attributes-first\n"
    "                          プレイヤーがAVM1として扱うSwfを、Versionによらず\n"
    "                          変換し、FileAttributesタグを先頭に置きます。既に\n"
    "                          AVM2として扱われるSwfはそのままです(フォルダ向け)。\n"
    "  -b, /B, --backup        -i で変換するFILEの元のバイトを FILE.bak として\n"
    "                          残します。FILE.bak が既にあるFILEは変換しません。\n"
    "  -u, /U, --undo          FILEがこのプログラムによる FILE.bak の変換結果で\n"
    "                          あれば、FILE.bak を FILE に戻します。-r と -v の\n"
    "                          ほかのオプションとは一緒に使えません。\n"
    "  -r, /S, --recursive     フォルダを、その下の .swf ファイルすべてとして扱い\n"
    "                          ます。-i、-l か -u と一緒に使います。\n"
    "  -R, /R, --revert        Version 9以上のSwfをVersion 8に戻し、ActionScript3\n"
    "                          ビットを消します(元に戻すには -u を使います)。\n"
    "  -l, /L, --list          FILEを変換するとどうなるかを一覧にします。何も\n"
    "  -n, --dry-run           書き込みません。-R と組み合わせられます。\n"
    "  -v, --verbose           ファイルごとに、何をしたかを1行で表示します。\n"
    "  -q, --quiet             警告を表示しません。\n"
    "  -j, --jobs=N            N個のファイルを同時に扱います(既定はこの実行が使える\n"
    "                          プロセッサの数)。表示される内容は変わりません。\n"
    "  -h, --help              この説明を表示します。\n"
    "      --version           バージョンを表示します。\n"
    "  --                      これより後ろはすべてパスとして扱います(./NAME も)。\n"
    "\n"
    "終了ステータス:\n"
    "  0  成功(変換した、飛ばした、元に戻した、--help、--version)\n"
    "  1  失敗したファイルがある、またはパスの指定が正しくない\n"
    "  2  オプションかパスが足りないか正しくない(何もしません)\n"
    "\n"
    "詳しくは man quillorn を参照してください。\n")
# The same in English, as every locale but a Japanese one gets them.
HELP_EN = (
    "quillorn: rewrites old Flash movies (SWF) so that players run them as AVM2.\n"
    "A SWF below Version 9 gets Version 9 and the ActionScript3 bit of its\n"
    "FileAttributes tag; ActionScript 2.0 in it stops working. A file whose Version\n"
    "does not suit the mode is left alone.\n"
    "\n"
    "Usage:\n"
    "  quillorn [-a] [-R] INPUT OUTPUT\n"
    "  quillorn -i [-a] [-R] [-b] [-r] FILE...\n"
    "  quillorn -l [-R] [-r] FILE...\n"
    "  quillorn -u [-r] FILE...\n"
    "\n"
    "  -i, /O, --in-place      convert each FILE in place; any number of them\n"
    "  -a, /A, --attributes-first\n"
    "                          convert every SWF that players run as AVM1, whatever\n"
    "                          its Version, putting a FileAttributes tag first;\n"
    "                          one that plays as AVM2 is left alone (for folders)\n"
    "  -b, /B, --backup        with -i, keep each FILE's old bytes as FILE.bak; a\n"
    "                          FILE whose FILE.bak exists is not converted\n"
    "  -u, /U, --undo          put each FILE.bak back over its FILE, where FILE is\n"
    "                          what this program made of it; goes with -r and -v\n"
    "  -r, /S, --recursive     take each folder as every .swf file below it; with\n"
    "                          -i, -l or -u\n"
    "  -R, /R, --revert        turn a SWF of Version 9 or more into Version 8,\n"
    "                          clearing the ActionScript3 bit (no undo: -u is)\n"
    "  -l, /L, --list          list what converting each FILE would do; writes\n"
    "  -n, --dry-run           nothing; goes with -R\n"
    "  -v, --verbose           print a line for each file: what was done to it\n"
    "  -q, --quiet             print no warnings\n"
    "  -j, --jobs=N            work on N files at once (default: one for each\n"
    "                          processor the run may use); the output is the same\n"
    "  -h, --help              print this help\n"
    "      --version           print the version\n"
    "  --                      every argument after it is a path (as is ./NAME)\n"
    "\n"
    "Exit status:\n"
    "  0  success (converted, skipped, put back, --help, --version)\n"
    "  1  a file failed, or the paths given are wrong\n"
    "  2  an option or a path is missing or wrong (nothing is done)\n"
    "\n"
    "See man quillorn for more.\n")
UNKNOWN_OPTION_EN = "unrecognized option '%s'\nTry 'quillorn --help' for more information.\n"
UNKNOWN_SLASH_OPTION_EN = ("unrecognized option '%s' (use -- or ./ before a path that begins with /)\n"
                           "Try 'quillorn --help' for more information.\n")
NOT_FOUND_EN = "cannot find the input file %s"
OPEN_FAILED_EN = "cannot create the output file %s\n"
VERBOSE_CONVERTED_EN = "%s: converted, Version {} -> {}"
VERBOSE_TOTALS_EN = "converted {}, skipped {}, failed {}\n"
VERSION_LINE = "quillorn %s (build %s)\n" % (os.environ.get("QUILLORN_VERSION", ""),
                                               os.environ.get("QUILLORN_BUILD_NUMBER", ""))
UNKNOWN_OPTION = "オプション %s は使えません。使い方は quillorn --help で表示します。\n"
# What the Windows program prints for fewer than two arguments (the POSIX one
# refuses them: MISSING_OPERAND).
TOO_FEW_ARGUMENTS = USAGE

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
EARLIER_RUN_NO_RESULT = "前回の変換が書き戻しの途中で止まったため、変換しません。変換結果は見つかりませんでした。\n"
RESULT_NOT_KEPT = "入力ファイルに書き戻せませんでした。変換結果は残っていません。\n"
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
OUTPUT_IS_TERMINAL = "出力ファイル%s は端末のため、最後に書き込むFileLengthを書けません。通常のファイルを指定してください。\n"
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
REPLACED_BY_LINK = "%s は変換中にリンクに置き換えられたため、飛ばしました。\n"


# A two-path run that the gate leaves without an output says why (POSIX,
# status 0; "{}": the Version).
NOT_CONVERTED = "%s: Version {} は既にAVM2のものであるため、変換しません。\n"
NOT_CONVERTED_AVM1 = ("%s: Version {} は既にAVM2のものであるため、変換しません(プレイヤーはAVM1のムービー"
                      "として扱います。--attributes-first を付けると変換します)。\n")
NOT_CONVERTED_AVM2 = "%s: 既にAVM2のムービーとして扱われるため、変換しません。\n"
NOT_REVERTED = "%s: Version {} は既に9未満であるため、戻しません。\n"
NOT_CONVERTED_EN = "%s: not converted: its Version {} already suits AVM2\n"
NOT_CONVERTED_AVM1_EN = ("%s: not converted: its Version {} already suits AVM2 (a player runs it as AVM1: "
                         "--attributes-first converts it)\n")

# /U.
NOT_FROM_BACKUP = "%s はバックアップから変換されたものではないため、元に戻しません。\n"
NOT_FROM_BACKUP_EN = "%s was not made from its backup, so it is not put back\n"
UNDO_ALONE = "/U は /S と -v のほかのオプションと一緒には指定できません。\n"
UNDO_FAILED = "%s をバックアップから元に戻せません。\n"
VERBOSE_UNDONE = "%s: バックアップから元に戻しました"
VERBOSE_NO_BACKUP = "%s: バックアップがないため、飛ばしました"
# -v with /S: what the walk passes over.
VERBOSE_PASSED_OVER_LINK = "%s: シンボリックリンクか通常のファイルではないため、飛ばしました"
VERBOSE_PASSED_OVER_OWN = "%s: .qui で始まる名前はこのプログラムのものであるため、飛ばしました"

# The POSIX command line's refusals (status 2).
MISSING_OPERAND = "ファイルが指定されていません。使い方は quillorn --help で表示します。\n"
MISSING_OPERAND_EN = "missing operand\nTry 'quillorn --help' for more information.\n"
TRY_HELP = "使い方は quillorn --help で表示します。\n"
BAD_JOBS = "ジョブの数 '%s' は使えません。1以上の整数を指定してください。使い方は quillorn --help で表示します。\n"
BAD_JOBS_EN = ("invalid number of jobs '%s': give a whole number from 1 up\n"
               "Try 'quillorn --help' for more information.\n")
TRY_HELP_EN = "Try 'quillorn --help' for more information.\n"
UNKNOWN_SLASH_OPTION = ("オプション %s は使えません。/ で始まるパスの前には -- か ./ を付けてください。"
                        "使い方は quillorn --help で表示します。\n")


def skip_notice(path, data, options=()):
    """What a two-path run (no /O) that the gate skipped says about `data`,
    the file at `path` (a path of ours), on standard error: POSIX only, the
    Windows program stays silent. `options` as given to the run."""
    if harness.WINDOWS:
        return b""
    version = data[3]
    shown = harness.native_path(path)
    if any(o in options for o in ("/R", "/r", "-R", "--revert")):
        return expected(NOT_REVERTED.format(version), shown)
    attributes_first = any(o in options for o in ("/A", "/a", "-a", "--attributes-first"))
    movie_kind = data[:3] in (b"FWS", b"CWS", b"ZWS")
    body = swfkit.decoded_body(data) if movie_kind else None
    if attributes_first and movie_kind:
        return expected(NOT_CONVERTED_AVM2, shown)
    if not attributes_first and body is not None and not swfkit.plays_as_avm2(body):
        return expected(NOT_CONVERTED_AVM1.format(version), shown)
    return expected(NOT_CONVERTED.format(version), shown)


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
# A Version 9 movie that players run as AVM1 (no FileAttributes tag), and
# what /A makes of it.
V9_AS_AVM1 = fws(9, movie([]))
V9_AS_AVM1_CONVERTED = fws(9, movie([file_attributes(0x08)]))
