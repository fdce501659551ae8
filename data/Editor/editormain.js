// The design surface of the weblog editor. The program drives it through the functions below;
// their names and arguments are what the program calls, so they stay as they are.
//
// The body shown is not ours: an element in it named "getElementById", "execCommand" or like any
// other document property hides that property of `document`, and a form field in it joins any
// form around it. So the page holds no form, keeps what it needs (the surface, the document's
// methods) in its own variables, taken before any body is shown, and never looks anything up by
// name or id in the document afterwards.
'use strict';

var kEditorId = 'morvaneWysiwygPrefix4060f55195949';
// Set by wysiwygPasteText: the next paste goes in as plain text.
var pastePlainText = false;

// The document's own methods and properties, as the browser defines them.
var pageDocument = document;
var documentMethods = {
  getElementById: Document.prototype.getElementById,
  execCommand: Document.prototype.execCommand,
  createElement: Document.prototype.createElement,
  createTreeWalker: Document.prototype.createTreeWalker,
  addEventListener: EventTarget.prototype.addEventListener
};
var activeElementOf = Object.getOwnPropertyDescriptor(Document.prototype, 'activeElement').get;
var implementationOf = Object.getOwnPropertyDescriptor(Document.prototype, 'implementation').get;
var createHTMLDocument = DOMImplementation.prototype.createHTMLDocument;

// The editing surface, found once the page has loaded (before the program shows any body).
var surface = null;

// Pictures the user inserted from the disk: the address the body keeps (file:) and the one the
// page shows them from (the program's picture address), both ways.
var pageAddressOfFile = Object.create(null);
var fileAddressOfPage = Object.create(null);

function runCommand(command, value) {
  return documentMethods.execCommand.call(pageDocument, command, false, value);
}

function editorSurface() {
  if (!surface)
    surface = documentMethods.getElementById.call(pageDocument, kEditorId + 'Frame');
  return surface;
}

// A document that shows nothing and loads nothing: bodies are taken apart and put together there.
function inertDocument() {
  return createHTMLDocument.call(implementationOf.call(pageDocument), '');
}

// Focusing the surface must not lose the selection a command is to work on.
function focusSurface() {
  var editing = editorSurface();
  if (activeElementOf.call(pageDocument) === editing)
    return;
  var selection = window.getSelection();
  var range = selection.rangeCount ? selection.getRangeAt(0) : null;
  editing.focus();
  if (range && editing.contains(range.commonAncestorContainer)) {
    selection.removeAllRanges();
    selection.addRange(range);
  }
}

// Paragraph styles by the names of the style box.
var kBlockStyles = {
  'Normal': 'p',
  'Paragraph': 'p',
  'Formatted': 'pre',
  'Address': 'address',
  'Heading 1': 'h1',
  'Heading 2': 'h2',
  'Heading 3': 'h3',
  'Heading 4': 'h4',
  'Heading 5': 'h5',
  'Heading 6': 'h6',
  'Definition Term': 'dt',
  'Definition': 'dd'
};
var kListStyles = {
  'Numbered List': 'insertOrderedList',
  'Bulleted List': 'insertUnorderedList',
  'Directory List': 'insertUnorderedList',
  'Menu List': 'insertUnorderedList'
};

// Addresses a link may carry: web, mail and news addresses, never scripts.
function isLinkAddress(address) {
  return /^(https?:|mailto:|ftp:|news:)/i.test(address);
}

function wysiwygExec(command) {
  focusSurface();
  runCommand(command, null);
}

function wysiwygExecParam(command, value) {
  focusSurface();
  if (/^(insertimage|createlink)$/i.test(command) && !/^(https?:|data:image\/)/i.test(value)
      && !(command.toLowerCase() === 'createlink' && isLinkAddress(value)))
    return;
  runCommand(command, value);
}

