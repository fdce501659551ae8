// Runs on every web page: finds its feeds and tells the extension, which shows the count on
// the toolbar button. The popup asks again when it opens, so links a page adds later count too.
'use strict';

function describePage() {
  return {
    kind: 'page',
    page: location.href,
    title: document.title || '',
    feeds: discoverFeeds(document, location.href),
  };
}

chrome.runtime.sendMessage(describePage()).catch(() => {
  // The extension was reloaded or is updating: the next page load reports again.
});

chrome.runtime.onMessage.addListener((message, sender, reply) => {
  if (message && message.kind === 'describe') reply(describePage());
});
