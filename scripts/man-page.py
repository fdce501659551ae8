#!/usr/bin/env python3
"""Turns what a program prints for --help into a manual page (roff).

    man-page.py NAME VERSION DATE < help-text > NAME.1

The usage line becomes the synopsis, each "heading:" line a section, and each indented line
under it an entry: a command with its arguments, or an option whose description follows after
two or more blanks.
"""
import re
import sys

ABOUT = {
    "brontle": (
        "command-line front end of Brontle Reader",
        "works on the reader's data folder without a window: it subscribes, refreshes, lists, "
        "searches, imports and exports over the same database as brontle-reader(1). Results go "
        "to standard output, errors as one line to standard error, and a failure ends with a "
        "non-zero exit status.",
        "brontle-reader(1)",
    ),
    "brontle-reader": (
        "news feed reader with a weblog editor",
        "reads news feeds (RSS, RDF and Atom) into a local database and shows them in a window, "
        "with a weblog editor. A second start hands its command to the reader that already runs "
        "and ends.",
        "brontle(1)",
    ),
    "brontle-browser-host": (
        "native-messaging host of the Brontle Reader browser extension",
        "passes what the Brontle Reader button of Chromium, Chrome or Firefox asks for (subscribe "
        "to a feed, write a weblog post about a page) to brontle-reader(1). It accepts messages "
        "only from the extension named in its registration files. The package registers it for "
        "every user in /etc/chromium/native-messaging-hosts, "
        "/etc/opt/chrome/native-messaging-hosts and /usr/lib/mozilla/native-messaging-hosts.",
        "brontle-reader(1), brontle(1)",
    ),
}


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in ".'" else text


def page(name, version, date, help_text):
    summary, description, see_also = ABOUT.get(name, ("part of Brontle Reader", "", ""))
    lines = help_text.splitlines()
    prefix = "usage: " + name
    if not lines or not lines[0].startswith(prefix):
        raise SystemExit(f"man-page: {name} printed no usage line")
    out = [
        f'.TH {name.upper()} 1 "{date}" "{name} {version}" "User Commands"',
        ".SH NAME",
        f"{roff(name)} \\- {roff(summary)}",
        ".SH SYNOPSIS",
        f".B {roff(name)}",
        roff(lines[0][len(prefix):].strip()),
    ]
    if description:
        out += [".SH DESCRIPTION", f".B {roff(name)}", roff(description)]
    for line in lines[1:]:
        if not line.strip():
            continue
        heading = re.fullmatch(r"(\S[^:]*):", line)
        if heading:
            out.append(".SH " + roff(heading.group(1).upper()))
            continue
        if not line.startswith(" "):
            out += [".PP", roff(line.strip())]
            continue
        parts = re.split(r" {2,}", line.strip(), maxsplit=1)
        entry, explanation = parts[0], parts[1] if len(parts) > 1 else ""
        word, _, rest = entry.partition(" ")
        out += [".TP", f".B {roff(word)}" + (f" {roff(rest)}" if rest else "")]
        if explanation:
            out.append(roff(explanation))
    out += [
        ".SH ENVIRONMENT",
        ".TP",
        ".B BRONTLE_DATA_DIR",
        "The data folder; else \\fI$XDG_DATA_HOME/brontle\\-reader\\fR.",
        ".TP",
        ".B BRONTLE_APP_DIR",
        "The application folder (styles, default subscriptions, help); else "
        "\\fIshare/brontle\\-reader\\fR beside the program's folder.",
        ".SH SEE ALSO",
        roff(see_also),
    ]
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    sys.stdout.write(page(*sys.argv[1:4], sys.stdin.read()))
