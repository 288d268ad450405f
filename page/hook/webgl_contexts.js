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

