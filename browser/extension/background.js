// The toolbar button's state per tab, the hand-over to Brontle Reader through its native host,
// and the one-time welcome after installation.
//
// The worker may be stopped whenever it is idle, so nothing lives in variables here: each tab's
// feeds are kept in session storage, the welcome mark in local storage.
'use strict';

const HOST = 'org.brontle.reader';
const MAX_OFFERED_FEEDS = 10;

function tabKey(tabId) {
  return 'tab:' + tabId;
}

async function showPage(tabId, page) {
  const feeds = page.feeds.slice(0, MAX_OFFERED_FEEDS);
  await chrome.storage.session.set({ [tabKey(tabId)]: { page: page.page, title: page.title, feeds } });
  await chrome.action.setBadgeText({ tabId, text: feeds.length ? String(feeds.length) : '' });
  await chrome.action.setTitle({
    tabId,
    title: feeds.length ? 'Subscribe to feed: ' + feeds[0].address : 'Nothing to subscribe.',
  });
}

async function pageOfTab(tabId) {
  return (await chrome.storage.session.get(tabKey(tabId)))[tabKey(tabId)] || null;
}

// Asks the host to start the reader; resolves to the host's answer ({ok, error}).
async function handOver(request) {
  try {
    const answer = await chrome.runtime.sendNativeMessage(HOST, request);
    return answer || { ok: false, error: 'Brontle Reader did not answer.' };
  } catch (e) {
    return { ok: false, error: 'Brontle Reader could not be reached: ' + (e.message || e) };
  }
}

chrome.runtime.onMessage.addListener((message, sender, reply) => {
  if (!message) return false;
  if (message.kind === 'page' && sender.tab) {
    showPage(sender.tab.id, message).then(() => reply({}), () => reply({}));
    return true;
  }
  if (message.kind === 'stored') {
    pageOfTab(message.tabId).then(reply, () => reply(null));
    return true;
  }
  if (message.kind === 'refresh' && message.page) {
    showPage(message.tabId, message.page).then(() => reply({}), () => reply({}));
    return true;
  }
  if (message.kind === 'subscribe') {
    handOver({ command: 'subscribe', address: message.address }).then(reply);
    return true;
  }
  if (message.kind === 'subscribed' && Array.isArray(message.addresses)) {
    handOver({ command: 'subscribed', addresses: message.addresses.slice(0, MAX_OFFERED_FEEDS) })
      .then(reply);
    return true;
  }
  if (message.kind === 'weblogThis') {
    handOver({ command: 'weblogThis', page: message.page, title: message.title }).then(reply);
    return true;
  }
  return false;
});

chrome.tabs.onRemoved.addListener((tabId) => {
  chrome.storage.session.remove(tabKey(tabId));
});

// A new page in a tab clears the old page's feeds until the new page reports its own.
chrome.tabs.onUpdated.addListener((tabId, change) => {
  if (change.status === 'loading' && change.url) {
    chrome.storage.session.remove(tabKey(tabId));
    chrome.action.setBadgeText({ tabId, text: '' });
    chrome.action.setTitle({ tabId, title: 'Nothing to subscribe.' });
  }
});

// Browsers do not let an extension pin its own button, so the first installation opens a page
// that shows where the button is and how to keep it on the toolbar; only once, ever.
chrome.runtime.onInstalled.addListener(async (details) => {
  if (details.reason !== 'install') return;
  const { welcomeShown } = await chrome.storage.local.get('welcomeShown');
  if (welcomeShown) return;
  await chrome.storage.local.set({ welcomeShown: true });
  await chrome.tabs.create({ url: chrome.runtime.getURL('welcome.html') });
});

// For tests and the screenshot script: the stored state of a tab.
self.brontle = { pageOfTab, handOver };
