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
