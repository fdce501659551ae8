// The extension's discovery over a small stand-in for a page's DOM: the JSON Feed links and a
// JSON Feed shown as the page itself. Run by ExtensionDiscoveryTest.cpp with node; prints one
// line per failed check and exits non-zero when any failed.
'use strict';
const path = require('path');
const { discoverFeeds } = require(path.join(process.argv[2], 'discovery.js'));

global.HTMLDocument = class HTMLDocument {};

function page(links, text = '', isHtml = true) {
  const doc = isHtml ? new HTMLDocument() : {};
  doc.baseURI = 'https://example.com/blog/';
  doc.contentType = isHtml ? 'text/html' : 'application/json';
  doc.documentElement = { localName: isHtml ? 'html' : 'pre', innerText: text };
  doc.getElementsByTagName = (name) =>
    name === 'link' ? links.map((attributes) => ({ getAttribute: (a) => attributes[a] ?? null })) : [];
  return doc;
}

let failures = 0;
function expect(name, actual, expected) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) {
    failures++;
    console.log(`${name}: got ${a}, expected ${e}`);
  }
}

expect('feed+json link',
  discoverFeeds(page([{ rel: 'alternate', type: 'application/feed+json', href: 'feed.json', title: 'J' }]),
    'https://example.com/blog/'),
  [{ address: 'https://example.com/blog/feed.json', title: 'J' }]);
expect('json link naming a feed, after RSS',
  discoverFeeds(page([
    { rel: 'alternate', type: 'application/json', href: '/feeds/all' },
    { rel: 'alternate', type: 'application/rss+xml', href: '/rss.xml', title: 'R' }]),
  'https://example.com/blog/'),
  [{ address: 'https://example.com/rss.xml', title: 'R' },
    { address: 'https://example.com/feeds/all', title: '' }]);
expect('REST API record',
  discoverFeeds(page([{ rel: 'alternate', type: 'application/json', href: '/wp-json/wp/v2/posts/3' }]),
    'https://example.com/blog/'),
  []);
expect('non-web address',
  discoverFeeds(page([{ rel: 'alternate', type: 'application/feed+json', href: 'javascript:alert(1)' }]),
    'https://example.com/blog/'),
  []);
const shownFeed = '{"version": "https://jsonfeed.org/version/1.1", "title": "T", "items": []}';
expect('the page is a JSON Feed',
  discoverFeeds(page([], shownFeed, false), 'https://example.com/feed.json'),
  [{ address: 'https://example.com/feed.json', title: '' }]);
expect('the page is other JSON',
  discoverFeeds(page([], '{"version": "1", "items": []}', false), 'https://example.com/x.json'),
  []);
expect('the page is broken JSON',
  discoverFeeds(page([], '{"version": "https://jsonfeed.org/version/1.1",', false),
    'https://example.com/x.json'),
  []);

process.exit(failures === 0 ? 0 : 1);
