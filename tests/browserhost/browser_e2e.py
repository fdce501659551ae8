#!/usr/bin/env python3
"""The browser extension end to end in a real Chromium: its discovery on real pages served from
127.0.0.1, the toolbar badge, the popup, and the hand-over through brontle-browser-host to a
running Brontle Reader (started here with a data folder of its own).

Without a display the reader runs offscreen: the hand-overs are checked as they arrive in it.
Under a display (xvfb-run -a python3 browser_e2e.py ...) the reader shows real windows and the
test also confirms the New Feed dialog with the keyboard, then finds the feed in `brontle tree`.

Exit status: 0 when every check passed, 1 when one failed, 77 (skipped) when Chromium is not
installed, unless BRONTLE_REQUIRE_CORPORA=1 demands it."""
import argparse
import base64
import ctypes
import hashlib
import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser, wait_for  # noqa: E402

CHROMIUM = os.environ.get('BRONTLE_CHROMIUM', '/usr/lib/chromium/chromium')
T0 = time.time()


def say(*words):
    print('[%5.1fs]' % (time.time() - T0), *words, flush=True)


def extension_id(extension):
    key = json.load(open(os.path.join(extension, 'manifest.json')))['key']
    digest = hashlib.sha256(base64.b64decode(key)).hexdigest()[:32]
    return digest.translate(str.maketrans('0123456789abcdef', 'abcdefghijklmnop'))


RSS = '''<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0"><channel><title>Site news</title><link>http://127.0.0.1/</link>
<description>News</description><item><title>First</title><link>http://127.0.0.1/1</link></item>
</channel></rss>
'''
ATOM = '''<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://purl.org/atom/ns#" version="0.3"><title>Comments</title></feed>
'''


def press_return():
    """Presses Return on the X display (XTest), as a user confirming the focused dialog."""
    x11, xtest = ctypes.CDLL('libX11.so.6'), ctypes.CDLL('libXtst.so.6')
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = x11.XOpenDisplay(None)
    if not display:
        raise RuntimeError('cannot open the X display')
    key = x11.XKeysymToKeycode(display, 0xff0d)  # XK_Return
    xtest.XTestFakeKeyEvent(display, key, 1, 0)
    xtest.XTestFakeKeyEvent(display, key, 0, 0)
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def site_files():
    twelve = ''.join('<link rel="alternate" type="application/rss+xml" href="/f%d.xml" title="Feed %d">' % (i, i)
                     for i in range(1, 13))
    return {
        '/blog/': ('text/html', '<!DOCTYPE html><html><head><title>Tom &amp; Jerry\'s blog</title>'
                   '<link rel="stylesheet" type="text/css" href="/style.css">'
                   '<link rel="ALTERNATE" type="application/atom+xml" href="comments/atom.xml">'
                   '<link rel="alternate" type="application/rss+xml" href="/feed.xml" title="Posts">'
                   '</head><body><p>Hello</p></body></html>'),
        '/plain.html': ('text/html', '<!DOCTYPE html><html><head><title>Nothing here</title></head>'
                        '<body><a href="/about.html">About</a></body></html>'),
        '/twelve.html': ('text/html', '<!DOCTYPE html><html><head><title>Twelve</title>%s</head>'
                         '<body></body></html>' % twelve),
        # Link elements the reader's discovery passes over, and a base the page's links follow.
        '/mixed.html': ('text/html', '<!DOCTYPE html><html><head><title>Mixed</title>'
                        '<base href="/archive/">'
                        '<link rel="stylesheet" type="application/rss+xml" href="/not-a-feed.xml">'
                        '<link rel="service.post" type="application/atom+xml" href="/post.xml">'
                        '<link rel="service.feed" type="application/atom+xml" href="atom.xml" title="Archive">'
                        '</head><body></body></html>'),
        # No link elements: the anchors that look like feeds, javascript: never.
        '/anchors.html': ('text/html', '<!DOCTYPE html><html><head><title>Anchors</title></head><body>'
                          '<a href="index.xml">RSS XML</a> <a href="/about.html">About RSS</a>'
                          '<a href="javascript:alert(\'rss.xml\')">RSS</a> <a href="/news.atom">Atom</a>'
                          '</body></html>'),
        '/feed.xml': ('application/rss+xml', RSS),
        '/blog/comments/atom.xml': ('application/atom+xml', ATOM),
    }


def serve(files):
    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            entry = files.get(self.path.split('?')[0])
            if not entry:
                self.send_error(404)
                return
            body = entry[1].encode()
            self.send_response(200)
            self.send_header('Content-Type', entry[0] + '; charset=utf-8')
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


