// Key codes held in the editor, filled and emptied by the key callbacks of the set-up.
var quorinPressedKeys = [];

function splitRange(range) {
  return $('#summernote-2').summernote('createRange').splitText(range);
}

// The application's named handlers; every value goes over as text.
function quorinPost(name, value) {
  if (window.quorinBridge) window.quorinBridge.callHandler(name, value);
}

// The height of the edited content, paddings included.
function quorinPostHeight() {
  var area = $('div.note-editable');
  var height = 0;
  if (area.children().length) area.children().each(function () { height += $(this).outerHeight(true); });
  else height = $('div.note-placeholder').outerHeight() || 0;
  height += parseInt(area.css('padding-top'), 10) + parseInt(area.css('padding-bottom'), 10);
  quorinPost('setHeight', height);
}

function quorinCommandState(name) {
  try { return document.queryCommandState(name); } catch (error) { return false; }
}

function quorinCommandValue(name) {
  try { return document.queryCommandValue(name); } catch (error) { return null; }
}

// The format at the caret, for the toolbar.
function onSelectionChange() {
  var selection = window.getSelection();
  var node = selection && selection.focusNode;
  var parent = node && (node.nodeType === 1 ? node : node.parentElement);
  var list = parent && parent.closest ? parent.closest('.note-editable ul, .note-editable ol') : null;
  var size = quorinCommandValue('fontSize');
  quorinPost('FormatSettings', {
    style: quorinCommandValue('formatBlock'),
    fontName: quorinCommandValue('fontName'),
    fontSize: size ? String(size) : '16',
    font: [quorinCommandState('bold'), quorinCommandState('italic'), quorinCommandState('underline')],
    miscFont: [quorinCommandState('strikeThrough'), quorinCommandState('superscript'), quorinCommandState('subscript')],
    color: [quorinCommandValue('foreColor'), quorinCommandValue('hiliteColor')],
    paragraph: [quorinCommandState('insertUnorderedList'), quorinCommandState('insertOrderedList')],
    listStyle: list ? getComputedStyle(list).listStyleType : null,
    align: [quorinCommandState('justifyLeft'), quorinCommandState('justifyCenter'),
            quorinCommandState('justifyRight'), quorinCommandState('justifyFull')],
    lineHeight: parent ? getComputedStyle(parent).lineHeight : null,
    direction: parent ? getComputedStyle(parent).direction : null,
  });
}

// The link at the caret (or the selected text), kept from the toolbar's press until the
// host applies or removes it, since the page loses its focus to the address field.
var quorinLink = null;

function quorinLinkAtCaret() {
  quorinLink = $('#summernote-2').summernote('getLinkInfo');
  return JSON.stringify({ url: quorinLink.url || '', text: quorinLink.text || '' });
}

// `url` has been checked by the host: only web and mail addresses arrive here.
function quorinApplyLink(url) {
  var editor = $('#summernote-2');
  var link = quorinLink || editor.summernote('getLinkInfo');
  quorinLink = null;
  editor.summernote('createLink', { url: url, text: link.text || url, range: link.range, isNewWindow: false });
}

function quorinRemoveLink() {
  var editor = $('#summernote-2');
  if (quorinLink && quorinLink.range) editor.summernote('setLastRange', quorinLink.range);
  quorinLink = null;
  editor.summernote('unlink');
}

// The number of characters of the edited text before (node, offset).
function quorinTextOffset(area, node, offset) {
  var range = document.createRange();
  range.setStart(area, 0);
  range.setEnd(node, offset);
  return range.toString().length;
}

// The place `count` characters into the edited text.
function quorinTextPoint(area, count) {
  var walker = document.createTreeWalker(area, NodeFilter.SHOW_TEXT);
  var last = null;
  for (var node = walker.nextNode(); node; node = walker.nextNode()) {
    if (count <= node.length) return { node: node, offset: count };
    count -= node.length;
    last = node;
  }
  return last ? { node: last, offset: last.length } : { node: area, offset: 0 };
}

