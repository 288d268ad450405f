// Quillora page hook: runs in every document and frame before the page's own
// scripts and reports graphics and error events to the shell as strings.
// Every wrapper calls the saved function with the same receiver and arguments
// and returns its result; our own bookkeeping never throws into the page.
(function () {
  'use strict';

  try {
    if (window.__zqHooked) return;
  } catch (e) {
    return;
  }
  try {
    Object.defineProperty(window, '__zqHooked', { value: true, writable: false, enumerable: false, configurable: false });
  } catch (e) {
    try { window.__zqHooked = true; } catch (e2) {}
  }

  var isTop;
  try { isTop = window === window.top; } catch (e) { isTop = false; }
  var frameTag = isTop ? '' : '[iframe] ';

  var MAXQUEUE = 500, MAXERR = 300, MAX2D = 10, MAXFAILREPORTS = 3, MAXCONSOLE = 4000;
  // GL enums as numbers: cheaper than property reads and immune to page tampering.
  var VERTEX_SHADER = 0x8B31, SHADER_TYPE = 0x8B4F, COMPILE_STATUS = 0x8B81, LINK_STATUS = 0x8B82;
  var COMPLETION_STATUS_KHR = 0x91B1;
  var ACTIVE_UNIFORMS = 0x8B86, ACTIVE_ATTRIBUTES = 0x8B89;

  var queue = [];
  var stat = { ctx: 0, c2d: 0, compiles: 0, unique: 0, fail: 0, progs: 0 };
  var shType = new WeakMap(), shSrc = new WeakMap(), shHash = new WeakMap();
  var ctxInfo = new WeakMap(), canvasTypes = new WeakMap();
  var seenShader = new Map(), seenProg = new Set(), seenExtNoCtx = new Set();
  var quiet = 0, nErr = 0;
  var imul = Math.imul, promiseThen = Promise.prototype.then;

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

  // ---- canvas contexts ----

  function param(gl, p) {
    try {
      var v = gl.getParameter(p);
      if (v !== null && typeof v === 'object' && typeof v.length === 'number') return Array.prototype.join.call(v, 'x');
      return String(v);
    } catch (e) {
      return '?';
    }
  }

  var LIMITS = ['MAX_TEXTURE_SIZE', 'MAX_CUBE_MAP_TEXTURE_SIZE', 'MAX_RENDERBUFFER_SIZE', 'MAX_VIEWPORT_DIMS',
    'MAX_VERTEX_ATTRIBS', 'MAX_VERTEX_UNIFORM_VECTORS', 'MAX_FRAGMENT_UNIFORM_VECTORS', 'MAX_VARYING_VECTORS',
    'MAX_TEXTURE_IMAGE_UNITS', 'MAX_VERTEX_TEXTURE_IMAGE_UNITS', 'MAX_COMBINED_TEXTURE_IMAGE_UNITS',
    'ALIASED_POINT_SIZE_RANGE', 'ALIASED_LINE_WIDTH_RANGE'];
  var LIMITS2 = ['MAX_3D_TEXTURE_SIZE', 'MAX_ARRAY_TEXTURE_LAYERS', 'MAX_DRAW_BUFFERS', 'MAX_COLOR_ATTACHMENTS',
    'MAX_SAMPLES', 'MAX_UNIFORM_BUFFER_BINDINGS', 'MAX_UNIFORM_BLOCK_SIZE', 'MAX_VERTEX_UNIFORM_BLOCKS',
    'MAX_FRAGMENT_UNIFORM_BLOCKS', 'MAX_VARYING_COMPONENTS'];

  function describeGL(gl, ver, canvas) {
    quiet++;
    try {
      var lines = [];
      lines.push('  VERSION: ' + param(gl, gl.VERSION));
      lines.push('  GLSL: ' + param(gl, gl.SHADING_LANGUAGE_VERSION));
      lines.push('  VENDOR / RENDERER: ' + param(gl, gl.VENDOR) + ' / ' + param(gl, gl.RENDERER));
      var dbg = null;
      try { dbg = gl.getExtension('WEBGL_debug_renderer_info'); } catch (e) { dbg = null; }
      if (dbg) {
        lines.push('  REAL GPU (unmasked): ' + param(gl, dbg.UNMASKED_VENDOR_WEBGL) + ' / ' + param(gl, dbg.UNMASKED_RENDERER_WEBGL));
      }
      var names = ver === 'WebGL2' ? LIMITS.concat(LIMITS2) : LIMITS, limits = [];
      for (var i = 0; i < names.length; i++) {
        if (gl[names[i]] !== undefined) limits.push(names[i].replace('MAX_', '') + '=' + param(gl, gl[names[i]]));
      }
      lines.push('  LIMITS: ' + limits.join(', '));
      var prec = [], stages = [['VERTEX_SHADER', 'vert'], ['FRAGMENT_SHADER', 'frag']];
      var kinds = ['HIGH_FLOAT', 'MEDIUM_FLOAT', 'HIGH_INT'];
      for (var s = 0; s < stages.length; s++) {
        for (var k = 0; k < kinds.length; k++) {
          try {
            var f = gl.getShaderPrecisionFormat(gl[stages[s][0]], gl[kinds[k]]);
            prec.push(stages[s][1] + ' ' + kinds[k].toLowerCase() + '=' +
              (f ? f.precision + 'bit/' + f.rangeMin + '..' + f.rangeMax : 'n/a'));
          } catch (e) { /* entry left out */ }
        }
      }
      lines.push('  PRECISION: ' + prec.join(', '));
      try { lines.push('  ATTRIBUTES (actual): ' + JSON.stringify(gl.getContextAttributes())); } catch (e) {}
      try {
        var exts = gl.getSupportedExtensions();
        lines.push('  SUPPORTED EXTENSIONS (' + exts.length + '): ' + exts.join(', '));
      } catch (e) {}
      if (canvas) lines.push('  CANVAS SIZE: ' + canvas.width + 'x' + canvas.height);
      return lines.join('\n');
    } finally {
      quiet--;
    }
  }

  function watchContext(canvas, id) {
    canvas.addEventListener('webglcontextlost', function (ev) {
      try {
        var m = ev && ev.statusMessage;
        L('[GL ERROR] context #' + id + ' LOST' + (m ? ' (' + m + ')' : '') + ' - GPU reset / driver crash / too much VRAM');
      } catch (e) {}
    });
    canvas.addEventListener('webglcontextrestored', function () {
      try { L('[GL] context #' + id + ' restored'); } catch (e) {}
    });
  }

  function reportContext(canvas, type, isGL, args, result, reason) {
    var attrs = args.length > 1 ? str(args[1]) : '{}';
    var quoted = '"' + type + '"';
    if (isGL) {
      if (result == null) {
        L('[GL ERROR] getContext(' + quoted + ') FAILED on ' + labelFor(canvas) + ', requested ' + attrs +
          (reason !== undefined ? ', reason: ' + reason : '') + '  <-- 3D is NOT available on this PC/driver');
      } else if (!ctxInfo.has(result)) {
        var ver = typeof WebGL2RenderingContext === 'function' && result instanceof WebGL2RenderingContext ? 'WebGL2' : 'WebGL1';
        var id = ++stat.ctx;
        ctxInfo.set(result, { id: id, ver: ver, exts: new Set() });
        L('[GL] context #' + id + ' ' + ver + ' created: getContext(' + quoted + ') on ' + labelFor(canvas) +
          ', requested ' + attrs + '\n' + describeGL(result, ver, canvas));
        watchContext(canvas, id);
      }
      return;
    }
    if (type === '2d') stat.c2d++;
    if (type !== '2d' || stat.c2d <= MAX2D) {
      L('[CANVAS] getContext(' + quoted + ') on ' + labelFor(canvas) + ' ' + canvas.width + 'x' + canvas.height +
        (attrs !== '{}' ? ' ' + attrs : '') + (result == null ? ' FAILED' : ''));
    } else if (stat.c2d === MAX2D + 1) {
      L('[CANVAS] more 2d canvases are created, not logged one by one (count is in [STATS])');
    }
  }

  function hookGetContext(saved) {
    return function getContext(type) {
      var t, isGL, seen, first = false;
      try {
        t = String(type).toLowerCase();
        seen = canvasTypes.get(this);
        if (seen === undefined) { seen = new Set(); canvasTypes.set(this, seen); }
        first = !seen.has(t);
      } catch (e) {
        first = false;
      }
      if (!first) return saved.apply(this, arguments);

      var canvas = this, reason, onError = null, result;
      isGL = t.indexOf('webgl') >= 0;
      if (isGL) {
        onError = function (ev) { reason = (ev && ev.statusMessage) || 'unknown'; };
        try { canvas.addEventListener('webglcontextcreationerror', onError); } catch (e) { onError = null; }
      }
      try {
        result = saved.apply(this, arguments);
      } finally {
        if (onError) { try { canvas.removeEventListener('webglcontextcreationerror', onError); } catch (e) {} }
      }
      try {
        seen.add(t);
        reportContext(canvas, t, isGL, arguments, result, reason);
      } catch (e) {}
      return result;
    };
  }

  if (typeof HTMLCanvasElement === 'function') wrap(HTMLCanvasElement.prototype, 'getContext', hookGetContext);
  if (typeof OffscreenCanvas === 'function') wrap(OffscreenCanvas.prototype, 'getContext', hookGetContext);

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

  function programReport(gl, program) {
    var ok = !!gl.getProgramParameter(program, LINK_STATUS);
    var shaders = gl.getAttachedShaders(program) || [], names = [];
    for (var i = 0; i < shaders.length; i++) {
      // A linked program vouches for its shaders' compiles; after a failed link they are read.
      settleShader(shaders[i], ok ? true : undefined);
      var h = shHash.get(shaders[i]);
      names.push((shType.get(shaders[i]) == VERTEX_SHADER ? 'vert #' : 'frag #') + (h === undefined ? '?' : h));
    }
    var cn = glName(gl), key = cn + '|' + names.join('+');
    if (ok && seenProg.has(key)) return;
    seenProg.add(key);
    var n = ++stat.progs;
    var text = '[PROGRAM] #' + n + ' (' + cn + ') ' + (ok ? 'linked OK' : 'LINK FAILED') + ': ' + names.join(' + ');
    if (ok) {
      var na = gl.getProgramParameter(program, ACTIVE_ATTRIBUTES) || 0, nu = gl.getProgramParameter(program, ACTIVE_UNIFORMS) || 0;
      var an = [], un = [], a;
      for (i = 0; i < na; i++) { a = gl.getActiveAttrib(program, i); if (a) an.push(a.name); }
      for (i = 0; i < nu; i++) { a = gl.getActiveUniform(program, i); if (a) un.push(a.name); }
      text += '\n  attributes (' + na + '): ' + an.join(', ') + '\n  uniforms (' + nu + '): ' + un.join(', ');
    } else {
      var log = '';
      try { log = String(gl.getProgramInfoLog(program) || ''); } catch (e) { log = ''; }
      text += '\n  linker log: ' + indentLog(log);
    }
    L(text);
  }

  function extReport(gl, name, ext) {
    var n = String(name), info = ctxInfo.get(gl), seen = info ? info.exts : seenExtNoCtx;
    if (seen.has(n)) return;
    seen.add(n);
    L('[EXT] ' + glName(gl) + ' getExtension("' + n + '") -> ' + (ext ? 'OK' : 'NOT SUPPORTED'));
  }

  function hookGL(proto) {
    var getParam = proto.getShaderParameter;
    wrap(proto, 'createShader', function (saved) {
      return function createShader(type) {
        var shader = saved.apply(this, arguments);
        try { if (shader) shType.set(shader, type); } catch (e) {}
        return shader;
      };
    });
    wrap(proto, 'shaderSource', function (saved) {
      return function shaderSource(shader, text) {
        try { if (shader) shSrc.set(shader, String(text)); } catch (e) {}
        return saved.apply(this, arguments);
      };
    });
    wrap(proto, 'compileShader', function (saved) {
      return function compileShader(shader) {
        if (shader && pending.length) settleShader(shader);
        var r = saved.apply(this, arguments);
        if (shader && typeof getParam === 'function') { try { compileReport(this, shader, getParam); } catch (e) {} }
        return r;
      };
    });
    wrap(proto, 'getShaderParameter', function (saved) {
      return function getShaderParameter(shader, pname) {
        var r = saved.apply(this, arguments);
        if (pending.length && shader) {
          try {
            var rec = pendingOf.get(shader);
            if (rec !== undefined && rec.gl === this) {
              if (pname === COMPILE_STATUS) settle(rec, !!r);
              else if (pname === COMPLETION_STATUS_KHR && r === true) settle(rec, readStatus(rec));
            }
          } catch (e) {}
        }
        return r;
      };
    });
    wrap(proto, 'deleteShader', function (saved) {
      return function deleteShader(shader) {
        if (shader && pending.length) settleShader(shader);
        return saved.apply(this, arguments);
      };
    });
    wrap(proto, 'linkProgram', function (saved) {
      return function linkProgram(program) {
        var r = saved.apply(this, arguments);
        if (program) { try { programReport(this, program); } catch (e) {} }
        return r;
      };
    });
    wrap(proto, 'getExtension', function (saved) {
      return function getExtension(name) {
        var ext = saved.apply(this, arguments);
        if (ext) { try { if (String(name).toLowerCase() === 'khr_parallel_shader_compile') parallelCtx.add(this); } catch (e) {} }
        if (quiet <= 0) { try { extReport(this, name, ext); } catch (e) {} }
        return ext;
      };
    });
  }

  if (typeof WebGLRenderingContext === 'function') hookGL(WebGLRenderingContext.prototype);
  if (typeof WebGL2RenderingContext === 'function') hookGL(WebGL2RenderingContext.prototype);

  // ---- WebGPU ----

  function adapterText(a) {
    var info = a.info || {}, features = [];
    try { a.features.forEach(function (f) { features.push(f); }); } catch (e) {}
    return '[WEBGPU] adapter: vendor=' + info.vendor + ', architecture=' + info.architecture + ', device=' + info.device +
      ', description=' + info.description + ', features: ' + features.join(', ');
  }

  function wgslReport(desc) {
    var code = '';
    if (desc != null) {
      var c = desc.code;
      if (c != null) code = String(c);
    }
    var h = hash(code);
    stat.compiles++;
    if (seenShader.has(h + 'w')) return;
    seenShader.set(h + 'w', 1);
    stat.unique++;
    post('S\n' + h + '\nwgsl\n' + frameTag + '[SHADER] WGSL (WebGPU) #' + h + ' | ' + lineCount(code) + ' lines\n' + code);
  }

  try {
    if (typeof GPU === 'function') {
      wrap(GPU.prototype, 'requestAdapter', function (saved) {
        return function requestAdapter() {
          var p = saved.apply(this, arguments);
          try {
            promiseThen.call(p, function (a) {
              try {
                L(a ? adapterText(a) : '[WEBGPU ERROR] requestAdapter() returned null - WebGPU is not available');
              } catch (e) {}
            }, function (err) {
              try { L('[WEBGPU ERROR] requestAdapter failed: ' + str(err)); } catch (e) {}
            });
          } catch (e) {}
          return p;
        };
      });
    }
    if (typeof GPUDevice === 'function') {
      wrap(GPUDevice.prototype, 'createShaderModule', function (saved) {
        return function createShaderModule(desc) {
          try { wgslReport(desc); } catch (e) {}
          return saved.apply(this, arguments);
        };
      });
    }
  } catch (e) { /* WebGPU left unwatched */ }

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

  // ---- top document: milestones and frame statistics ----

  if (!isTop) return;

  try {
    document.addEventListener('DOMContentLoaded', function () {
      try {
        L('[PAGE] DOM ready: "' + document.title + '", ' + document.getElementsByTagName('script').length + ' <script>, ' +
          document.getElementsByTagName('canvas').length + ' <canvas>, window ' + window.innerWidth + 'x' + window.innerHeight);
      } catch (e) {}
    });
    window.addEventListener('load', function () {
      try { L('[PAGE] load event, ' + Math.round(performance.now()) + ' ms after start'); } catch (e) {}
    });
  } catch (e) { /* no milestones */ }

  function statsText(fps, worst) {
    var mem = performance.memory;
    return '[STATS] fps ' + fps.toFixed(1) + ', worst frame ' + worst.toFixed(1) + ' ms, JS heap ' +
      (mem ? Math.round(mem.usedJSHeapSize / 1048576) + ' MB' : '?') + ', GL contexts ' + stat.ctx +
      ', shaders unique ' + stat.unique + ' / compiles ' + stat.compiles + ' / failed ' + stat.fail +
      ', programs ' + stat.progs + ', 2d canvases ' + stat.c2d + ', JS errors ' + nErr;
  }

  try {
    if (typeof window.requestAnimationFrame === 'function') {
      var raf = window.requestAnimationFrame;
      var windowStart = -1, lastFrame = 0, frames = 0, worstGap = 0;
      var onFrame = function (now) {
        try {
          if (windowStart < 0) { windowStart = now; lastFrame = now; }
          frames++;
          if (now - lastFrame > worstGap) worstGap = now - lastFrame;
          lastFrame = now;
          if (now - windowStart >= 10000) {
            L(statsText(frames * 1000 / (now - windowStart), worstGap));
            frames = 0;
            worstGap = 0;
            windowStart = now;
          }
        } catch (e) {}
        try { raf.call(window, onFrame); } catch (e) { /* frames stop */ }
      };
      raf.call(window, onFrame);
    }
  } catch (e) { /* no statistics */ }

  try {
    var nav = window.navigator, scr = window.screen;
    L('[ENV]' +
      '\n  userAgent: ' + nav.userAgent +
      '\n  cpu threads: ' + nav.hardwareConcurrency + ', deviceMemory: ' + (nav.deviceMemory || '?') +
      ' GB, language: ' + nav.language +
      '\n  screen: ' + scr.width + 'x' + scr.height + ', devicePixelRatio ' + (window.devicePixelRatio || 1) +
      ', colorDepth ' + scr.colorDepth +
      '\n  API: WebGL1=' + (typeof WebGLRenderingContext !== 'undefined') +
      ', WebGL2=' + (typeof WebGL2RenderingContext !== 'undefined') +
      ', WebGPU=' + !!nav.gpu +
      ', OffscreenCanvas=' + (typeof OffscreenCanvas !== 'undefined') +
      ', WebAudio=' + (typeof AudioContext !== 'undefined' || typeof webkitAudioContext !== 'undefined') +
      ', Gamepad=' + (typeof nav.getGamepads === 'function'));
  } catch (e) {}
})();
