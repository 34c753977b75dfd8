#!/usr/bin/env python3
"""Every relative link of the Markdown documents leads somewhere: to a file
that exists and, with a #fragment, to a heading of that file (as a
Markdown renderer names it: lower case, punctuation dropped, spaces as
hyphens).

usage: check_links.py TOP FILE.md...   (FILE relative to TOP)"""
import os
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6} +(.*?) *$")
FENCE = re.compile(r"^(```|~~~)")


def prose(text):
    """The lines outside fenced code blocks."""
    inside = False
    for line in text.split("\n"):
        if FENCE.match(line):
            inside = not inside
        elif not inside:
            yield line


def anchors(text):
    found = set()
    seen = {}
    for line in prose(text):
        m = HEADING.match(line)
        if not m:
            continue
        slug = re.sub(r"[^\w\- ]", "", m.group(1).lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else "%s-%d" % (slug, count))
    return found


def broken(top, name):
    path = os.path.join(top, name)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for line in prose(text):
        # Code spans hold no links.
        for target in LINK.findall(re.sub(r"`[^`]*`", "", line)):
            if re.match(r"[a-z]+:", target):
                continue
            file_part, _, fragment = target.partition("#")
            linked = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            if not os.path.exists(linked):
                yield "%s: %s: no such file" % (name, target)
            elif fragment and linked.endswith(".md"):
                with open(linked, encoding="utf-8") as f:
                    if fragment not in anchors(f.read()):
                        yield "%s: %s: no such heading" % (name, target)


def main():
    top = sys.argv[1]
    problems = [p for name in sys.argv[2:] for p in broken(top, name)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
