// Shared values: the stage, saved progress, a seeded random source.
const STAGE_W = 1280;
const STAGE_H = 720;
const $ = (id) => document.getElementById(id);

// Local storage can be refused (private modes, full disks): play on without it.
const saved = {
  read(key, fallback) {
    try {
      const v = window.localStorage.getItem(key);
      return v === null ? fallback : v;
    } catch (e) {
      return fallback;
    }
  },
  write(key, value) {
    try {
      window.localStorage.setItem(key, String(value));
    } catch (e) {
      // nothing to do: progress simply is not kept
    }
  },
};

const progress = {
  music: saved.read('quillora_music', 'on') === 'off' ? 'off' : 'on',
  level: clampInt(saved.read('quillora_level', '1'), 1, LEVELS.length, 1),
  manna: clampInt(saved.read('quillora_manna', '0'), 0, 1e9, 0),
  save() {
    saved.write('quillora_music', this.music);
    saved.write('quillora_level', this.level);
    saved.write('quillora_manna', this.manna);
  },
};

function clampInt(text, lo, hi, fallback) {
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) ? Math.min(hi, Math.max(lo, n)) : fallback;
}

// Mulberry32: small, fast and the same on every machine.
function makeRandom(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  next.range = (lo, hi) => lo + (hi - lo) * next();
  return next;
}

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const lerp = (a, b, t) => a + (b - a) * t;
const TAU = Math.PI * 2;