class Run:
    def __init__(self, args):
        self.args = args
        self.work = tempfile.mkdtemp(prefix='brontle-browser-')
        self.home = os.path.join(self.work, 'home')
        self.data = os.path.join(self.work, 'data')
        self.runtime = os.path.join(self.work, 'runtime')
        for folder in (self.home, self.data, self.runtime):
            os.makedirs(folder, mode=0o700)
        # No start page, no questions at start: the reader only has to receive.
        with open(os.path.join(self.data, 'brontle.ini'), 'w') as ini:
            ini.write('[Default]\nHomeAddress=\nDisplayTutorial=FALSE\nCheckDefault=FALSE\n')
        # With a display (the test runs under xvfb-run where it can) the reader shows real
        # windows, so its New Feed dialog can be confirmed with the keyboard, as a user does.
        self.has_display = bool(os.environ.get('DISPLAY'))
        self.env = dict(os.environ, HOME=self.home, BRONTLE_DATA_DIR=self.data,
                        XDG_RUNTIME_DIR=self.runtime, BRONTLE_APP_DIR=args.app_dir,
                        QT_QPA_PLATFORM='xcb' if self.has_display else 'offscreen',
                        QT_LOGGING_RULES='brontle.handoff.debug=true',
                        QTWEBENGINE_CHROMIUM_FLAGS='--no-sandbox --disable-gpu',
                        BRONTLE_READER_PROGRAM=args.reader)
        for name in ('XDG_CONFIG_HOME', 'XDG_DATA_HOME', 'XDG_CACHE_HOME'):
            self.env.pop(name, None)
        self.ext_id = extension_id(args.extension)
        self.checks = []
        self.reader = None
        self.browser = None
        self.worker = None

    def check(self, name, ok, detail=''):
        self.checks.append(bool(ok))
        say('PASS' if ok else 'FAIL', name, '' if ok else detail)

    # --- the reader ---------------------------------------------------------------------------
    def start_reader(self):
        self.reader_log = os.path.join(self.work, 'reader.log')
        with open(self.reader_log, 'w') as log:
            self.reader = subprocess.Popen([self.args.reader], env=self.env, stdin=subprocess.DEVNULL,
                                           stdout=log, stderr=subprocess.STDOUT)
        socket = os.path.join(self.runtime, 'brontle-reader.sock')
        wait_for(lambda: os.path.exists(socket), 60, 'the reader to listen')

    def reader_saw(self, line):
        return line in open(self.reader_log, errors='replace').read()

    # --- the browser --------------------------------------------------------------------------
    def start_browser(self):
        # Chromium's per-user profile is ~/.config/chromium: the host's own --install writes the
        # host manifest there, and the browser is pointed at that profile.
        install = subprocess.run([self.args.host, '--install'], env=self.env, capture_output=True, text=True)
        if install.returncode != 0:
            raise RuntimeError('brontle-browser-host --install: ' + install.stderr)
        profile = os.path.join(self.home, '.config', 'chromium')
        ext = self.args.extension
        argv = [CHROMIUM, '--no-sandbox', '--disable-gpu', '--no-first-run', '--no-default-browser-check',
                '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--remote-debugging-pipe', '--enable-unsafe-extension-debugging', '--headless=new',
                '--user-data-dir=' + profile, '--load-extension=' + ext,
                '--disable-extensions-except=' + ext, 'about:blank']
        self.browser = Browser(argv, self.env, os.path.join(self.work, 'chromium.log'))

    def in_worker(self, expression):
        for _ in range(3):
            if not self.worker:
                prefix = 'chrome-extension://%s/' % self.ext_id
                worker = wait_for(lambda: [t for t in self.browser.targets('service_worker')
                                           if t['url'].startswith(prefix)], 15, 'the extension worker')[0]
                self.worker = self.browser.attach(worker['targetId'])
            try:
                return self.browser.evaluate(self.worker, expression)
            except Exception as error:
                say('worker lost (%s); attaching again' % error)
                self.worker = None
        raise RuntimeError('cannot reach the extension worker')

    def open_page(self, url):
        self.browser.send('Target.createTarget', {'url': url})
        return wait_for(lambda: [t for t in self.browser.targets('tab') if t['url'] == url], 15, 'tab ' + url)[0]

    def tab_state(self, url):
        """The badge and the stored feeds of the tab showing url, once the page has reported."""
        script = '''(async () => {
            const tab = (await chrome.tabs.query({})).find((t) => t.url === %s);
            if (!tab) return null;
            const page = await self.brontle.pageOfTab(tab.id);
            if (!page) return null;
            return { tabId: tab.id, badge: await chrome.action.getBadgeText({ tabId: tab.id }),
                     title: await chrome.action.getTitle({ tabId: tab.id }), page };
        })()''' % json.dumps(url)
        return wait_for(lambda: self.in_worker(script), 15, 'the page report of ' + url)

    def open_popup(self, tab):
        """Clicks the toolbar button; the popup opens as a page of the extension."""
        popup = 'chrome-extension://%s/popup.html' % self.ext_id
        before = {t['targetId'] for t in self.browser.targets('page')}
        self.browser.send('Extensions.triggerAction', {'id': self.ext_id, 'targetId': tab['targetId']})
        target = wait_for(lambda: [t for t in self.browser.targets('page')
                                   if t['url'].startswith(popup) and t['targetId'] not in before], 10, 'the popup')[0]
        session = self.browser.attach(target['targetId'])
        wait_for(lambda: self.browser.evaluate(session, 'document.body && document.body.dataset.ready === "true"'),
                 10, 'the popup to fill')
        return session

    def popup_rows(self, session):
        return self.browser.evaluate(session, '''[...document.querySelectorAll('#feed-list li')].map((li) => ({
            caption: li.querySelector('.caption').textContent, address: li.querySelector('.address').textContent,
            subscribed: li.classList.contains('subscribed') }))''')

    def click_in_popup(self, session, selector):
        self.browser.evaluate(session, 'document.querySelector(%s).click()' % json.dumps(selector))
        return wait_for(lambda: self.browser.evaluate(session, "document.getElementById('status').textContent"),
                        15, 'the answer of the host')

    def tree(self):
        out = subprocess.run([self.args.cli, '--data', self.data, 'tree'], env=self.env,
                             capture_output=True, text=True, timeout=30)
        return [line.strip() for line in out.stdout.splitlines()]

    def discover_with_cli(self, url):
        out = subprocess.run([self.args.cli, '--data', self.data, 'discover', url], env=self.env,
                             capture_output=True, text=True, timeout=30)
        return [line.split('\t') for line in out.stdout.splitlines() if line]

    # --- the checks ---------------------------------------------------------------------------
    def run(self, base):
        self.start_reader()
        self.start_browser()

        welcome = 'chrome-extension://%s/welcome.html' % self.ext_id
        opened = wait_for(lambda: [t for t in self.browser.targets('page') if t['url'] == welcome], 15,
                          'the welcome page')
        marked = self.in_worker("chrome.storage.local.get('welcomeShown').then((v) => v.welcomeShown)")
        self.check('first run shows the welcome page once and records it', len(opened) == 1 and marked is True)

        blog = base + 'blog/'
        tab = self.open_page(blog)
        state = self.tab_state(blog)
        self.check('a page with two feeds shows "2" on the button', state['badge'] == '2', state)
        self.check('the button names the first feed', state['title'] == 'Subscribe to feed: ' + base + 'feed.xml',
                   state['title'])

        popup = self.open_popup(tab)
        rows = self.popup_rows(popup)
        untitled = (base + 'blog/comments/atom.xml').split('://', 1)[1]
        expected_rows = [{'caption': 'Posts', 'address': base + 'feed.xml', 'subscribed': False},
                         {'caption': untitled, 'address': base + 'blog/comments/atom.xml', 'subscribed': False}]
        self.check('the popup lists the RSS feed, then the untitled Atom feed by its address',
                   rows == expected_rows, rows)
        cli = self.discover_with_cli(blog)
        self.check('the popup and the reader\'s own discovery agree',
                   [[r['address'], r['caption'] if r['caption'] != untitled else ''] for r in rows] == cli, cli)

        status = self.click_in_popup(popup, '#feed-list li:first-child button.subscribe')
        address = base + 'feed.xml'
        self.check('Subscribe is handed to the reader', status == 'Handed to Brontle Reader.', status)
        got = wait_for(lambda: self.reader_saw('hand-off 2 with %d bytes' % len(address)), 20, 'the subscribe hand-off')
        self.check('the running reader receives /s with the feed address', got)
        if self.has_display:
            time.sleep(1.5)  # the New Feed dialog opens with the address filled in
            press_return()
            added = wait_for(lambda: any(line.split(' ', 2)[-1] == address
                                         for line in self.tree()), 20, 'the new feed in the tree')
            self.check('... which adds it when the user confirms the New Feed dialog', added)
            time.sleep(0.5)
            self.check('the reader keeps running after the dialog closes', self.reader.poll() is None,
                       'exit status %s' % self.reader.poll())
            popup = self.open_popup(tab)  # the one before closed as this one opened
            again = self.popup_rows(popup)
            self.check('the popup opened again marks the feed now subscribed, and only that one',
                       [r['subscribed'] for r in again] == [True, False], again)
        else:
            say('SKIP confirming the New Feed dialog: no display')

        status = self.click_in_popup(popup, '#weblog-this')
        text = '"<a href="%s">Tom &amp; Jerry\'s blog</a>"' % blog
        encoded = base64.b64encode(text.encode()).decode()
        self.check('Weblog This is handed to the reader', status == 'Handed to Brontle Reader.', status)
        got = wait_for(lambda: self.reader_saw('hand-off 4 with %d bytes' % len(encoded)), 20, 'the weblog hand-off')
        self.check('the running reader receives /w with the Base64 link to the page', got)

        plain = base + 'plain.html'
        self.open_page(plain)
        state = self.tab_state(plain)
        self.check('a page without feeds has no badge', state['badge'] == '' and state['page']['feeds'] == [], state)
        self.check('... and says so', state['title'] == 'Nothing to subscribe.', state['title'])

        feed = base + 'feed.xml'
        self.open_page(feed)
        state = self.tab_state(feed)
        self.check('a feed shown in the browser offers itself',
                   state['badge'] == '1' and state['page']['feeds'] == [{'address': feed, 'title': ''}], state)

        mixed = base + 'mixed.html'
        self.open_page(mixed)
        state = self.tab_state(mixed)
        self.check('only alternate and service.feed links count; a base element is followed',
                   state['page']['feeds'] == [{'address': base + 'archive/atom.xml', 'title': 'Archive'}], state)

        anchors = base + 'anchors.html'
        self.open_page(anchors)
        state = self.tab_state(anchors)
        found = [f['address'] for f in state['page']['feeds']]
        self.check('anchors that look like feeds, as the reader finds them',
                   found == [base + 'index.xml', base + 'index.xml', base + 'news.atom'], found)
        # The extension keeps web addresses only; compare what both find among those.
        cli = [line[0] for line in self.discover_with_cli(anchors) if line[0].startswith('http')]
        self.check('... and as the reader\'s own discovery finds them', found == cli, cli)

        twelve = base + 'twelve.html'
        tab = self.open_page(twelve)
        state = self.tab_state(twelve)
        self.check('twelve feeds offer the first ten', state['badge'] == '10' and
                   [f['title'] for f in state['page']['feeds']] == ['Feed %d' % i for i in range(1, 11)], state)

    def finish(self):
        if self.browser:
            self.browser.close()
        if self.reader:
            self.reader.terminate()
            try:
                self.reader.wait(15)
            except subprocess.TimeoutExpired:
                self.reader.kill()
                self.reader.wait(5)
        if os.environ.get('BRONTLE_KEEP_BROWSER_RUN'):
            say('kept', self.work)
        else:
            shutil.rmtree(self.work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    for name in ('extension', 'host', 'reader', 'cli', 'app-dir'):
        parser.add_argument('--' + name, required=True)
    args = parser.parse_args()
    for name in ('extension', 'host', 'reader', 'cli', 'app_dir'):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    if not os.access(CHROMIUM, os.X_OK):
        message = 'Chromium is not installed (%s): the browser extension was not tested' % CHROMIUM
        if os.environ.get('BRONTLE_REQUIRE_CORPORA') == '1':
            print('FAIL: ' + message, flush=True)
            return 1
        print('SKIP: ' + message, flush=True)
        return 77

    server = serve(site_files())
    base = 'http://127.0.0.1:%d/' % server.server_address[1]
    run = Run(args)
    try:
        run.run(base)
    except Exception as error:
        say('ERROR', type(error).__name__, error)
        run.checks.append(False)
        for log in ('reader.log', 'chromium.log'):
            path = os.path.join(run.work, log)
            if os.path.exists(path):
                say('--- %s (end)' % log)
                lines = [line for line in open(path, errors='replace') if 'dbus' not in line]
                print(''.join(lines[-30:]), flush=True)
    finally:
        run.finish()
        server.shutdown()
    passed = sum(run.checks)
    print('%d passed, %d failed' % (passed, len(run.checks) - passed), flush=True)
    return 0 if run.checks and all(run.checks) else 1


if __name__ == '__main__':
    sys.exit(main())
