#!/usr/bin/env python3
"""Development aid: collects the message texts quoted in the design notes and
prints the string table in the form of resources/strings.rc.

    tools/extract_messages.py NOTES.md...            print the table
    tools/extract_messages.py --check RC NOTES.md... compare with a .rc file

The committed resources/strings.rc is the source of truth; this script only
helps to review it. A message is a number followed by its quoted text
('error 3096 "..."', 'message 730 (" popup menu")', a table row
'| 1423 | "..." |' of a Code/Message table), a quoted text followed by its
number in a dialog's "(message number)" column, or '"..." (message 845)'.
Numbers below 100 in running text are argument values, ids or counts, never
messages; the few small messages are taken from their own sentences below.
"""
import re
import sys

# Texts that stand right after a message number but are not its text: trace
# headings, detail prefixes and one-character tokens.
NOT_MESSAGES = {
    (9014, "EXTENDER ERROR SUPPRESSED =>"),
    (9016, "USER-DEFINED ERROR SUPPRESSED =>"),
    (3974, "--> "),
    (3975, "--> "),
    (127, "["),
    (128, "]"),
}
VERSION_TEXT = "1.0"   # string 99: the processor's version text
ABSENT = {61}          # the help link address is not part of the table


def table_header(lines, i):
    j = i
    while j > 0 and lines[j - 1].startswith("|"):
        j -= 1
    return lines[j]


def collect(paths):
    found = {}   # number -> list of (text, where)

    def add(n, text, where):
        if 1 <= n <= 10000 and (n, text) not in NOT_MESSAGES:
            found.setdefault(n, []).append((text, where))

    for path in paths:
        lines = open(path, encoding="utf-8").read().split("\n")
        for i, line in enumerate(lines):
            where = "%s:%d" % (path, i + 1)
            for q in re.finditer(r'"([^"\n]*)"', line):
                text, before, after = q.group(1), line[:q.start()], line[q.end():]
                m = re.search(r'(?<![\w.])(\d{1,5})\s*(\(|\|)?\s*$', before)
                if m:
                    n = int(m.group(1))
                    if m.group(2) == "|":
                        # Only tables of codes and their messages.
                        if "| Message |" in table_header(lines, i) and \
                                re.match(r'\|\s*\d+\s*\|\s*$', before):
                            add(n, text, where)
                    elif n >= 100:
                        add(n, text, where)
                m = re.match(r'\s*\((?:message )?(\d{1,5})\)', after)
                if m and ("(message number)" in table_header(lines, i) or
                          "message" in m.group(0) or
                          re.search(r'message \d+ with text $', before)):
                    add(int(m.group(1)), text, where)
            # Small and composed messages, each in its own sentence form.
            for m in re.finditer(r'message (\d+) of [^("]*\("([^"]*)"', line):
                add(int(m.group(1)), m.group(2), where)
            for m in re.finditer(r'message (\d+) \(the [\w-]+ text "([^"]*)"', line):
                add(int(m.group(1)), m.group(2), where)
            m = re.search(r'message (\d+), \w+ lines separated by line feeds: '
                          r'((?:"[^"]*"(?:, |\.|;))+)', line)
            if m:
                parts = re.findall(r'"([^"]*)"', m.group(2))
                add(int(m.group(1)), "~".join(parts), where)
    return found


def rc_quote(text):
    # The notes write a line feed inside a quoted text as \n; any other
    # backslash is a plain character.
    out = text.replace("\\n", "\n").replace("\\", "\\\\").replace('"', '""')
    return '"' + out.replace("\n", "\\n") + '"'


def table(found):
    rows = {}
    for n, texts in sorted(found.items()):
        if n in ABSENT:
            continue
        distinct = []
        for t, where in texts:
            if t not in [d for d, _ in distinct]:
                distinct.append((t, where))
        if len(distinct) > 1:
            sys.stderr.write("conflict %d:\n" % n)
            for t, where in distinct:
                sys.stderr.write("    %s %r\n" % (where, t))
        rows[n] = distinct[0][0]
    rows[99] = VERSION_TEXT
    return rows


def render(rows):
    out = []
    for n in sorted(rows):
        out.append("  %d %s" % (n, rc_quote(rows[n])))
    return out


def main(argv):
    check = None
    if argv[:1] == ["--check"]:
        check, argv = argv[1], argv[2:]
    if not argv:
        sys.exit(__doc__)
    lines = render(table(collect(argv)))
    if check is None:
        print("\n".join(lines))
        return 0
    have = [l for l in open(check, encoding="utf-8").read().split("\n")
            if re.match(r'\s+\d+ "', l)]
    want = set(lines)
    have_set = set(have)
    for l in lines:
        if l not in have_set:
            print("missing: " + l)
    for l in have:
        if l not in want:
            print("extra:   " + l)
    print("%d messages collected, %d in %s" % (len(lines), len(have), check))
    return 0 if want == have_set else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
