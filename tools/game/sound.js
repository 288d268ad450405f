// Music through the one audio element (its source switched per screen), and
// small effects synthesised with Web Audio. The music setting silences both.
const sound = {
  element: $('music'),
  wanted: TITLE_TRACK,
  context: null,

  // The element already loads m1.ogg with the page; later tracks load when wanted.
  playTrack(name) {
    this.wanted = name;
    if (progress.music !== 'on') return;
    const el = this.element;
    if (!el.src.endsWith('/' + name)) {
      el.src = name;
    }
    this.resume();
  },

  resume() {
    if (progress.music !== 'on') return;
    const el = this.element;
    if (!el.src.endsWith('/' + this.wanted)) el.src = this.wanted;
    el.volume = 0.7;
    const started = el.play();
    // A browser that wants a gesture first says no here; the next input retries.
    if (started && started.catch) started.catch(() => {});
  },

  pause() {
    this.element.pause();
  },

  setEnabled(on) {
    progress.music = on ? 'on' : 'off';
    progress.save();
    if (on) this.resume();
    else this.pause();
  },

  // Web Audio may only start after a user gesture in ordinary browsers.
  unlock() {
    if (!this.context) {
      const Ctx = window.AudioContext || window.webkitAudioContext;
      if (!Ctx) return;
      try {
        this.context = new Ctx();
      } catch (e) {
        return;
      }
    }
    if (this.context.state === 'suspended') this.context.resume().catch(() => {});
    if (this.element.paused) this.resume();
  },

  tone(freq, length, type, gain, slide, delay) {
    const ctx = this.context;
    if (!ctx || ctx.state !== 'running' || progress.music !== 'on') return;
    const t0 = ctx.currentTime + (delay || 0);
    const osc = ctx.createOscillator();
    const amp = ctx.createGain();
    osc.type = type;
    osc.frequency.setValueAtTime(freq, t0);
    if (slide) osc.frequency.exponentialRampToValueAtTime(freq * slide, t0 + length);
    amp.gain.setValueAtTime(0.0001, t0);
    amp.gain.exponentialRampToValueAtTime(gain, t0 + 0.012);
    amp.gain.exponentialRampToValueAtTime(0.0001, t0 + length);
    osc.connect(amp).connect(ctx.destination);
    osc.start(t0);
    osc.stop(t0 + length + 0.02);
  },

  pickup(combo) {
    const base = 660 * Math.pow(2, Math.min(combo - 1, 7) / 12);
    this.tone(base, 0.16, 'triangle', 0.12, 1.5);
    this.tone(base * 1.5, 0.22, 'sine', 0.06, 1.2, 0.05);
  },
  hit() {
    this.tone(180, 0.35, 'sawtooth', 0.12, 0.4);
    this.tone(90, 0.4, 'sine', 0.2, 0.5);
  },
  dash() {
    this.tone(320, 0.18, 'triangle', 0.07, 2.2);
  },
  comet() {
    this.tone(1400, 0.5, 'sawtooth', 0.03, 0.25);
  },
  select() {
    this.tone(520, 0.08, 'square', 0.03, 1.25);
  },
  win() {
    [523, 659, 784, 1047].forEach((f, i) => this.tone(f, 0.4, 'triangle', 0.1, 1, i * 0.11));
  },
  lose() {
    [392, 330, 262].forEach((f, i) => this.tone(f, 0.45, 'sine', 0.12, 0.9, i * 0.16));
  },
};
