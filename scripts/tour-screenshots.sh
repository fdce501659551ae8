#!/usr/bin/env bash
# Makes the pictures of the introduction tour (data/Tutorial/*.png) from the program itself: a
# demo store made with the `brontle` command over feeds served from 127.0.0.1, the reader started
# under Xvfb over it, driven with clicks and keys, and the screen captured whole and in parts,
# each scaled down to the tour's 167-pixel picture box. The pictures are committed; the build does
# not run this. Needs: xvfb, python3, a built tree.
#   bash scripts/tour-screenshots.sh [BUILD] [OUT]
#
# The clicks and the parts are places in the window as it opens at 1000 x 640 with the default
# layout and fonts (Debian 12, DejaVu Sans): after a change to the layout, run it, look at the
# pictures, and move the places below when a part has moved.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
out=${2:-$here/../data/Tutorial}
reader="$build/brontle-reader"
cli="$build/brontle"
[ -x "$reader" ] && [ -x "$cli" ] || { echo "tour-screenshots: build first" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/site" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"

# --- The demo web site: three feeds and a page that names them ---------------------------------
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
site="http://127.0.0.1:$port"
feed() { # file title link items...: each item "title|description"
  local file=$1 title=$2 link=$3; shift 3
  {
    echo '<?xml version="1.0" encoding="utf-8"?>'
    echo "<rss version=\"2.0\"><channel><title>$title</title><link>$link</link>"
    echo "<description>$title</description>"
    local day=10
    for item in "$@"; do
      echo "<item><title>${item%%|*}</title><link>$link/$day.html</link>"
      echo "<guid isPermaLink=\"false\">$file-$day</guid>"
      echo "<pubDate>Mon, $day Mar 2025 09:$day:00 GMT</pubDate><author>editor@example.org (The Editor)</author>"
      echo "<description><![CDATA[<p>${item#*|}</p>]]></description></item>"
      day=$((day + 1))
    done
    echo '</channel></rss>'
  } > "$work/site/$file"
}
feed harbour.xml "Harbour Weather" "https://harbour.example.org" \
  "Fog lifts by noon|The morning fog over the harbour lifts by noon; a light westerly follows." \
  "Gale warning for Thursday|Small boats should stay in port on Thursday afternoon." \
  "Spring tides this week|The highest tides of the season come with the new moon." \
  "Clear skies for the regatta|The weekend regatta can expect sun and a steady breeze."
feed fossils.xml "Fossil Notes" "https://fossils.example.org" \
  "A new ichthyosaur from the cliffs|Walkers found the skull of a marine reptile after the winter storms." \
  "How ammonites grew|Each chamber of the shell tells of a season in the animal's life." \
  "Field trip to the lias|Join us on the beach at low tide; bring boots and a hand lens." \
  "Cleaning a fossil at home|Patience, a soft brush and water are all most finds need." \
  "The museum's new gallery|Two hundred specimens go on show next month."
feed garden.xml "Kitchen Garden" "https://garden.example.org" \
  "Sowing beans|Broad beans go in now; runner beans wait for warmer soil." \
  "Slugs and the wet spring|Copper tape and evening patrols keep the lettuces whole." \
  "Rhubarb forcing|An upturned bucket gives pink stalks a month early."
cat > "$work/site/home.html" <<HTML
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Fossil Notes</title>
<link rel="alternate" type="application/rss+xml" title="Fossil Notes" href="$site/fossils.xml">
<link rel="alternate" type="application/rss+xml" title="Kitchen Garden" href="$site/garden.xml">
<style>
  body { font-family: sans-serif; margin: 1.5em 2em; color: #222; background: #fff; }
  h1 { font-weight: normal; color: #7a4a1a; margin: 0 0 .3em; }
  .feeds { margin: 1em 0; }
  .badge { display: inline-block; font: bold 11px sans-serif; color: #fff; background: #f26b0f;
           border: 1px solid #b34700; padding: 1px 5px; margin-right: .5em; text-decoration: none; }
  .badge.xml { background: #ff6600; }
  .icon { display: inline-block; width: 14px; height: 14px; border-radius: 3px; vertical-align: -2px;
          background: radial-gradient(circle at 25% 75%, #fff 0 2px, transparent 2.5px),
                      radial-gradient(circle at 0 100%, transparent 5px, #fff 5.5px 7px, transparent 7.5px),
                      radial-gradient(circle at 0 100%, transparent 9.5px, #fff 10px 11.5px, transparent 12px),
                      #f78422; margin-right: .5em; }
  p { max-width: 34em; line-height: 1.45; }
</style></head>
<body>
  <h1>Fossil Notes</h1>
  <p>News from the cliffs and the beach: finds, field trips and the museum.</p>
  <div class="feeds">
    <a class="badge xml" href="$site/fossils.xml">XML</a>
    <a class="badge" href="$site/fossils.xml">RSS 2.0</a>
    <a href="$site/fossils.xml"><span class="icon"></span></a>Subscribe to our news
  </div>
  <p>Walkers found the skull of a marine reptile after the winter storms. The find will be shown
     at the museum once it has been cleaned.</p>
</body></html>
HTML
(cd "$work/site" && exec python3 -m http.server --bind 127.0.0.1 "$port" >/dev/null 2>&1) &
server_pid=$!
for _ in $(seq 50); do python3 - "$port" 2>/dev/null <<'PY' && break || sleep 0.1
import socket, sys
socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()
PY
done

# --- The demo store ---------------------------------------------------------------------------------
b() { "$cli" --data "$work/data" "$@"; }
b tree >/dev/null
feeds_id=$(b tree | awk '$3 == "Feeds" || $NF == "Feeds" {print $1; exit}')
news=$(b add-folder "Hobbies" --under "$feeds_id")
b add-feed "$site/harbour.xml" --under "$feeds_id" >/dev/null
b add-feed "$site/fossils.xml" --under "$news" >/dev/null
b add-feed "$site/garden.xml" --under "$news" >/dev/null
b refresh --all >/dev/null
b add-search-folder "ichthyosaur OR reptile" >/dev/null
for setting in "HomeAddress=$site/home.html" Width=1000 Height=640 Left=0 Top=0 \
               DisplayTutorial=FALSE CheckDefault=FALSE PrompDatabaseOptimisation=FALSE \
               UserLand=FALSE; do
  b settings set "${setting%%=*}" "${setting#*=}" >/dev/null
done

# --- Driving the reader on a virtual screen -----------------------------------------------------
# X input and screen reads through libX11 and libXtst, with nothing else installed.
cat > "$work/x11.py" <<'PY'
"""Screen pictures and input on an X display (Xvfb), with nothing but the X libraries.

  x11.py shot FILE [X Y W H] [--fit SIDE]   a PNG of the screen or of a rectangle, scaled down
                                            to fit SIDE x SIDE when asked
  x11.py click X Y                          a left click
  x11.py key NAME                           a key, e.g. Down, Return, ctrl+n
  x11.py type TEXT                          letters, digits and : / . - typed as keys
"""
import ctypes
import struct
import sys
import zlib

X = ctypes.cdll.LoadLibrary("libX11.so.6")
XT = ctypes.cdll.LoadLibrary("libXtst.so.6")


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = ctypes.c_ulong
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XGetImage.restype = ctypes.POINTER(XImage)
X.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
X.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XStringToKeysym.restype = ctypes.c_ulong
X.XStringToKeysym.argtypes = [ctypes.c_char_p]
X.XKeysymToKeycode.restype = ctypes.c_ubyte
X.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
X.XFlush.argtypes = [ctypes.c_void_p]
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
XT.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
XT.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
XT.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                    ctypes.c_ulong]

display = X.XOpenDisplay(None)
if not display:
    sys.exit("x11.py: no display")


def grab(x, y, w, h):
    image = X.XGetImage(display, X.XDefaultRootWindow(display), x, y, w, h, 0xFFFFFFFF, 2)
    if not image:
        sys.exit("x11.py: XGetImage failed")
    im = image.contents
    if im.bits_per_pixel != 32:
        sys.exit("x11.py: only 32-bit screens are read")
    raw = ctypes.string_at(im.data, im.bytes_per_line * h)
    rows = []
    for r in range(h):
        line = raw[r * im.bytes_per_line: r * im.bytes_per_line + 4 * w]
        rows.append([(line[i + 2], line[i + 1], line[i]) for i in range(0, 4 * w, 4)])
    return rows


def fit(rows, side):
    h, w = len(rows), len(rows[0])
    scale = max(w / side, h / side)
    if scale <= 1:
        return rows
    nw, nh = max(1, round(w / scale)), max(1, round(h / scale))
    out = []
    for ny in range(nh):
        y0, y1 = int(ny * h / nh), max(int(ny * h / nh) + 1, int((ny + 1) * h / nh))
        line = []
        for nx in range(nw):
            x0, x1 = int(nx * w / nw), max(int(nx * w / nw) + 1, int((nx + 1) * w / nw))
            r = g = b = n = 0
            for yy in range(y0, y1):
                row = rows[yy]
                for xx in range(x0, x1):
                    p = row[xx]
                    r += p[0]; g += p[1]; b += p[2]; n += 1
            line.append((r // n, g // n, b // n))
        out.append(line)
    return out


def write_png(path, rows):
    h, w = len(rows), len(rows[0])
    data = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(data, 9)))
        f.write(chunk(b"IEND", b""))


def key(name):
    parts = name.split("+")
    names = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}
    codes = []
    for part in parts:
        sym = names.get(part.lower(), part)
        code = X.XKeysymToKeycode(display, X.XStringToKeysym(sym.encode()))
        if not code:
            sys.exit("x11.py: unknown key " + part)
        codes.append(code)
    for code in codes:
        XT.XTestFakeKeyEvent(display, code, 1, 0)
    for code in reversed(codes):
        XT.XTestFakeKeyEvent(display, code, 0, 0)
    X.XSync(display, 0)


def type_text(text):
    named = {":": "shift+semicolon", "/": "slash", ".": "period", "-": "minus", " ": "space"}
    for c in text:
        key(named.get(c, ("shift+" + c.lower()) if c.isupper() else c))


def click(x, y):
    XT.XTestFakeMotionEvent(display, -1, x, y, 0)
    XT.XTestFakeButtonEvent(display, 1, 1, 0)
    XT.XTestFakeButtonEvent(display, 1, 0, 0)
    X.XSync(display, 0)


def main(args):
    if args[0] == "shot":
        side = None
        if "--fit" in args:
            i = args.index("--fit")
            side = int(args[i + 1])
            args = args[:i] + args[i + 2:]
        if len(args) == 6:
            x, y, w, h = map(int, args[2:6])
        else:
            x, y, w, h = 0, 0, X.XDisplayWidth(display, 0), X.XDisplayHeight(display, 0)
        rows = grab(x, y, w, h)
        write_png(args[1], fit(rows, side) if side else rows)
    elif args[0] == "click":
        click(int(args[1]), int(args[2]))
    elif args[0] == "key":
        key(args[1])
    elif args[0] == "type":
        type_text(args[1])
    else:
        sys.exit(__doc__)


main(sys.argv[1:])
PY

cat > "$work/drive.sh" <<'DRIVE'
set -euo pipefail
x() { python3 "$WORK/x11.py" "$@"; }
shot() { x shot "$OUT/$1" "${@:2}" --fit 167; }
"$READER" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
sleep 10                         # the window, the start page in the reading pane
x click 30 116; sleep 1          # open "Feeds"
x click 50 134; sleep 1          # open "Hobbies"
x click 130 152; sleep 2         # "Fossil Notes": its items in the list
x click 400 212; sleep 2         # the oldest item in the reading pane
x click 988 174; sleep 1         # flag "Field trip to the lias"
x click 400 212; sleep 2
shot "Brontle Reader.png" 0 0 1000 640
shot "Brontle Feeds.png" 0 55 237 200
shot "Brontle Items.png" 241 55 250 175
shot "Brontle Browser.png" 241 405 300 205
shot "Weblog.png" 0 180 200 75
x click 592 390; sleep 3         # Home: the demo page with its feed buttons
shot "XML icons.png" 266 540 340 32
x click 797 390; sleep 1         # the Subscribe button's menu of the page's feeds
shot "Subscribe button.png" 640 376 210 74
x key Escape; sleep 1
x click 130 152; sleep 1
x key ctrl+n; sleep 2            # the New Feed dialog, an address typed in
x type "https://harbour.example.org/tides.xml"; sleep 1
shot "New feed.png" 242 205 250 140
DRIVE

BRONTLE_DATA_DIR="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
BRONTLE_APP_DIR="${BRONTLE_APP_DIR:-$build/share/brontle-reader}" \
QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---no-sandbox --disable-gpu}" \
WORK="$work" OUT="$out" READER="$reader" \
  xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/drive.sh"
ls -l "$out"/*.png
