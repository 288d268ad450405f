// The shell's bridge, run before any other script in every document: the
// page's channel to the shell (window.chrome.webview.postMessage), the top
// document's window.close() as the shell's close request, print() that opens
// nothing, permission requests noted for the log, and the context-menu and
// accelerator-key settings. The shell puts its settings in
// place of the config line below.
(() => {
  const config = /*QUILLORA_BRIDGE_CONFIG*/{ binding: '', webMessages: false, contextMenus: true, acceleratorKeys: true };
  let channel = null;
  const capture = () => {
    if (channel || typeof globalThis[config.binding] !== 'function') return;
    channel = globalThis[config.binding];
    // The page itself must not reach the channel by its name.
    try { delete globalThis[config.binding]; } catch (e) { /* keep going */ }
  };
  const send = (text) => {
    capture();
    if (channel) channel(text);
  };
  capture();

  if (config.webMessages) {
    const webview = {
      postMessage(message) {
        // A non-string is marked so that the shell's string read fails.
        if (typeof message === 'string') send('s' + message);
        else {
          let text = '';
          try { text = JSON.stringify(message) ?? ''; } catch (e) { text = ''; }
          send('o' + text);
        }
      },
    };
    if (!globalThis.chrome) globalThis.chrome = {};
    Object.defineProperty(globalThis.chrome, 'webview', { value: webview, configurable: false, enumerable: true });
  }

  if (window === window.top) {
    const requestClose = function close() { send('c'); };
    Object.defineProperty(window, 'close', { value: requestClose, configurable: false, writable: false });

    // The browser's window inside ours never learns that the game window was
    // minimised or unmapped: the shell tells the top document, which then
    // reads as hidden and hears visibilitychange, as a hidden page does.
    let hiddenByShell = false;
    const proto = Document.prototype;
    const browserHidden = Object.getOwnPropertyDescriptor(proto, 'hidden').get;
    const browserState = Object.getOwnPropertyDescriptor(proto, 'visibilityState').get;
    Object.defineProperty(proto, 'hidden', {
      get() { return hiddenByShell || browserHidden.call(this); }, configurable: true, enumerable: true,
    });
    Object.defineProperty(proto, 'visibilityState', {
      get() { return hiddenByShell ? 'hidden' : browserState.call(this); }, configurable: true, enumerable: true,
    });
    const setHidden = (hidden) => {
      const before = document.visibilityState;
      hiddenByShell = hidden === true;
      if (document.visibilityState !== before) document.dispatchEvent(new Event('visibilitychange', { bubbles: true }));
    };
    Object.defineProperty(window, config.binding + 'Visibility', { value: setHidden, configurable: false, writable: false });
  }

  // The shell shows no window but the game's (any other is closed as it
  // appears, which leaves the page without the keyboard): window.open opens
  // none and returns null, as for a blocked pop-up.
  Object.defineProperty(window, 'open', { value: function open() { return null; }, configurable: false, writable: false });

  // Printing opens nothing: the browser's print preview would show over the game.
  Object.defineProperty(window, 'print', { value: function print() {}, configurable: false, writable: false });

  // The browser denies permission requests without a prompt; the shell notes
  // each kind once.
  const noteRequests = (owner, method, kinds) => {
    const original = owner && owner[method];
    if (typeof original !== 'function') return;
    owner[method] = function (...args) {
      for (const kind of kinds(args[0])) send('p' + kind);
      return original.apply(this, args);
    };
  };
  const always = (kind) => () => [kind];
  noteRequests(globalThis.Notification, 'requestPermission', always('notifications'));
  if (globalThis.Geolocation) {
    noteRequests(Geolocation.prototype, 'getCurrentPosition', always('geolocation'));
    noteRequests(Geolocation.prototype, 'watchPosition', always('geolocation'));
  }
  if (globalThis.MediaDevices) {
    noteRequests(MediaDevices.prototype, 'getUserMedia',
      (wanted) => [wanted && wanted.video ? 'camera' : '', wanted && wanted.audio ? 'microphone' : ''].filter(Boolean));
    noteRequests(MediaDevices.prototype, 'getDisplayMedia', always('screen capture'));
  }
  if (globalThis.Navigator) noteRequests(Navigator.prototype, 'requestMIDIAccess', always('midi'));
  if (globalThis.Clipboard) {
    noteRequests(Clipboard.prototype, 'read', always('clipboard'));
    noteRequests(Clipboard.prototype, 'readText', always('clipboard'));
  }
  noteRequests(window, 'getScreenDetails', always('window management'));

  // Nothing dragged in from elsewhere (files, links, text) is dropped or
  // opened: such a drag is refused before the page sees it. A drag that
  // started in this document is the page's own and is left alone.
  let ownDrag = false;
  window.addEventListener('dragstart', () => { ownDrag = true; }, true);
  window.addEventListener('dragend', () => { ownDrag = false; }, true);
  const refuseDrag = (event) => {
    if (ownDrag) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'none';
  };
  for (const type of ['dragenter', 'dragover', 'drop']) window.addEventListener(type, refuseDrag, true);

  if (!config.contextMenus) {
    window.addEventListener('contextmenu', (event) => event.preventDefault(), true);
  }

  if (!config.acceleratorKeys) {
    // Browser shortcuts a page may still take back: reload, find, print,
    // save, zoom, history and developer keys.
    const blocked = (event) => {
      const key = event.key;
      if (key === 'F5' || key === 'F3' || key === 'F7' || key === 'F12' || key === 'BrowserBack' || key === 'BrowserForward') return true;
      if (event.altKey && (key === 'ArrowLeft' || key === 'ArrowRight' || key === 'Home')) return true;
      if (event.ctrlKey || event.metaKey) {
        const k = key.length === 1 ? key.toLowerCase() : key;
        if ('rfgpsuhjdo+-=0'.includes(k) && k.length === 1) return true;
        if (event.shiftKey && (k === 'i' || k === 'j' || k === 'c' || k === 'delete' || k === 'Delete')) return true;
      }
      return false;
    };
    window.addEventListener('keydown', (event) => { if (blocked(event)) event.preventDefault(); }, true);
  }
})();
