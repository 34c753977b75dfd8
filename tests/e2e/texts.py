"""What the program must say, as a user reads it, and the bytes it must come
out as; and the small movies that most cases start from.

Every text is written here once, as readable Japanese. `expected` alone
turns a text into the bytes the program prints.
"""
import os

import harness  # read at call time: harness builds on this module too
from swfkit import file_attributes, fws, movie

USAGE = (
    "Quillorn - version 0.1.1 (build.11)\n"
    "        summary:AVM1形式のSwfを AVM2に返還。Swf内AS2.0は無効となる。\n"
    "                上書きオプション付き\n"
    "        usage [/C] [入力ファイルパス] [出力ファイルパス]\n"
    "        入力ファイルパス   変換元Swfファイルを指定します。\n"
    "        出力ファイルパス   変換先Swfファイルを指定します。\n"
    "        /O                 変換モードで出力。入力ファイルを上書きします。\n"
    "        /R                 AVM1へ戻す(Quillornで変換したSwfのみ対応)。\n"
    "                           出力ファイルの指定は無視されます。\n")
USAGE_FIRST_LINE = USAGE.split("\n", 1)[0]

# The run's refusals and failures, on standard error. "%s" is a path.
NO_INPUT = "入力ファイルを指定してください\n"
NO_OUTPUT = "出力ファイルを指定してください\n"
SAME_FILE = "入出力に同名ファイルが含まれています。/O オプションを利用してください。\n"
NOT_FOUND = "元Swfファイル%s が見つかりません。"  # no line break after it
NOT_OPENED = "元Swfファイル%s を開けません。\n"
NOT_RESOLVED = "パスを解決できません: %s\n"  # an empty path; on Windows also one too long
LZMA = "LZMA圧縮(ZWS)のSwfには対応していません。\n"
NOT_SWF = "元Swfファイル%s はSwfファイルではありません。\n"
NOT_REGULAR = "元Swfファイル%s は通常のファイルではないため、上書きできません。\n"
INPUT_CHANGED = ("入力ファイルが変換中に変更されたため、書き戻しません。"
                 "変換結果は %s に残しています。\n")
TEMP_FILE_NOT_CREATED = "一時ファイルを作成できません。\n"
WRITE_BACK_FAILED = "入力ファイルへの書き戻しに失敗しました。変換結果は %s に残しています。\n"
INFLATE_FAILED_PREFIX = "inflate - zlib: "
INFLATE_FAILED = INFLATE_FAILED_PREFIX + "%s\n"  # "%s" is zlib's own text

# The output stream's reports, on standard output.
OPEN_FAILED = "CSwfOutStream::initialize(): ファイルのオープンに失敗しました。\n"
BUFFER_WRITE_FAILED = "CSwfOutStream::write() : ファイルへのbuffer書き出しに失敗しました。\n"
BLOCK_WRITE_FAILED = "CSwfOutStream::write() : ???\n"
LENGTH_LIMIT = "CSwfOutStream::write() : FileLengthの上限(4GiB)を超えます。\n"
LENGTH_PATCH_FAILED = "CSwfOutStream::terminate(): ファイルえのFileLength書き出しに失敗。\n"


def expected(text, path=None):
    """The bytes the program prints for `text`, with `path` (as the program
    names it) in place of the text's "%s": the text in the program's
    encoding (CP932 on every platform), the path as the bytes it is, and on
    Windows, where the C runtime's text mode writes each line break as
    CR LF, with those."""
    encoding = "cp932"
    if path is None:
        data = text.encode(encoding)
    else:
        before, after = text.split("%s")
        name = path.encode(encoding) if harness.WINDOWS else os.fsencode(path)
        data = before.encode(encoding) + name + after.encode(encoding)
    return data.replace(b"\n", b"\r\n") if harness.WINDOWS else data


# A Version 8 movie with FileAttributes and a Version 9 one with the flag
# set; each is what the other mode makes of the other.
V8 = fws(8, movie([file_attributes(0x00)]))
V9 = fws(9, movie([file_attributes(0x08)]))
V8_CONVERTED = V9
V9_REVERTED = V8
