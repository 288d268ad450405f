  // ---- programs, extensions and the WebGL wrappers ----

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

