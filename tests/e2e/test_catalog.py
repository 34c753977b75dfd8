"""The catalogs against the message table: every English text of
messages/messages.cpp has its translation in each po/*.po, with the same
printf conversions, in an encoding every locale of its language can print;
and the Japanese texts the tests compare are the catalog's."""
import glob
import os
import re
import unittest

import texts

TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
LITERAL = r'"((?:[^"\\]|\\.)*)"'


def unescape(text):
    """A C or PO literal's text: the tables use the escapes \\n, \\" and \\\\."""
    return re.sub(r"\\(.)", lambda m: {"n": "\n"}.get(m.group(1), m.group(1)), text)


def table():
    """{name: English text} of the message table."""
    with open(os.path.join(TOP, "messages", "messages.cpp"), encoding="utf-8") as f:
        source = f.read()
    found = {}
    for match in re.finditer(r'const char\* (k\w+) =((?:\s*' + LITERAL + r')+);', source):
        found[match.group(1)] = "".join(unescape(p) for p in re.findall(LITERAL, match.group(2)))
    return found


def catalog(path):
    """{msgid: msgstr} of a PO file, without its header."""
    entries = {}
    key = None
    current = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            match = re.match(r'(msgid|msgstr) ' + LITERAL + '$', line)
            if match:
                key = match.group(1)
                current[key] = unescape(match.group(2))
            elif line.startswith('"') and key:
                current[key] += unescape(line[1:-1])
            elif not line and "msgstr" in current:
                entries[current["msgid"]] = current["msgstr"]
                current, key = {}, None
    if "msgstr" in current:
        entries[current["msgid"]] = current["msgstr"]
    entries.pop("", None)
    return entries


def conversions(text):
    """The printf conversions of `text`, by their letter ("%1$s" is "%s")."""
    return ["%" + letter for letter in re.findall(r"%(?:\d+\$)?(?:\.\d+)?([sud%])", text)]


def stream_texts(english):
    """The output stream's English texts name their file ("%s", filled in
    by the report) where the Japanese ones, which keep their old form, do
    not; the Japanese text of a failed write gives the error number."""
    return {text for name, text in english.items() if name.startswith("kStream")}


class Catalogs(unittest.TestCase):
    def test_every_text_is_translated_with_its_conversions(self):
        english = table()
        self.assertIn("kHelp", english)
        po_files = glob.glob(os.path.join(TOP, "po", "*.po"))
        self.assertTrue(po_files)
        for path in po_files:
            entries = catalog(path)
            with self.subTest(os.path.basename(path)):
                self.assertEqual(sorted(set(english.values()) - set(entries)), [], "untranslated")
                self.assertEqual(sorted(set(entries) - set(english.values())), [], "no longer in the table")
                for msgid, msgstr in entries.items():
                    self.assertTrue(msgstr, msgid)
                    if msgid in stream_texts(english):
                        self.assertEqual([c for c in conversions(msgid) if c not in ("%s", "%%")], [], msgid)
                        self.assertIn("%s", msgid.replace("%%", "%"))
                        continue
                    self.assertEqual(conversions(msgstr), conversions(msgid), msgid)
                    self.assertEqual(msgstr.endswith("\n"), msgid.endswith("\n"), msgid)

    def test_the_english_texts_are_for_users(self):
        # What failed, on which file, and why: no class or function of the
        # code, and the format's name as it is written.
        for name, text in table().items():
            with self.subTest(name):
                self.assertNotRegex(text, r"::|\(\)|CSwf|Swf|zlib")
                if name not in ("kUsage", "kHelp"):
                    self.assertFalse(text[:1].isupper() and not text.startswith(("LZMA", "SWF", "Try")), text)

    def test_the_japanese_texts_print_in_every_japanese_codeset(self):
        for msgstr in catalog(os.path.join(TOP, "po", "ja.po")).values():
            for encoding in ("cp932", "euc_jp", "utf-8"):
                msgstr.encode(encoding)

    def test_the_tests_japanese_texts_are_the_catalogs(self):
        japanese = set(catalog(os.path.join(TOP, "po", "ja.po")).values())
        for name in ("HELP", "UNKNOWN_OPTION", "NO_INPUT", "NO_OUTPUT", "TOO_MANY_PATHS", "SAME_FILE",
                     "NOT_FOUND_BASE", "NOT_OPENED", "NOT_SWF", "NOT_REGULAR", "LZMA_FAILED", "INPUT_CHANGED",
                     "INPUT_BUSY_WAITING", "INPUT_BUSY", "TEMP_FILE_NOT_CREATED", "WRITE_BACK_FAILED",
                     "LISTING_WRITE_FAILED", "FIRST_TAG_NOT_FILE_ATTRIBUTES"):
            with self.subTest(name):
                self.assertIn(getattr(texts, name), japanese)


if __name__ == "__main__":
    unittest.main()
