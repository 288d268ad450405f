  // ---- shaders and programs ----

  // "GLSL <version>[, precision: ...][, #extension: ...], <n> lines"
  function srcMeta(src) {
    var m = /(?:^|\n)[ \t]*#version[ \t]+([^\n]*)/.exec(src);
    var out = 'GLSL ' + (m ? m[1].trim() : '100 (GLSL ES 1.0)');
    var re, pairs = [], names = [], p;
    if (src.indexOf('precision') >= 0) {
      re = /\bprecision\s+(lowp|mediump|highp)\s+(\w+)\s*;/g;
      while ((m = re.exec(src)) !== null) {
        p = m[1] + ' ' + m[2];
        if (pairs.indexOf(p) < 0) pairs.push(p);
      }
      if (pairs.length) out += ', precision: ' + pairs.join('; ');
    }
    if (src.indexOf('#extension') >= 0) {
      re = /#extension[ \t]+(\w+)/g;
      while ((m = re.exec(src)) !== null) {
        if (names.indexOf(m[1]) < 0) names.push(m[1]);
      }
      if (names.length) out += ', #extension: ' + names.join(', ');
    }
    return out + ', ' + lineCount(src) + ' lines';
  }

  // Compile status, taken late. Reading COMPILE_STATUS right after compileShader is a
  // synchronous trip to the GPU process that waits for the compile (and would undo
  // KHR_parallel_shader_compile), so a compile's report waits for a moment when its status
  // is free or known: the page's own COMPILE_STATUS answer, a COMPLETION_STATUS_KHR answer of
  // true, a successful link (which vouches for its shaders), or, at the latest, the shader's
  // next compile, its deletion, its link, or the end of the task. Whether a compile is
  // reported depends only on its own status and its place among the compiles of its key, so
  // each shader's own entries keep their order; only entries of different shaders may swap.
  var pending = [], pendingOf = new WeakMap(), parallelCtx = new WeakSet();
  var flushQueued = false, laterTimer = 0, setTimer = window.setTimeout, flushPort = null, portPost = null;
  try {
    // Our own port: its message marks the end of the task that compiled.
    var flushChannel = new MessageChannel();
    flushChannel.port1.onmessage = flushPending;
    flushPort = flushChannel.port2;
    portPost = flushPort.postMessage;
  } catch (e) { flushPort = null; }

  function queueFlush() {
    if (flushQueued) return;
    flushQueued = true;
    try {
      if (flushPort) portPost.call(flushPort, 0);
      else setTimer.call(window, flushPending, 0);
    } catch (e) { flushQueued = false; }
  }

  function compileReport(gl, shader, getParam) {
    stat.compiles++;
    var src = shSrc.get(shader);
    if (src === undefined) src = '';
    var type = shType.get(shader);
    if (type === undefined) {
      type = gl.getShaderParameter(shader, SHADER_TYPE);
      shType.set(shader, type);
    }
    var vert = type == VERTEX_SHADER;
    var h = hash(src);
    shHash.set(shader, h);
    var key = h + (vert ? 'v' : 'f');
    var count = seenShader.get(key);
    if (count !== undefined) {
      seenShader.set(key, ++count);
      // A repeat is only reported when it fails, and then at most MAXFAILREPORTS times.
      if (count > MAXFAILREPORTS) return;
    } else {
      seenShader.set(key, count = 1);
      stat.unique++;
    }
    var rec = { gl: gl, shader: shader, getParam: getParam, h: h, vert: vert, src: src, repeat: count > 1, done: false };
    pending.push(rec);
    pendingOf.set(shader, rec);
    queueFlush();
  }

  function readStatus(rec) {
    return !!rec.getParam.call(rec.gl, rec.shader, COMPILE_STATUS);
  }

  function settle(rec, ok) {
    if (rec.done) return;
    rec.done = true;
    if (pendingOf.get(rec.shader) === rec) pendingOf.delete(rec.shader);
    if (rec.repeat && ok) return;
    if (!ok) stat.fail++;
    var h = rec.h, gl = rec.gl;
    post('S\n' + h + '\n' + (rec.vert ? 'vert' : 'frag') + '\n' + frameTag + '[SHADER] ' + (rec.vert ? 'VERTEX  ' : 'FRAGMENT') +
      ' #' + h + ' (' + glName(gl) + ') ' + (ok ? 'compiled OK' : 'COMPILE FAILED') + ' | ' + srcMeta(rec.src) + '\n' + rec.src);
    if (!ok) {
      var log = '';
      try { log = String(gl.getShaderInfoLog(rec.shader) || ''); } catch (e) { log = ''; }
      L('[SHADER ERROR] #' + h + ' compiler log:\n  ' + indentLog(log));
    }
  }

  // Reports the shader's waiting compile now, reading its status when not given.
  function settleShader(shader, ok) {
    var rec = pendingOf.get(shader);
    if (rec === undefined) return;
    try { settle(rec, ok === undefined ? readStatus(rec) : ok); } catch (e) { rec.done = true; pendingOf.delete(shader); }
  }

  function flushPending() {
    flushQueued = false;
    var list = pending, waiting = [];
    pending = [];
    for (var i = 0; i < list.length; i++) {
      var rec = list[i];
      if (rec.done) continue;
      try {
        // A parallel compile is only read once it has completed; until then it waits.
        if (parallelCtx.has(rec.gl) && rec.getParam.call(rec.gl, rec.shader, COMPLETION_STATUS_KHR) === false) {
          waiting.push(rec);
          continue;
        }
        settle(rec, readStatus(rec));
      } catch (e) { rec.done = true; }
    }
    if (waiting.length) {
      pending = waiting.concat(pending);
      if (!laterTimer) {
        try { laterTimer = setTimer.call(window, function () { laterTimer = 0; flushPending(); }, 100); } catch (e) {}
      }
    }
  }

