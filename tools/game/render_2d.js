// 2D canvas renderer, for machines without WebGL2. It draws the same batch:
// the creatures are SVG pictures made in the page (data URLs), the glows
// are cached radial gradients, the sky a soft painted backdrop.
// Each picture is rasterised once into a canvas: drawing an SVG image
// directly would render the vector graphics again on every frame.
const svgSprite = (body) => {
  const sprite = { canvas: null };
  const img = new Image();
  img.onload = () => {
    const c = document.createElement('canvas');
    c.width = c.height = 128;
    c.getContext('2d').drawImage(img, 0, 0, 128, 128);
    sprite.canvas = c;
  };
  img.src = 'data:image/svg+xml,' + encodeURIComponent(
    `<svg xmlns="http://www.w3.org/2000/svg" width="128" height="128" viewBox="-50 -50 100 100">${body}</svg>`);
  return sprite;
};

function starPath(points, outer, inner) {
  let d = '';
  for (let i = 0; i < points * 2; i++) {
    const a = (i / (points * 2)) * TAU;
    const rr = i % 2 ? inner : outer;
    d += `${i ? 'L' : 'M'}${(Math.cos(a) * rr).toFixed(1)} ${(Math.sin(a) * rr).toFixed(1)}`;
  }
  return d + 'Z';
}

const SPRITE_SVG = {
  [KIND.mote]: `<defs><radialGradient id="h"><stop offset="0" stop-color="#ffe9a0" stop-opacity=".85"/>
    <stop offset="1" stop-color="#ffb040" stop-opacity="0"/></radialGradient></defs>
    <circle r="50" fill="url(#h)"/><path d="M0-19L14 0L0 19L-14 0Z" fill="#ffc24a"/>
    <path d="M0-9L6 0L0 9L-6 0Z" fill="#fff8dc"/>`,
  [KIND.quill]: `<defs><linearGradient id="f" x1="0" x2="1"><stop offset="0" stop-color="#5ad8f0"/>
    <stop offset="1" stop-color="#ffdc80"/></linearGradient><radialGradient id="g">
    <stop offset="0" stop-color="#70d8ff" stop-opacity=".5"/><stop offset="1" stop-color="#70d8ff" stop-opacity="0"/>
    </radialGradient></defs><circle r="50" fill="url(#g)"/>
    <path d="M-44 2C-22-20 24-22 44 0C24 18-22 22-44 2Z" fill="url(#f)"/>
    <path d="M-48 3L46 0" stroke="#fffbe8" stroke-width="3" stroke-linecap="round"/>`,
  [KIND.thorn]: `<defs><radialGradient id="t"><stop offset="0" stop-color="#ff9a80"/><stop offset=".3" stop-color="#3a0512"/>
    <stop offset="1" stop-color="#ff4d6a"/></radialGradient></defs>
    <path d="${starPath(7, 42, 20)}" fill="url(#t)" stroke="#ff6d86" stroke-width="2"/>`,
  [KIND.seeker]: `<circle r="32" fill="#2a0c46" stroke="#a040d0" stroke-width="4"/>
    <ellipse cx="10" rx="14" ry="11" fill="#fff0f6"/><circle cx="15" r="6" fill="#b00026"/>`,
  [KIND.ember]: `<defs><radialGradient id="e"><stop offset="0" stop-color="#fff4c0"/><stop offset=".3" stop-color="#ff9a30"/>
    <stop offset=".5" stop-color="#ff6010" stop-opacity=".6"/><stop offset="1" stop-color="#ff4000" stop-opacity="0"/>
    </radialGradient></defs><circle r="50" fill="url(#e)"/>`,
};

