// The build encodes this file as CP932 and as UTF-8
// (cmake/EncodeMessages.cmake); the literals below are compiled as those
// bytes. Keep comments in ASCII.

namespace msg {

const char kUsage[] =
    "Quillorn - version %u.%u.%u (build.%u)\n"
    "        summary:AVM1形式のSwfを AVM2に返還。Swf内AS2.0は無効となる。\n"
    "                上書きオプション付き\n"
    "        usage [/C] [入力ファイルパス] [出力ファイルパス]\n"
    "        入力ファイルパス   変換元Swfファイルを指定します。\n"
    "        出力ファイルパス   変換先Swfファイルを指定します。\n"
    "        /O                 変換モードで出力。入力ファイルを上書きします。\n"
    "        /R                 AVM1へ戻す(Quillornで変換したSwfのみ対応)。\n"
    "                           出力ファイルの指定は無視されます。\n";

// One line per option, so that another option is one more line.
const char kHelp[] =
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
    "詳しくは man quillorn を参照してください。\n";

const char kVersionLine[] = "quillorn %u.%u.%u (build %u)\n";
const char kUnknownOption[] = "オプション %s は使えません。使い方は quillorn --help で表示します。\n";

const char kNoInputPath[] = "入力ファイルを指定してください\n";
const char kNoOutputPath[] = "出力ファイルを指定してください\n";
const char kTooManyPaths[] = "入出力ファイルは2つまで指定できます。複数のファイルは /O で変換してください。\n";
const char kSameFile[] = "入出力に同名ファイルが含まれています。/O オプションを利用してください。\n";
const char kInputNotFound[] = "元Swfファイル%s が見つかりません。";
const char kInputNotOpened[] = "元Swfファイル%s を開けません。\n";
const char kInputReadFailed[] = "元Swfファイル%s の読み込みに失敗しました。\n";
const char kPathNotResolved[] = "パスを解決できません: %s\n";
const char kNotSwf[] = "元Swfファイル%s はSwfファイルではありません。\n";
const char kNotRegularFile[] = "元Swfファイル%s は通常のファイルではないため、上書きできません。\n";
const char kLzmaNotSupported[] = "LZMA圧縮(ZWS)のSwfには対応していません。\n";

const char kFirstTagNotFileAttributes[] =
    "警告: %s の先頭のタグがFileAttributesではないため、プレイヤーはAVM1のムービーとして扱います。/A を付けるとFileAttributesタグを先頭に置きます。\n";

const char kListingWriteFailed[] = "一覧を標準出力に書き出せませんでした。\n";

const char kTempFileNotCreated[] = "一時ファイルを作成できません。\n";
const char kWriteBackFailed[] = "入力ファイルへの書き戻しに失敗しました。変換結果は %s に残しています。\n";

const char kInputChanged[] =
    "入力ファイルが変換中に変更されたため、書き戻しません。変換結果は %s に残しています。\n";

const char kInputBusyWaiting[] = "入力ファイル%s は他のプログラムが使用中のため、待機しています。\n";
const char kInputBusy[] = "入力ファイル%s は他のプログラムが使用中のため、変換しません。\n";

// The input %s cannot be written back (it is read-only for this user, or held by a program that shares it for reading only), so it is not converted.
const char kInputNotWritable[] = "入力ファイル%s は書き戻せないため、変換しません。\n";
// An earlier run was cut while copying into this file (it is marked unfinished); its whole result is kept at %s, so it is not converted.
const char kEarlierRunUnfinished[] =
    "前回の変換が書き戻しの途中で止まったため、変換しません。変換結果は %s に残っています。\n";
// The backup file %s already exists, so it is not converted.
const char kBackupExists[] = "バックアップファイル%s が既にあるため、変換しません。\n";
// The backup file %s cannot be made, so it is not converted.
const char kBackupNotMade[] = "バックアップファイル%s を作成できないため、変換しません。\n";

const char kInitializeFailed[] = "CSwfOutStream::initialize(): %s\n";
const char kWriteFailed[] = "CSwfOutStream::write() : %s\n";
const char kTerminateFailed[] = "CSwfOutStream::terminate(): %s\n";

const char kInflateInitFailed[] = "inflateInit - zlib : %s\n";
const char kInflateFailed[] = "inflate - zlib: %s\n";
const char kInflateEndFailed[] = "inflateEnd - zlib: %s\n";
const char kNoZlibMessage[] = "???";

const char kStreamOpenFailed[] = "ファイルのオープンに失敗しました。";
const char kStreamMagicWriteFailed[] = "ファイルへのMagicNumber書き込みに失敗しました。";
const char kStreamVersionWriteFailed[] = "ファイルへのVersion書き込みに失敗しました。";
const char kStreamLengthPlaceholderFailed[] = "ファイルへのFileLength書き込みに失敗しました。";
const char kStreamNotOpen[] = "ファイルが開かれていません";
const char kStreamBufferWriteFailed[] = "ファイルへのbuffer書き出しに失敗しました。";
const char kStreamLengthPatchFailed[] = "ファイルえのFileLength書き出しに失敗。";
const char kStreamFileLengthLimit[] = "FileLengthの上限(4GiB)を超えます。";
const char kStreamCloseFailed[] = "ファイルのクローズに失敗しました。";
const char kStreamTailWriteFailed[] = "ファイルバッファの末尾書き出しエラー";
const char kStreamDiskFull[] = "ディスクの空き領域が足りません。";
const char kStreamWriteError[] = "書き込みに失敗しました(エラー %d)。";

}  // namespace msg
