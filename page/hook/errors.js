  // ---- errors and console ----

  function E(text) {
    nErr++;
    if (nErr <= MAXERR) L(text);
    else if (nErr === MAXERR + 1) L('[JS] too many errors, the rest are not logged');
  }

  try {
    // Capture phase: element load failures do not bubble.
    window.addEventListener('error', function (ev) {
      try {
        var t = ev.target;
        if (t && t !== window) {
          var addr = t.src || t.href;
          if (addr) { E('[RES ERROR] failed to load ' + addr); return; }
        }
        var stack = '', err = ev.error;
        if (err && err.stack) stack = '\n  ' + String(err.stack).split('\n').slice(0, 8).join('\n  ');
        E('[JS ERROR] ' + ev.message + ' @ ' + (ev.filename || '') + ':' + ev.lineno + ':' + ev.colno + stack);
      } catch (e) {}
    }, true);
    window.addEventListener('unhandledrejection', function (ev) {
      try {
        var r = ev.reason;
        E('[JS ERROR] unhandled promise rejection: ' + String((r && r.stack) || (r && r.message) || str(r)));
      } catch (e) {}
    });
  } catch (e) { /* no error listeners */ }

  function hookConsole(fn) {
    var tag = '[CONSOLE.' + fn.toUpperCase() + '] ';
    wrap(console, fn, function (saved) {
      return function () {
        try {
          var parts = [];
          for (var i = 0; i < arguments.length; i++) parts.push(str(arguments[i]));
          var text = parts.join(' ');
          if (text.length > MAXCONSOLE) text = text.slice(0, MAXCONSOLE) + ' ...(cut)';
          E(tag + text);
        } catch (e) {}
        return saved.apply(this, arguments);
      };
    });
  }
  if (typeof console === 'object' && console) { hookConsole('error'); hookConsole('warn'); }