// onProcessor: draw on the processor (a canvas the browser does not hand to
// the GPU), for when the GPU is itself a software rasteriser.
function create2dRenderer(canvas, { onProcessor = false } = {}) {
  const ctx = canvas.getContext('2d', onProcessor ? { willReadFrequently: true } : {});
  if (!ctx) return null;
  const pictures = {};
  for (const kind of Object.keys(SPRITE_SVG)) pictures[kind] = svgSprite(SPRITE_SVG[kind]);
  const glows = new Map();
  const skies = new Map();
  let width = canvas.width;
  let height = canvas.height;

  function glow(r, g, b) {
    const key = `${Math.round(r * 15)},${Math.round(g * 15)},${Math.round(b * 15)}`;
    let c = glows.get(key);
    if (!c) {
      c = document.createElement('canvas');
      c.width = c.height = 64;
      const g2 = c.getContext('2d');
      const grad = g2.createRadialGradient(32, 32, 0, 32, 32, 32);
      const col = `${Math.round(r * 255)},${Math.round(g * 255)},${Math.round(b * 255)}`;
      grad.addColorStop(0, `rgba(${col},1)`);
      grad.addColorStop(0.35, `rgba(${col},0.45)`);
      grad.addColorStop(1, `rgba(${col},0)`);
      g2.fillStyle = grad;
      g2.fillRect(0, 0, 64, 64);
      glows.set(key, c);
    }
    return c;
  }

  function skyFor(world) {
    const key = world.demo ? 'title' : world.levelIndex;
    let c = skies.get(key);
    if (!c) {
      c = document.createElement('canvas');
      c.width = 320;
      c.height = 180;
      const g = c.getContext('2d');
      const [deep, mid, light] = world.def.sky;
      const css = (v, a) => `rgba(${Math.round(v[0] * 255)},${Math.round(v[1] * 255)},${Math.round(v[2] * 255)},${a})`;
      const base = g.createLinearGradient(0, 0, 0, 180);
      base.addColorStop(0, css(deep, 1));
      base.addColorStop(0.6, css(mid, 1));
      base.addColorStop(1, css(deep, 1));
      g.fillStyle = base;
      g.fillRect(0, 0, 320, 180);
      const r = makeRandom(991 + (world.demo ? 0 : world.levelIndex + 1));
      for (let i = 0; i < 9; i++) {
        const x = r() * 320;
        const y = r() * 180;
        const rad = r.range(40, 110);
        const blob = g.createRadialGradient(x, y, 0, x, y, rad);
        blob.addColorStop(0, css(i % 3 ? mid : light, 0.35));
        blob.addColorStop(1, css(mid, 0));
        g.fillStyle = blob;
        g.fillRect(0, 0, 320, 180);
      }
      const vig = g.createRadialGradient(160, 90, 40, 160, 90, 200);
      vig.addColorStop(0, 'rgba(0,0,0,0)');
      vig.addColorStop(1, 'rgba(0,0,0,0.55)');
      g.fillStyle = vig;
      g.fillRect(0, 0, 320, 180);
      skies.set(key, c);
    }
    return c;
  }

  return {
    kind: '2d',
    lost: false,
    resize(w, h) {
      width = w;
      height = h;
      canvas.width = w;
      canvas.height = h;
    },
    frame(world, batch) {
      const sx2 = width / STAGE_W;
      const sy2 = height / STAGE_H;
      ctx.setTransform(sx2, 0, 0, sy2, 0, 0);
      ctx.globalCompositeOperation = 'source-over';
      ctx.globalAlpha = 1;
      const drift = Math.sin(world.time * 0.05) * 20;
      ctx.drawImage(skyFor(world), -30 + drift, -20, STAGE_W + 60, STAGE_H + 40);
      if (world.flash > 0) {
        ctx.fillStyle = `rgba(140,10,30,${(world.flash * 0.28).toFixed(3)})`;
        ctx.fillRect(0, 0, STAGE_W, STAGE_H);
      }
      const [sx, sy] = world.shakeOffset();
      const d = batch.data;
      for (let i = 0; i < batch.count; i++) {
        const o = i * 10;
        const x = d[o] + sx;
        const y = d[o + 1] + sy;
        const size = d[o + 2];
        const rot = d[o + 3];
        const a = d[o + 7];
        const kind = d[o + 8];
        if (a <= 0.003 || size <= 0.5) continue;
        ctx.globalAlpha = Math.min(1, a);
        if (kind === KIND.glow || kind === KIND.spark) {
          ctx.globalCompositeOperation = 'lighter';
          const s = kind === KIND.spark ? size * 1.4 : size * 2;
          ctx.drawImage(glow(d[o + 4], d[o + 5], d[o + 6]), x - s / 2, y - s / 2, s, s);
        } else if (kind === KIND.ring || kind === KIND.arc) {
          ctx.globalCompositeOperation = 'lighter';
          ctx.strokeStyle = `rgb(${Math.round(d[o + 4] * 255)},${Math.round(d[o + 5] * 255)},${Math.round(d[o + 6] * 255)})`;
          ctx.lineWidth = kind === KIND.arc ? 3 : Math.max(1.5, size * d[o + 9]);
          ctx.beginPath();
          if (kind === KIND.arc) ctx.arc(x, y, size * 0.9, rot - Math.PI, rot - Math.PI + TAU * d[o + 9]);
          else ctx.arc(x, y, size * (1 - d[o + 9]), 0, TAU);
          ctx.stroke();
        } else {
          if (kind === KIND.mote) {
            // light added around the mote, its gem laid over it: added on
            // top, the gold would burn out to white over the glows below
            ctx.globalCompositeOperation = 'lighter';
            ctx.globalAlpha = Math.min(1, a) * 0.35;
            ctx.drawImage(glow(d[o + 4], d[o + 5], d[o + 6] * 0.6), x - size * 1.5, y - size * 1.5, size * 3, size * 3);
            ctx.globalAlpha = Math.min(1, a);
          }
          ctx.globalCompositeOperation = kind === KIND.ember ? 'lighter' : 'source-over';
          const pic = pictures[kind];
          if (pic && pic.canvas) {
            ctx.setTransform(sx2 * Math.cos(rot), sy2 * Math.sin(rot), -sx2 * Math.sin(rot), sy2 * Math.cos(rot), x * sx2, y * sy2);
            ctx.drawImage(pic.canvas, -size, -size, size * 2, size * 2);
            ctx.setTransform(sx2, 0, 0, sy2, 0, 0);
          } else {
            ctx.fillStyle = '#fff';
            ctx.beginPath();
            ctx.arc(x, y, size * 0.4, 0, TAU);
            ctx.fill();
          }
        }
      }
      ctx.globalAlpha = 1;
      ctx.globalCompositeOperation = 'source-over';
    },
  };
}
