// The toolbar button's panel: the page's feeds (at most ten, in discovery order) with a
// Subscribe button each, and Weblog This for the page itself.
'use strict';

// The tab the panel is about: the active tab, or ?tab=ID when the panel is opened as a page of
// its own (the screenshot script does that).
async function currentTab() {
  const chosen = Number(new URLSearchParams(location.search).get('tab'));
  if (chosen) return chrome.tabs.get(chosen);
  const [tab] = await chrome.tabs.query({ active: true, currentWindow: true });
  return tab;
}

// Asks the page again (it may have added links since it loaded); falls back to what the page
// reported when it loaded, and to the tab's own address and title for pages we cannot read.
async function describe(tab) {
  try {
    const fresh = await chrome.tabs.sendMessage(tab.id, { kind: 'describe' });
    if (fresh) return fresh;
  } catch (e) {
    // No content script here (not a web page, or loaded before the extension).
  }
  const stored = await chrome.runtime.sendMessage({ kind: 'stored', tabId: tab.id });
  return stored || { page: tab.url || '', title: tab.title || '', feeds: [] };
}

function showStatus(answer, success) {
  const status = document.getElementById('status');
  status.textContent = answer.ok ? success : answer.error;
  status.className = answer.ok ? 'ok' : 'error';
}

function addFeedRow(list, feed) {
  const row = document.createElement('li');
  row.title = 'Subscribe to feed: ' + feed.address;
  const text = document.createElement('div');
  text.className = 'feed';
  const caption = document.createElement('div');
  caption.className = 'caption';
  caption.textContent = feedCaption(feed);
  const address = document.createElement('div');
  address.className = 'address';
  address.textContent = feed.address;
  text.append(caption, address);
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'subscribe';
  button.textContent = 'Subscribe';
  button.addEventListener('click', async () => {
    button.disabled = true;
    const answer = await chrome.runtime.sendMessage({ kind: 'subscribe', address: feed.address });
    showStatus(answer, 'Handed to Brontle Reader.');
    button.disabled = false;
  });
  row.append(text, button);
  list.append(row);
  return { row, button };
}

// Feeds the user has already are marked and cannot be added twice. Without an answer (no reader
// installed, an old host) every feed stays offered.
async function markSubscribed(feeds, rows) {
  if (!feeds.length) return;
  const answer = await chrome.runtime.sendMessage({
    kind: 'subscribed', addresses: feeds.map((feed) => feed.address) });
  if (!answer || !answer.ok || !Array.isArray(answer.subscribed)) return;
  answer.subscribed.forEach((subscribed, i) => {
    if (!subscribed || !rows[i]) return;
    rows[i].row.classList.add('subscribed');
    rows[i].row.title = 'You subscribe to this feed already: ' + feeds[i].address;
    rows[i].button.textContent = 'Subscribed';
    rows[i].button.disabled = true;
  });
}

async function main() {
  const tab = await currentTab();
  const page = await describe(tab);
  const feeds = page.feeds.slice(0, MAX_OFFERED_FEEDS);
  chrome.runtime.sendMessage({ kind: 'refresh', tabId: tab.id, page });
  document.getElementById('nothing').hidden = feeds.length > 0;
  const list = document.getElementById('feed-list');
  const rows = feeds.map((feed) => addFeedRow(list, feed));
  await markSubscribed(feeds, rows);
  const weblog = document.getElementById('weblog-this');
  weblog.addEventListener('click', async () => {
    weblog.disabled = true;
    const answer = await chrome.runtime.sendMessage({
      kind: 'weblogThis', page: page.page || tab.url, title: page.title || tab.title || '' });
    showStatus(answer, 'Handed to Brontle Reader.');
    weblog.disabled = false;
  });
  document.body.dataset.ready = 'true';
}

main();
