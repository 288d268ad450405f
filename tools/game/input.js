// Keyboard, pointer (mouse and touch) and gamepad, merged into one state the
// game reads every frame, plus edge-triggered menu commands.
const input = {
  keys: new Set(),
  pointer: { down: false, pressed: false, x: 0, y: 0, id: null },
  dashQueued: false,
  commands: [], // 'up' 'down' 'left' 'right' 'ok' 'back' 'pause'
  pad: { buttons: [], axes: [0, 0], connected: false },
  scaleX: 1,
  scaleY: 1,
  // Where the pointer was last seen, and whether it has moved since the
  // last menu opened: a menu that opens under a resting pointer keeps its
  // default button until the pointer really moves.
  pointerAt: null,
  restingAt: null,
  pointerMoved: true,
  onFocusLost() {},

  // The first sighting after a menu opened with the pointer's place unknown
  // only tells where it rests.
  notePointerAt(x, y) {
    this.pointerAt = { x, y };
    const rest = this.restingAt;
    if (!rest) this.restingAt = { x, y };
    else if (Math.abs(x - rest.x) >= 1 || Math.abs(y - rest.y) >= 1) this.pointerMoved = true;
  },

  // Called as a menu opens: the pointer counts as resting where it is.
  pointerRests() {
    this.restingAt = this.pointerAt;
    this.pointerMoved = false;
  },

  move() {
    let x = 0;
    let y = 0;
    const k = this.keys;
    if (k.has('ArrowLeft') || k.has('KeyA')) x -= 1;
    if (k.has('ArrowRight') || k.has('KeyD')) x += 1;
    if (k.has('ArrowUp') || k.has('KeyW')) y -= 1;
    if (k.has('ArrowDown') || k.has('KeyS')) y += 1;
    const ax = this.pad.axes[0];
    const ay = this.pad.axes[1];
    if (Math.hypot(ax, ay) > 0.2) {
      x += ax;
      y += ay;
    }
    const b = this.pad.buttons;
    if (b[14]) x -= 1;
    if (b[15]) x += 1;
    if (b[12]) y -= 1;
    if (b[13]) y += 1;
    const len = Math.hypot(x, y);
    return len > 1 ? { x: x / len, y: y / len } : { x, y };
  },

  takeCommands() {
    const list = this.commands;
    this.commands = [];
    return list;
  },

  takeDash() {
    const d = this.dashQueued;
    this.dashQueued = false;
    return d;
  },

  toStage(ev) {
    return { x: ev.clientX / this.scaleX, y: ev.clientY / this.scaleY };
  },

  // Gamepads are polled: button edges become the same commands as keys.
  pollGamepad() {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    let pad = null;
    for (const p of pads) {
      if (p && p.connected) {
        pad = p;
        break;
      }
    }
    if (!pad) {
      this.pad.connected = false;
      this.pad.buttons = [];
      this.pad.axes = [0, 0];
      return;
    }
    const now = pad.buttons.map((btn) => btn.pressed);
    const was = this.pad.buttons;
    const edge = (i) => now[i] && !was[i];
    if (edge(0)) {
      this.commands.push('ok');
      this.dashQueued = true;
    }
    if (edge(1)) this.commands.push('back');
    if (edge(9)) this.commands.push('pause');
    if (edge(12)) this.commands.push('up');
    if (edge(13)) this.commands.push('down');
    if (edge(14)) this.commands.push('left');
    if (edge(15)) this.commands.push('right');
    const ay = pad.axes[1] || 0;
    const ax = pad.axes[0] || 0;
    const wasY = this.pad.axes[1];
    const wasX = this.pad.axes[0];
    if (ay < -0.6 && wasY >= -0.6) this.commands.push('up');
    if (ay > 0.6 && wasY <= 0.6) this.commands.push('down');
    if (ax < -0.6 && wasX >= -0.6) this.commands.push('left');
    if (ax > 0.6 && wasX <= 0.6) this.commands.push('right');
    this.pad.buttons = now;
    this.pad.axes = [ax, ay];
    this.pad.connected = true;
  },

  attach(target) {
    const keyCommands = {
      ArrowUp: 'up', KeyW: 'up', ArrowDown: 'down', KeyS: 'down',
      ArrowLeft: 'left', KeyA: 'left', ArrowRight: 'right', KeyD: 'right',
      Enter: 'ok', NumpadEnter: 'ok', Space: 'ok', Escape: 'pause', Backspace: 'back',
    };
    window.addEventListener('keydown', (ev) => {
      sound.unlock();
      if (ev.code === 'F5' || ev.code === 'F12' || ev.ctrlKey || ev.altKey || ev.metaKey) return;
      ev.preventDefault();
      if (!ev.repeat) {
        const c = keyCommands[ev.code];
        if (c) this.commands.push(c);
        if (ev.code === 'Space' || ev.code === 'ShiftLeft' || ev.code === 'ShiftRight') this.dashQueued = true;
      }
      this.keys.add(ev.code);
    });
    window.addEventListener('keyup', (ev) => this.keys.delete(ev.code));
    // A click can make the page see blur, pointerdown, blur while the window
    // manager and the host hand focus around: such a blur must not forget a
    // held button. The press is let go only when focus is really gone a
    // moment later (and no pointer event came since), or the page is hidden.
    // Focus really gone a moment later (another window has the keyboard) is
    // told to the game, which pauses.
    let pointerSeen = 0;
    let blurCheck = 0;
    window.addEventListener('blur', () => {
      this.keys.clear();
      const seenAtBlur = pointerSeen;
      window.clearTimeout(blurCheck);
      blurCheck = window.setTimeout(() => {
        if (document.hasFocus()) return;
        if (pointerSeen === seenAtBlur) this.pointer.down = false;
        this.onFocusLost();
      }, 150);
    });
    document.addEventListener('visibilitychange', () => {
      if (document.hidden) this.pointer.down = false;
    });

    target.addEventListener('pointerdown', (ev) => {
      sound.unlock();
      if (ev.target.closest && ev.target.closest('button')) return;
      if (ev.button === 2) {
        this.dashQueued = true;
        return;
      }
      // A second finger while steering is a dash.
      if (this.pointer.down && ev.pointerType === 'touch' && ev.pointerId !== this.pointer.id) {
        this.dashQueued = true;
        return;
      }
      pointerSeen++;
      const p = this.toStage(ev);
      this.pointer = { down: true, pressed: true, x: p.x, y: p.y, id: ev.pointerId };
    });
    // Seen before the stage's own listeners look at it.
    for (const type of ['pointerover', 'pointermove', 'pointerdown']) {
      window.addEventListener(type, (ev) => this.notePointerAt(ev.clientX, ev.clientY), true);
    }
    window.addEventListener('pointermove', (ev) => {
      pointerSeen++;
      const held = (ev.buttons & 1) !== 0;
      if (!this.pointer.down && this.pointer.pressed && held && ev.pointerId === this.pointer.id) {
        // the steering button is still held though the press was let go
        // (focus went and came back): steer again
        this.pointer.down = true;
      }
      if (!this.pointer.down || ev.pointerId !== this.pointer.id) return;
      if (!held && ev.pointerType === 'mouse') {
        // the button came up where we could not see it
        this.pointer.down = false;
        this.pointer.pressed = false;
        return;
      }
      const p = this.toStage(ev);
      this.pointer.x = p.x;
      this.pointer.y = p.y;
    });
    const release = (ev) => {
      pointerSeen++;
      if (ev.pointerId !== this.pointer.id) return;
      this.pointer.down = false;
      this.pointer.pressed = false;
    };
    window.addEventListener('pointerup', release);
    window.addEventListener('pointercancel', release);
    window.addEventListener('contextmenu', (ev) => ev.preventDefault());
  },
};
