// The design surface of the weblog editor. The program drives it through the functions below;
// their names, arguments and the hidden input's id are what the program calls, so they stay as
// they are.
'use strict';

var kEditorId = 'morvaneWysiwygPrefix4060f55195949';
var mainForm = null;
// Set by wysiwygPasteText: the next paste goes in as plain text.
var pastePlainText = false;

function editorSurface() {
  return document.getElementById(kEditorId + 'Frame');
}

function editorInput() {
  return document.getElementById(kEditorId);
}

// Focusing the surface must not lose the selection a command is to work on.
function focusSurface() {
  var surface = editorSurface();
  if (document.activeElement === surface)
    return;
  var selection = window.getSelection();
  var range = selection.rangeCount ? selection.getRangeAt(0) : null;
  surface.focus();
  if (range && surface.contains(range.commonAncestorContainer)) {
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
  document.execCommand(command, false, null);
}

function wysiwygExecParam(command, value) {
  focusSurface();
  if (/^(insertimage|createlink)$/i.test(command) && !/^(https?:|file:|data:image\/)/i.test(value)
      && !(command.toLowerCase() === 'createlink' && isLinkAddress(value)))
    return;
  document.execCommand(command, false, value);
}

function wysiwygSetStyle(unused, styleName) {
  focusSurface();
  if (kListStyles[styleName]) {
    document.execCommand(kListStyles[styleName], false, null);
    return;
  }
  var block = kBlockStyles[styleName];
  if (block)
    document.execCommand('formatBlock', false, '<' + block + '>');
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
function wysiwygInsertTOC(id) {
  var surface = document.getElementById(id + 'Frame');
  var old = surface.querySelector('div.toc');
  if (old)
    old.parentNode.removeChild(old);
  var headings = surface.querySelectorAll('h1, h2, h3, h4, h5, h6');
  if (headings.length === 0)
    return;
  var toc = document.createElement('div');
  toc.className = 'toc';
  var list = document.createElement('ul');
  for (var i = 0; i < headings.length; ++i) {
    var heading = headings[i];
    if (!heading.id)
      heading.id = 'toc' + (i + 1);
    var entry = document.createElement('li');
    var link = document.createElement('a');
    link.setAttribute('href', '#' + heading.id);
    link.textContent = heading.textContent;
    entry.appendChild(link);
    list.appendChild(entry);
  }
  toc.appendChild(list);
  surface.insertBefore(toc, surface.firstChild);
}

function wysiwygPasteText(id) {
  document.getElementById(id + 'Frame').focus();
  pastePlainText = true;
  if (!document.execCommand('paste', false, null))
    pastePlainText = false;
}

// Markup word processors leave behind: their classes, their namespaced elements, their style
// rules and conditional comments.
function wysiwygFixFormatting(id) {
  var surface = document.getElementById(id + 'Frame');
  var walker = document.createTreeWalker(surface, NodeFilter.SHOW_COMMENT);
  var comments = [];
  while (walker.nextNode())
    comments.push(walker.currentNode);
  comments.forEach(function (node) { node.parentNode.removeChild(node); });

  var elements = surface.querySelectorAll('*');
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
    if (/^Mso/i.test(element.className))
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

// Reading: the surface's markup goes into the hidden input.
function handleSubmit(form) {
  var input = form ? form.elements[kEditorId] : editorInput();
  input.value = editorSurface().innerHTML;
  return true;
}

// Setting: the hidden input's value becomes the surface's markup.
window['wysiwygGetContent' + kEditorId] = function (frameId) {
  document.getElementById(frameId).innerHTML = editorInput().value;
};

document.addEventListener('DOMContentLoaded', function () {
  mainForm = document.getElementById('mainForm');
  mainForm.addEventListener('submit', function (event) { event.preventDefault(); });
  editorSurface().addEventListener('paste', function (event) {
    if (!pastePlainText)
      return;
    pastePlainText = false;
    event.preventDefault();
    var text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    document.execCommand('insertText', false, text);
  });
});
