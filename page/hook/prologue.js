// Quillora page hook: runs in every document and frame before the page's own
// scripts and reports graphics and error events to the shell as strings.
// Every wrapper calls the saved function with the same receiver and arguments
// and returns its result; our own bookkeeping never throws into the page.
// The build joins the files of page/hook/ in the order of parts.txt into the
// one script: this first file opens the function, epilogue.js closes it.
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