// A command that puts lines into lists, indents or aligns them, with the caret (or the
// selection) kept where it stood in the text: the engine moves it to the start of a line
// that was not in a block of its own yet.
function quorinBlockCommand(name, value) {
  var area = document.getElementsByClassName('note-editable')[0];
  var selection = window.getSelection();
  var kept = null;
  if (area && selection.rangeCount && area.contains(selection.anchorNode) && area.contains(selection.focusNode)) {
    kept = [quorinTextOffset(area, selection.anchorNode, selection.anchorOffset),
            quorinTextOffset(area, selection.focusNode, selection.focusOffset)];
  }
  var done = value === undefined ? document.execCommand(name, false) : document.execCommand(name, false, value);
  if (kept && selection.rangeCount && area.contains(selection.anchorNode)) {
    var moved = quorinTextOffset(area, selection.anchorNode, selection.anchorOffset) !== kept[0]
             || quorinTextOffset(area, selection.focusNode, selection.focusOffset) !== kept[1];
    if (moved) {
      var anchor = quorinTextPoint(area, kept[0]), focus = quorinTextPoint(area, kept[1]);
      selection.setBaseAndExtent(anchor.node, anchor.offset, focus.node, focus.offset);
    }
  }
  return done;
}

function quorinKeyCode(event) {
  return event.charCode || event.keyCode || event.which;
}

// Starts the editor with the host's options: Enter puts in a line break, Escape and the
// send keys (Control or Meta with Enter) do nothing in the page and reach the host.
function quorinSetUp(options) {
  var editor = $('#summernote-2');
  editor.summernote({
    prettifyHtml: false,
    placeholder: options.placeholder,
    tabsize: 2,
    height: options.height,
    toolbar: false,
    popover: false,
    disableGrammar: false,
    disableDragAndDrop: true,
    spellCheck: options.spellCheck,
    maximumFileSize: 10485760,
    callbacks: {
      onKeydown: function (event) {
        var characters = $('.note-editable').text().length;
        var code = quorinKeyCode(event);
        if (quorinPressedKeys.indexOf(code) < 0) quorinPressedKeys.push(code);
        quorinPost('onKeyDown', event.keyCode);
        if (event.keyCode === 27) { event.preventDefault(); return; }
        if (event.keyCode === 13 && (event.ctrlKey || quorinPressedKeys.indexOf(91) >= 0)) {
          event.preventDefault();
          return;
        }
        quorinPost('totalChars', characters);
      },
      onKeyup: function (event) {
        var at = quorinPressedKeys.indexOf(quorinKeyCode(event));
        if (at >= 0) quorinPressedKeys.splice(at, 1);
        quorinPost('onKeyUp', event.keyCode);
      },
      onEnter: function (event) {
        event.preventDefault();
        document.execCommand('insertLineBreak');
      },
    },
  });
  editor.summernote('code', '');
  editor.summernote('fullscreen.toggle');
  quorinPostHeight();
  editor.on('summernote.change', function (_, contents) {
    quorinPost('onChangeContent', contents);
    // A lone line break left by deleting everything is emptied here, at once, so the hint
    // shows: a key typed meanwhile would be lost to an emptying that came later.
    var now = $('div.note-editable').html();
    if (now === '<div><br></div>' || now === '<br>') {
      editor.summernote('code', '');
      quorinPost('onChangeContent', editor.summernote('code'));
    }
    quorinPostHeight();
  });
  var events = { focus: 'onFocus', blur: 'onBlur', mousedown: 'onMouseDown', scroll: 'onScroll' };
  Object.keys(events).forEach(function (name) {
    editor.on('summernote.' + name, function () { quorinPost(events[name], 'fired'); });
  });
  document.onselectionchange = onSelectionChange;
  document.getElementsByClassName('note-editable')[0].setAttribute('inputmode', 'text');
  return 'done';
}
