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

