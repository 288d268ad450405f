  // ---- shared helpers ----

  // 32-bit FNV-1a over UTF-16 code units, 8 lowercase hex digits.
  function hash(s) {
    var h = 0x811c9dc5;
    for (var i = 0, n = s.length; i < n; i++) h = imul(h ^ s.charCodeAt(i), 0x01000193);
    return ('0000000' + (h >>> 0).toString(16)).slice(-8);
  }

  function str(x) {
    try {
      if (x instanceof Error) return String(x.stack || x.message);
      if (x !== null && typeof x === 'object') {
        var j = JSON.stringify(x);
        return j === undefined ? String(x) : j;
      }
      return String(x);
    } catch (e) {
      try { return String(x); } catch (e2) { return '?'; }
    }
  }

  function glName(gl) {
    var info = ctxInfo.get(gl);
    return info ? 'ctx#' + info.id + ' ' + info.ver : 'ctx?';
  }

  function labelFor(canvas) {
    try {
      if (typeof OffscreenCanvas === 'function' && canvas instanceof OffscreenCanvas) return 'OffscreenCanvas';
      var s = 'canvas';
      if (canvas.id) s += '#' + canvas.id;
      if (canvas.isConnected === false) s += ' (not in DOM)';
      return s;
    } catch (e) {
      return 'canvas';
    }
  }

  function lineCount(s) {
    var n = 1;
    for (var i = s.indexOf('\n'); i >= 0; i = s.indexOf('\n', i + 1)) n++;
    return n;
  }

  function indentLog(s) { return s.trim().replace(/\n/g, '\n  '); }

  // Installs make(saved) in place of obj[name] when obj owns such a function.
  function wrap(obj, name, make) {
    try {
      if (obj && Object.prototype.hasOwnProperty.call(obj, name) && typeof obj[name] === 'function') {
        obj[name] = make(obj[name]);
      }
    } catch (e) { /* left unwatched */ }
  }

