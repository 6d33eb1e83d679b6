// Key codes held in the editor, filled and emptied by the key callbacks of the set-up.
var quorinPressedKeys = [];

function splitRange(range) {
  return $('#summernote-2').summernote('createRange').splitText(range);
}

// The application's named handlers. Each argument goes over as text; calls made before
// the channel is up wait for it, in order.
var quorinHost = null;
var quorinWaitingCalls = [];
function callHandler(name) {
  var args = Array.prototype.slice.call(arguments, 1).map(function (value) { return String(value); });
  if (quorinHost) quorinHost.call(name, args);
  else quorinWaitingCalls.push([name, args]);
}
if (typeof QWebChannel !== 'undefined' && window.qt && qt.webChannelTransport) {
  new QWebChannel(qt.webChannelTransport, function (channel) {
    quorinHost = channel.objects.editorHost;
    quorinWaitingCalls.splice(0).forEach(function (call) { quorinHost.call(call[0], call[1]); });
  });
}