// A picture the user chose from the disk: shown from its picture address, kept in the body
// with its file address.
function wysiwygInsertPicture(fileAddress, pageAddress) {
  if (!/^file:/i.test(fileAddress) || !/^brontle-page:\/\/pictures\//i.test(pageAddress))
    throw new Error('Not a picture from the disk: ' + fileAddress);
  pageAddressOfFile[fileAddress] = pageAddress;
  fileAddressOfPage[pageAddress] = fileAddress;
  focusSurface();
  runCommand('insertImage', pageAddress);
}

function wysiwygSetStyle(unused, styleName) {
  focusSurface();
  if (kListStyles[styleName]) {
    runCommand(kListStyles[styleName], null);
    return;
  }
  var block = kBlockStyles[styleName];
  if (block)
    runCommand('formatBlock', '<' + block + '>');
}

function askAndApply(question, preset, apply) {
  var answer = window.prompt(question, preset);
  if (answer !== null && answer !== '')
    apply(answer);
}

function wysiwygForeColor() {
  askAndApply('Foreground colour (a name or #rrggbb):', '#000000', function (colour) {
    wysiwygExecParam('foreColor', colour);
  });
}

function wysiwygBackColor() {
  askAndApply('Background colour (a name or #rrggbb):', '#ffff00', function (colour) {
    wysiwygExecParam('hiliteColor', colour);
  });
}

function wysiwygInsertSymbol() {
  askAndApply('Symbol to insert:', '\u00a9', function (symbol) {
    wysiwygExecParam('insertText', symbol);
  });
}

function wysiwygCreateLink() {
  askAndApply('Hyperlink address:', 'http://', function (address) {
    if (isLinkAddress(address))
      wysiwygExecParam('createLink', address);
  });
}

// The program's calls arrive through here: only the functions above may be named.
var kCommands = {
  wysiwygExec: wysiwygExec,
  wysiwygExecParam: wysiwygExecParam,
  wysiwygInsertPicture: wysiwygInsertPicture,
  wysiwygSetStyle: wysiwygSetStyle,
  wysiwygForeColor: wysiwygForeColor,
  wysiwygBackColor: wysiwygBackColor,
  wysiwygInsertSymbol: wysiwygInsertSymbol,
  wysiwygCreateLink: wysiwygCreateLink
};

function Yr(functionName, command, value) {
  var run = kCommands[functionName];
  if (!run)
    throw new Error('Unknown editor command: ' + functionName);
  return run(command, value);
}

// A list of links to the body's headings, at the top of the body.
function wysiwygInsertTOC() {
  var editing = editorSurface();
  var old = editing.querySelector('div.toc');
  if (old)
    old.parentNode.removeChild(old);
  var headings = editing.querySelectorAll('h1, h2, h3, h4, h5, h6');
  if (headings.length === 0)
    return;
  var toc = documentMethods.createElement.call(pageDocument, 'div');
  toc.className = 'toc';
  var list = documentMethods.createElement.call(pageDocument, 'ul');
  for (var i = 0; i < headings.length; ++i) {
    var heading = headings[i];
    if (!heading.id)
      heading.id = 'toc' + (i + 1);
    var entry = documentMethods.createElement.call(pageDocument, 'li');
    var link = documentMethods.createElement.call(pageDocument, 'a');
    link.setAttribute('href', '#' + heading.id);
    link.textContent = heading.textContent;
    entry.appendChild(link);
    list.appendChild(entry);
  }
  toc.appendChild(list);
  editing.insertBefore(toc, editing.firstChild);
}

function wysiwygPasteText() {
  editorSurface().focus();
  pastePlainText = true;
  if (!runCommand('paste', null))
    pastePlainText = false;
}

// Markup word processors leave behind: their classes, their namespaced elements, their style
// rules and conditional comments.
function wysiwygFixFormatting() {
  var editing = editorSurface();
  var walker = documentMethods.createTreeWalker.call(pageDocument, editing,
                                                     NodeFilter.SHOW_COMMENT);
  var comments = [];
  while (walker.nextNode())
    comments.push(walker.currentNode);
  comments.forEach(function (node) { node.parentNode.removeChild(node); });

  var elements = editing.querySelectorAll('*');
  for (var i = elements.length - 1; i >= 0; --i) {
    var element = elements[i];
    var name = element.nodeName.toLowerCase();
    if (name.indexOf(':') >= 0 || name === 'font' || name === 'style' || name === 'meta'
        || name === 'xml') {
      if (name === 'style' || name === 'meta' || name === 'xml')
        element.parentNode.removeChild(element);
      else
        unwrap(element);
      continue;
    }
    if (/^Mso/i.test(element.getAttribute('class') || ''))
      element.removeAttribute('class');
    var style = element.getAttribute('style');
    if (style && /mso-/i.test(style)) {
      var kept = style.split(';').filter(function (rule) { return !/mso-/i.test(rule); });
      if (kept.join('').trim() === '')
        element.removeAttribute('style');
      else
        element.setAttribute('style', kept.join(';'));
    }
    element.removeAttribute('lang');
    if (name === 'span' && element.attributes.length === 0)
      unwrap(element);
  }
}

function unwrap(element) {
  var parent = element.parentNode;
  while (element.firstChild)
    parent.insertBefore(element.firstChild, element);
  parent.removeChild(element);
}

// The pictures of a detached copy of a body, from one kind of address to the other.
function mapPictureAddresses(root, addresses) {
  var pictures = root.querySelectorAll('img[src]');
  for (var i = 0; i < pictures.length; ++i) {
    var mapped = addresses[pictures[i].getAttribute('src')];
    if (mapped !== undefined)
      pictures[i].setAttribute('src', mapped);
  }
}

// Reading: the surface's markup, with the inserted pictures' file addresses.
function wysiwygReadContent() {
  var copy = inertDocument().importNode(editorSurface(), true);
  mapPictureAddresses(copy, fileAddressOfPage);
  return copy.innerHTML;
}

// Setting: the body becomes the surface's markup, the inserted pictures shown from their picture
// addresses. The body is taken apart in a document that loads nothing.
function wysiwygSetContent(markup) {
  var holder = inertDocument().createElement('div');
  holder.innerHTML = markup;
  mapPictureAddresses(holder, pageAddressOfFile);
  editorSurface().innerHTML = holder.innerHTML;
}

documentMethods.addEventListener.call(pageDocument, 'DOMContentLoaded', function () {
  editorSurface().addEventListener('paste', function (event) {
    if (!pastePlainText)
      return;
    pastePlainText = false;
    event.preventDefault();
    var text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    runCommand('insertText', text);
  });
});
