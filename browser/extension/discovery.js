// Feed discovery over a page's own DOM: the feeds the page advertises, in the order the reader's
// own discovery finds them (RSS, Atom, then JSON Feed alternate links; the page's anchors
// only when neither gave anything; the page itself when it is a feed), each as
// {address, title}. Loaded by the content script and by the popup (for the captions).
'use strict';

// The popup offers this many feeds at most: the first ones found.
const MAX_OFFERED_FEEDS = 10;

// An absolute address for a reference on the page, or null for anything that is not a web
// address ("javascript:", "data:", "file:" ...). feed: addresses stand for web addresses.
function feedAddress(reference, base) {
  let url;
  try {
    url = new URL(reference, base);
  } catch (e) {
    return null;
  }
  return ['http:', 'https:', 'feed:'].includes(url.protocol) ? url.href : null;
}

function alternateLinks(doc, type, rels) {
  const found = [];
  for (const link of doc.getElementsByTagName('link')) {
    const rel = (link.getAttribute('rel') || '').trim().toLowerCase();
    const linkType = (link.getAttribute('type') || '').trim().toLowerCase();
    const href = link.getAttribute('href');
    if (!rels.includes(rel) || linkType !== type || href === null) continue;
    // Resolved against the document's base: a <base href> counts, as it does for the page.
    const address = feedAddress(href, doc.baseURI);
    if (address) found.push({ address, title: link.getAttribute('title') || '' });
  }
  return found;
}

// Anchors whose text and address both look like a feed. The three tests are separate, so one
// anchor may be listed up to three times, as the reader's own discovery lists it.
function anchorLinks(doc) {
  const found = [];
  for (const anchor of doc.getElementsByTagName('a')) {
    const text = anchor.innerHTML;
    const href = anchor.getAttribute('href');
    if (!text || !href) continue;
    const address = feedAddress(href, doc.baseURI);
    if (!address) continue;
    const tests = [
      [/rss/i, /rss|backend.php|xml|rdf/i],
      [/atom/i, /atom|xml/i],
      [/xml|syndicate/i, /rss|atom|backend.php|xml|rdf/i],
    ];
    for (const [textTest, addressTest] of tests)
      if (textTest.test(text) && addressTest.test(address)) found.push({ address, title: '' });
  }
  return found;
}

// True when the page shown is a feed: an XML document whose root is an RSS, RDF or Atom
// element (the browser's XML view), a JSON Feed shown as text, or a page whose text is the
// feed's source (a feed served as plain text): it begins with "<?xml version =" or has an XML
// declaration followed by an rss or feed start tag.
function pageIsFeed(doc) {
  const root = doc.documentElement;
  if (!root) return false;
  if (!(doc instanceof HTMLDocument) || doc.contentType !== 'text/html') {
    const name = (root.localName || '').toLowerCase();
    if (name === 'rss' || name === 'feed' || name === 'rdf') return true;
  }
  const shown = root.innerText || root.textContent || '';
  if (textIsJsonFeed(shown.trim())) return true;
  const text = shown
    .replace(/\r/g, '')
    .replace(/\n-/g, '')
    .replace(/\n/g, '')
    .trim();
  if (!text) return false;
  return text.startsWith('<?xml version =') || /<\?xml[\s\S]*?\?>[\s\S]*<(feed|rss)\s+/i.test(text);
}

// JSON Feed links: "application/feed+json", and "application/json" only for an address that
// says it is a feed, since pages also link their REST API's records as alternate JSON.
function jsonFeedLinks(doc) {
  const plain = alternateLinks(doc, 'application/json', ['alternate'])
    .filter((feed) => /feed|\.json(?:[?#]|$)/i.test(feed.address));
  return alternateLinks(doc, 'application/feed+json', ['alternate']).concat(plain);
}

// A page showing a JSON Feed itself: its text is a JSON object naming a jsonfeed.org version.
function textIsJsonFeed(text) {
  if (!text.startsWith('{')) return false;
  try {
    const feed = JSON.parse(text);
    return typeof feed === 'object' && feed !== null && typeof feed.version === 'string' &&
      /^https?:\/\/jsonfeed\.org\/version\//.test(feed.version) && Array.isArray(feed.items);
  } catch (e) {
    return false;
  }
}

function discoverFeeds(doc, pageAddress) {
  let feeds = alternateLinks(doc, 'application/rss+xml', ['alternate']).concat(
    alternateLinks(doc, 'application/atom+xml', ['alternate', 'service.feed']),
    jsonFeedLinks(doc));
  if (feeds.length === 0) {
    try {
      feeds = anchorLinks(doc);
    } catch (e) {
      feeds = [];
    }
  }
  if (feeds.length === 0) {
    try {
      if (pageIsFeed(doc)) feeds = [{ address: pageAddress, title: '' }];
    } catch (e) {
      // A page that cannot be read as a feed is simply not one.
    }
  }
  return feeds;
}

// The caption of the k-th (1-based) feed in the popup: its title; else "Feed: " and up to 20
// characters of its address after the last "/"; else "Feed: " and its number.
// A feed's line in the panel: its title, or its address (without the scheme) when it has none.
function feedCaption(feed) {
  if (feed.title) return feed.title;
  return feed.address.replace(/^https?:\/\//i, '');
}

if (typeof module !== 'undefined') module.exports = { discoverFeeds, feedCaption, MAX_OFFERED_FEEDS };
