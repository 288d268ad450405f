  // ---- messages to the shell ----

  function channel() {
    var ch = null;
    try { ch = window.chrome.webview; } catch (e) { ch = null; }
    if (!ch) {
      try { ch = window.top.chrome.webview; } catch (e) { ch = null; }
    }
    return ch || null;
  }

  function post(text) {
    var ch = channel();
    if (!ch) {
      if (queue.length < MAXQUEUE) queue.push(text);
      return;
    }
    while (queue.length) {
      var q = queue.shift();
      try { ch.postMessage(q); } catch (e) {}
    }
    try { ch.postMessage(text); } catch (e) {}
  }

  function L(text) { post('L\n' + frameTag + text); }

