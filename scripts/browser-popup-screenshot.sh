#!/usr/bin/env bash
# A screenshot of the browser extension's panel open over a page that offers feeds: Chromium
# with its toolbar (not headless) under Xvfb, the extension's button pinned and clicked.
#
#   scripts/browser-popup-screenshot.sh [OUT.png]     (default build/browser-popup.png)
#
# Needs chromium, xvfb-run, xwd (x11-apps) and netpbm; nothing leaves 127.0.0.1.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build/browser-popup.png}")
for tool in xvfb-run xwd xwdtopnm pnmtopng python3; do
  command -v "$tool" >/dev/null || { echo "browser-popup-screenshot: $tool is missing" >&2; exit 1; }
done
[ -x /usr/lib/chromium/chromium ] || { echo "browser-popup-screenshot: chromium is missing" >&2; exit 1; }

work=$(mktemp -d /tmp/brontle-popup.XXXXXX)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/site/blog" "$work/home"
cat > "$work/site/blog/index.html" <<'HTML'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Field notes</title>
<link rel="alternate" type="application/rss+xml" href="/blog/feed.xml" title="Field notes: posts">
<link rel="alternate" type="application/rss+xml" href="/blog/comments.xml" title="Field notes: comments">
<link rel="alternate" type="application/atom+xml" href="/blog/atom/">
<style>body{font:16px/1.6 Georgia,serif;max-width:36em;margin:3em auto;color:#333}</style>
</head><body><h1>Field notes</h1>
<p>Notes from the field, published every week. Subscribe to the posts or the comments with the
Brontle Reader button on the toolbar.</p></body></html>
HTML

# A local server on a free port, stopped by its pid when the script ends.
python3 - "$work/site" > "$work/port" <<'PY' &
import functools, http.server, sys, time
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(Quiet, directory=sys.argv[1]))
print(server.server_address[1], flush=True)
server.timeout = 1
end = time.time() + 300  # never outlives a forgotten run
while time.time() < end:
    server.handle_request()
PY
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")

HOME="$work/home" xvfb-run -a -s "-screen 0 1280x800x24" python3 - "$root" "$work" "$port" "$out" <<'PY'
import base64, hashlib, json, os, subprocess, sys, time
root, work, port, out = sys.argv[1:5]
sys.path.insert(0, os.path.join(root, 'tests', 'browserhost'))
from cdp import Browser, wait_for

ext = os.path.join(root, 'browser', 'extension')
key = json.load(open(os.path.join(ext, 'manifest.json')))['key']
ext_id = hashlib.sha256(base64.b64decode(key)).hexdigest()[:32].translate(
    str.maketrans('0123456789abcdef', 'abcdefghijklmnop'))
profile = os.path.join(work, 'profile')
os.makedirs(os.path.join(profile, 'Default'))
# The button sits in the extensions menu until pinned; a profile can say it is pinned.
json.dump({'extensions': {'pinned_extensions': [ext_id]}},
          open(os.path.join(profile, 'Default', 'Preferences'), 'w'))
page = 'http://127.0.0.1:%s/blog/' % port
browser = Browser(['/usr/lib/chromium/chromium', '--no-sandbox', '--disable-gpu', '--no-first-run',
                   '--no-default-browser-check', '--disable-background-networking',
                   '--disable-component-update', '--disable-sync', '--remote-debugging-pipe',
                   '--enable-unsafe-extension-debugging', '--window-position=0,0',
                   '--window-size=1280,800', '--user-data-dir=' + profile,
                   '--load-extension=' + ext, '--disable-extensions-except=' + ext, page],
                  dict(os.environ), os.path.join(work, 'chromium.log'))
try:
    # The welcome page of the first run opens beside the page; show the page again.
    welcome = 'chrome-extension://%s/welcome.html' % ext_id
    for target in wait_for(lambda: [t for t in browser.targets('page') if t['url'] == welcome], 15, 'welcome'):
        browser.send('Target.closeTarget', {'targetId': target['targetId']})
    tab = wait_for(lambda: [t for t in browser.targets('tab') if t['url'] == page], 15, 'the page')[0]
    browser.send('Target.activateTarget', {'targetId': tab['targetId']})
    time.sleep(1.5)  # the page reports its feeds; the badge is drawn
    browser.send('Extensions.triggerAction', {'id': ext_id, 'targetId': tab['targetId']})
    popup = wait_for(lambda: [t for t in browser.targets('page')
                              if t['url'].startswith('chrome-extension://%s/popup.html' % ext_id)], 10, 'the popup')[0]
    session = browser.attach(popup['targetId'])
    wait_for(lambda: browser.evaluate(session, 'document.body.dataset.ready === "true"'), 10, 'the popup to fill')
    time.sleep(1)  # the popup window grows to its content
    xwd = subprocess.run(['xwd', '-root', '-silent'], capture_output=True).stdout
    pnm = subprocess.run(['xwdtopnm'], input=xwd, capture_output=True).stdout
    png = subprocess.run(['pnmtopng'], input=pnm, capture_output=True).stdout
    if not png:
        sys.exit('browser-popup-screenshot: the screen could not be captured')
    open(out, 'wb').write(png)
    print(out)
finally:
    browser.close()
PY
