// The simulation of one level (or of the title's drifting demo): the quill,
// the motes of manna, the foes and the particles. It knows nothing of the
// screen; it fills a sprite batch that either renderer draws.
const KIND = { glow: 0, mote: 1, quill: 2, thorn: 3, seeker: 4, ember: 5, ring: 6, spark: 7, arc: 8 };

const PLAYER_SPEED = 400;
const DASH_SPEED = 1050;
const DASH_TIME = 0.18;
const DASH_COOLDOWN = 1.1;
const HIT_GRACE = 1.6;
const COMBO_WINDOW = 2.2;
const EDGE = 26;
const COMET_SPEED = 950;
const COMET_REACH = 1500;
const CHAIN_CAP = 5; // a chain multiplies a mote's manna up to this

class SpriteBatch {
  constructor(capacity) {
    this.capacity = capacity;
    this.data = new Float32Array(capacity * 10);
    this.count = 0;
  }
  clear() {
    this.count = 0;
  }
  add(x, y, size, rot, r, g, b, a, kind, t) {
    if (this.count >= this.capacity) return;
    const o = this.count * 10;
    const d = this.data;
    d[o] = x; d[o + 1] = y; d[o + 2] = size; d[o + 3] = rot;
    d[o + 4] = r; d[o + 5] = g; d[o + 6] = b; d[o + 7] = a;
    d[o + 8] = kind; d[o + 9] = t;
    this.count++;
  }
}

class World {
  constructor(levelIndex, demo) {
    this.demo = demo;
    this.levelIndex = levelIndex;
    this.def = demo ? { motes: 1e9, onScreen: 6, drifters: 3, seekers: 0, orbiters: 1, speed: 0.7, comets: 0, sway: 1,
      sky: TITLE_SKY }
      : LEVELS[levelIndex];
    this.random = makeRandom(0x51a7 + levelIndex * 7919 + (demo ? 77 : 0));
    this.time = 0;
    this.player = { x: STAGE_W / 2, y: STAGE_H * 0.58, vx: 0, vy: 0, angle: -Math.PI / 4,
      dashTime: 0, dashCooldown: 0, grace: demo ? 1e9 : HIT_GRACE, trailClock: 0 };
    this.motes = [];
    this.foes = [];
    this.particles = [];
    this.comets = [];
    this.cometClock = this.def.comets ? this.def.comets * 0.6 + 2.5 : 0;
    this.gathered = 0;
    this.lives = 3;
    this.combo = 0;
    this.comboTime = 0;
    this.bestCombo = 0;
    this.earned = 0;
    this.hits = 0;
    this.shake = 0;
    this.flash = 0;
    this.outcome = null; // 'won' or 'lost' once decided
    this.lostTo = null; // the kind of hazard that took the last life
    this.outcomeDelay = 0;
    this.events = [];
    this.stars = [];
    for (let i = 0; i < 140; i++) {
      const r = this.random;
      this.stars.push({ x: r() * STAGE_W, y: r() * STAGE_H, s: r.range(1.2, 3.4), p: r() * TAU, v: r.range(4, 14) });
    }
    for (let i = 0; i < Math.min(this.def.onScreen, this.def.motes); i++) this.spawnMote();
    for (let i = 0; i < this.def.drifters; i++) this.spawnFoe('thorn', i);
    for (let i = 0; i < this.def.seekers; i++) this.spawnFoe('seeker', i);
    for (let i = 0; i < this.def.orbiters; i++) this.spawnFoe('ember', i);
  }

  // A free spot away from the quill, the other motes and the edges.
  freeSpot(minFromPlayer, minFromMotes) {
    const r = this.random;
    let best = null;
    for (let tries = 0; tries < 40; tries++) {
      const x = r.range(70, STAGE_W - 70);
      const y = r.range(90, STAGE_H - 60);
      const fromPlayer = Math.hypot(x - this.player.x, y - this.player.y);
      let fromMotes = 1e9;
      for (const m of this.motes) fromMotes = Math.min(fromMotes, Math.hypot(x - m.x, y - m.y));
      best = { x, y };
      if (fromPlayer >= minFromPlayer && fromMotes >= minFromMotes) break;
    }
    return best;
  }

  spawnMote() {
    const p = this.freeSpot(170, 110);
    this.motes.push({ x: p.x, y: p.y, age: 0, phase: this.random() * TAU });
  }

  spawnFoe(kind, index) {
    const r = this.random;
    const p = this.freeSpot(320, 0);
    const speed = this.def.speed;
    const foe = { kind, x: p.x, y: p.y, vx: 0, vy: 0, spin: r.range(-3, 3), rot: 0, appear: 1.2 + index * 0.35,
      radius: kind === 'thorn' ? 22 : kind === 'seeker' ? 20 : 17, t: r() * TAU };
    if (kind === 'thorn') {
      const a = r() * TAU;
      const v = r.range(110, 150) * speed;
      foe.vx = Math.cos(a) * v;
      foe.vy = Math.sin(a) * v;
    } else if (kind === 'ember') {
      foe.cx = clamp(p.x, 230, STAGE_W - 230);
      foe.cy = clamp(p.y, 230, STAGE_H - 230);
      foe.orbit = r.range(110, 170);
      foe.turn = (r() < 0.5 ? -1 : 1) * r.range(1.1, 1.5) * speed;
      const a = r() * TAU;
      foe.dvx = Math.cos(a) * 40 * speed;
      foe.dvy = Math.sin(a) * 40 * speed;
    }
    this.foes.push(foe);
  }

  burst(x, y, count, colour, speed, life, size) {
    const r = this.random;
    for (let i = 0; i < count; i++) {
      const a = r() * TAU;
      const v = r.range(0.3, 1) * speed;
      this.particles.push({ x, y, vx: Math.cos(a) * v, vy: Math.sin(a) * v, life: life * r.range(0.6, 1),
        max: life, size: size * r.range(0.6, 1.2), c: colour, kind: KIND.spark, drag: 2.6 });
    }
  }

  steer(dt, control) {
    const pl = this.player;
    let dx = 0;
    let dy = 0;
    if (this.demo) {
      // The title's quill wanders from mote to mote on its own.
      let target = null;
      let best = 1e9;
      for (const m of this.motes) {
        const d = Math.hypot(m.x - pl.x, m.y - pl.y);
        if (d < best) {
          best = d;
          target = m;
        }
      }
      if (target) {
        dx = (target.x - pl.x) / best;
        dy = (target.y - pl.y) / best;
        const s = 0.55 + 0.2 * Math.sin(this.time * 0.7);
        dx *= s;
        dy *= s;
      }
    } else if (control.pointer) {
      const px = control.pointer.x - pl.x;
      const py = control.pointer.y - pl.y;
      const d = Math.hypot(px, py);
      if (d > 4) {
        const s = Math.min(1, d / 70);
        dx = (px / d) * s;
        dy = (py / d) * s;
      }
    } else {
      dx = control.move.x;
      dy = control.move.y;
    }

    if (control.dash && pl.dashCooldown <= 0 && !this.demo) {
      let ax = dx;
      let ay = dy;
      if (Math.hypot(ax, ay) < 0.1) {
        ax = Math.cos(pl.angle);
        ay = Math.sin(pl.angle);
      }
      const l = Math.hypot(ax, ay);
      pl.vx = (ax / l) * DASH_SPEED;
      pl.vy = (ay / l) * DASH_SPEED;
      pl.dashTime = DASH_TIME;
      pl.dashCooldown = DASH_COOLDOWN;
      this.events.push('dash');
      this.burst(pl.x, pl.y, 14, [0.6, 0.95, 1.0], 260, 0.45, 7);
    }

    if (pl.dashTime > 0) {
      pl.dashTime -= dt;
    } else {
      const k = Math.min(1, dt * 9);
      pl.vx += (dx * PLAYER_SPEED - pl.vx) * k;
      pl.vy += (dy * PLAYER_SPEED - pl.vy) * k;
    }
    pl.dashCooldown = Math.max(0, pl.dashCooldown - dt);
    pl.x += pl.vx * dt;
    pl.y += pl.vy * dt;
    if (pl.x < EDGE || pl.x > STAGE_W - EDGE) {
      pl.x = clamp(pl.x, EDGE, STAGE_W - EDGE);
      pl.vx *= -0.3;
    }
    if (pl.y < EDGE || pl.y > STAGE_H - EDGE) {
      pl.y = clamp(pl.y, EDGE, STAGE_H - EDGE);
      pl.vy *= -0.3;
    }
    const speed = Math.hypot(pl.vx, pl.vy);
    if (speed > 30) {
      const want = Math.atan2(pl.vy, pl.vx);
      let diff = want - pl.angle;
      diff = Math.atan2(Math.sin(diff), Math.cos(diff));
      pl.angle += diff * Math.min(1, dt * 12);
    }
    pl.trailClock -= dt;
    if (pl.trailClock <= 0) {
      pl.trailClock = 0.018;
      const back = pl.angle + Math.PI;
      const dashing = pl.dashTime > 0;
      this.particles.push({ x: pl.x + Math.cos(back) * 16, y: pl.y + Math.sin(back) * 16,
        vx: this.random.range(-20, 20), vy: this.random.range(-20, 20), life: dashing ? 0.7 : 0.5, max: dashing ? 0.7 : 0.5,
        size: dashing ? 16 : 10 + Math.min(8, speed / 60), c: dashing ? [0.55, 0.95, 1.0] : [1.0, 0.82, 0.5],
        kind: KIND.glow, drag: 1.5 });
    }
  }

  gather(dt) {
    const pl = this.player;
    this.comboTime = Math.max(0, this.comboTime - dt);
    if (this.comboTime === 0) this.combo = 0;
    for (let i = this.motes.length - 1; i >= 0; i--) {
      const m = this.motes[i];
      m.age += dt;
      if (this.def.sway) {
        m.x = clamp(m.x + Math.sin(this.time * 1.4 + m.phase) * 30 * dt, 40, STAGE_W - 40);
        m.y = clamp(m.y + Math.cos(this.time * 1.1 + m.phase) * 16 * dt, 60, STAGE_H - 40);
      }
      const dx = pl.x - m.x;
      const dy = pl.y - m.y;
      const d = Math.hypot(dx, dy);
      // motes lean toward a quill that comes close
      if (d < 110 && d > 1) {
        const pull = (1 - d / 110) * 240 * dt;
        m.x += (dx / d) * pull;
        m.y += (dy / d) * pull;
      }
      if (d < 34 && m.age > 0.25) {
        this.motes.splice(i, 1);
        this.gathered++;
        this.combo = this.comboTime > 0 ? this.combo + 1 : 1;
        this.comboTime = COMBO_WINDOW;
        this.bestCombo = Math.max(this.bestCombo, this.combo);
        const value = Math.min(this.combo, CHAIN_CAP);
        if (!this.demo) {
          this.earned += value;
          this.events.push('pickup');
        }
        this.burst(m.x, m.y, 18, [1.0, 0.85, 0.4], 280, 0.6, 8);
        this.particles.push({ x: m.x, y: m.y, vx: 0, vy: 0, life: 0.45, max: 0.45, size: 70, c: [1.0, 0.9, 0.55],
          kind: KIND.ring, drag: 0 });
        if (this.gathered + this.motes.length < this.def.motes) this.spawnMote();
      }
    }
    if (!this.demo && !this.outcome && this.gathered >= this.def.motes) {
      this.outcome = 'won';
      this.outcomeDelay = 0.9;
      this.events.push('won');
      this.burst(pl.x, pl.y, 60, [1.0, 0.9, 0.5], 520, 1.2, 10);
    }
  }

  moveFoes(dt) {
    const pl = this.player;
    for (const f of this.foes) {
      f.t += dt;
      f.rot += f.spin * dt;
      if (f.appear > 0) {
        f.appear -= dt;
        continue;
      }
      if (f.kind === 'thorn') {
        f.x += f.vx * dt;
        f.y += f.vy * dt;
        if (f.x < f.radius || f.x > STAGE_W - f.radius) f.vx = -f.vx;
        if (f.y < f.radius || f.y > STAGE_H - f.radius) f.vy = -f.vy;
        f.x = clamp(f.x, f.radius, STAGE_W - f.radius);
        f.y = clamp(f.y, f.radius, STAGE_H - f.radius);
      } else if (f.kind === 'seeker') {
        const dx = pl.x - f.x;
        const dy = pl.y - f.y;
        const d = Math.hypot(dx, dy) || 1;
        const accel = 260 * this.def.speed;
        f.vx += (dx / d) * accel * dt;
        f.vy += (dy / d) * accel * dt;
        const max = 165 * this.def.speed;
        const v = Math.hypot(f.vx, f.vy);
        if (v > max) {
          f.vx *= max / v;
          f.vy *= max / v;
        }
        for (const o of this.foes) {
          if (o === f || o.kind !== 'seeker') continue;
          const ox = f.x - o.x;
          const oy = f.y - o.y;
          const od = Math.hypot(ox, oy);
          if (od > 0 && od < 60) {
            f.vx += (ox / od) * 200 * dt;
            f.vy += (oy / od) * 200 * dt;
          }
        }
        f.x = clamp(f.x + f.vx * dt, f.radius, STAGE_W - f.radius);
        f.y = clamp(f.y + f.vy * dt, f.radius, STAGE_H - f.radius);
        f.rot = Math.atan2(dy, dx);
      } else {
        f.cx += f.dvx * dt;
        f.cy += f.dvy * dt;
        const m = f.orbit + 20;
        if (f.cx < m || f.cx > STAGE_W - m) f.dvx = -f.dvx;
        if (f.cy < m || f.cy > STAGE_H - m) f.dvy = -f.dvy;
        const a = f.t * f.turn;
        f.x = f.cx + Math.cos(a) * f.orbit;
        f.y = f.cy + Math.sin(a) * f.orbit;
      }
      if (this.demo || this.outcome) continue;
      const touching = Math.hypot(pl.x - f.x, pl.y - f.y) < f.radius + 14;
      if (touching && pl.grace <= 0 && pl.dashTime <= 0) this.hurt(f, f.kind);
    }
  }

  // A comet is aimed near the quill from anywhere around the stage; a dotted
  // line warns of its path before it streaks along it.
  launchComet() {
    const r = this.random;
    const pl = this.player;
    const a = r() * TAU;
    this.comets.push({ aimX: pl.x + r.range(-80, 80), aimY: pl.y + r.range(-80, 80), dx: Math.cos(a), dy: Math.sin(a),
      warn: 1.15, s: -COMET_REACH, x: 0, y: 0 });
  }

  moveComets(dt) {
    if (this.def.comets && !this.outcome) {
      this.cometClock -= dt;
      if (this.cometClock <= 0) {
        this.cometClock = this.def.comets * this.random.range(0.8, 1.2);
        this.launchComet();
      }
    }
    const pl = this.player;
    for (let i = this.comets.length - 1; i >= 0; i--) {
      const c = this.comets[i];
      if (c.warn > 0) {
        c.warn -= dt;
        if (c.warn <= 0) this.events.push('comet');
        continue;
      }
      c.s += COMET_SPEED * dt;
      c.x = c.aimX + c.dx * c.s;
      c.y = c.aimY + c.dy * c.s;
      if (c.s > COMET_REACH) {
        this.comets.splice(i, 1);
        continue;
      }
      this.particles.push({ x: c.x, y: c.y, vx: this.random.range(-30, 30), vy: this.random.range(-30, 30),
        life: 0.5, max: 0.5, size: 22, c: [1.0, 0.55, 0.25], kind: KIND.glow, drag: 1 });
      const touching = Math.hypot(pl.x - c.x, pl.y - c.y) < 34;
      if (touching && !this.outcome && pl.grace <= 0 && pl.dashTime <= 0) this.hurt(c, 'comet');
    }
  }

  hurt(foe, kind) {
    const pl = this.player;
    this.lives--;
    this.hits++;
    pl.grace = HIT_GRACE;
    this.shake = 0.45;
    this.flash = 1;
    this.combo = 0;
    this.comboTime = 0;
    this.events.push('hit');
    this.burst(pl.x, pl.y, 36, [1.0, 0.35, 0.4], 420, 0.8, 9);
    const dx = pl.x - foe.x;
    const dy = pl.y - foe.y;
    const d = Math.hypot(dx, dy) || 1;
    pl.vx = (dx / d) * 600;
    pl.vy = (dy / d) * 600;
    if (this.lives <= 0) {
      this.outcome = 'lost';
      this.lostTo = kind;
      this.outcomeDelay = 1.1;
      this.events.push('lost');
    }
  }

  update(dt, control) {
    this.time += dt;
    this.player.grace -= dt;
    this.shake = Math.max(0, this.shake - dt);
    this.flash = Math.max(0, this.flash - dt * 2.2);
    if (this.outcome) this.outcomeDelay -= dt;
    if (!(this.outcome === 'lost')) this.steer(dt, this.outcome ? { move: { x: 0, y: 0 } } : control);
    this.gather(dt);
    this.moveFoes(dt);
    this.moveComets(dt);
    for (let i = this.particles.length - 1; i >= 0; i--) {
      const p = this.particles[i];
      p.life -= dt;
      if (p.life <= 0) {
        this.particles.splice(i, 1);
        continue;
      }
      const k = Math.max(0, 1 - p.drag * dt);
      p.vx *= k;
      p.vy *= k;
      p.x += p.vx * dt;
      p.y += p.vy * dt;
    }
    if (this.particles.length > 900) this.particles.splice(0, this.particles.length - 900);
  }

  finished() {
    return this.outcome && this.outcomeDelay <= 0 ? this.outcome : null;
  }

  takeEvents() {
    const e = this.events;
    this.events = [];
    return e;
  }

  shakeOffset() {
    if (this.shake <= 0) return [0, 0];
    const s = this.shake * 16;
    return [Math.sin(this.time * 91) * s, Math.cos(this.time * 77) * s];
  }

  draw(batch) {
    batch.clear();
    const t = this.time;
    const accent = this.def.sky[2];
    for (const s of this.stars) {
      const tw = 0.45 + 0.35 * Math.sin(t * 1.7 + s.p);
      const y = (s.y + t * s.v) % STAGE_H;
      batch.add(s.x, y, s.s * 3, 0, 0.85 + accent[0] * 0.15, 0.85 + accent[1] * 0.15, 1.0, tw * 0.55, KIND.glow, 0);
    }
    for (const f of this.foes) {
      if (f.kind === 'ember' && f.appear <= 0) {
        batch.add(f.cx, f.cy, f.orbit + 4, 0, 1.0, 0.5, 0.25, 0.18, KIND.ring, 0.02);
      }
    }
    for (const m of this.motes) {
      const bob = Math.sin(t * 2.4 + m.phase) * 5;
      const grow = Math.min(1, m.age * 3);
      batch.add(m.x, m.y + bob, 36 * grow, Math.sin(t * 1.3 + m.phase) * 0.25, 1.0, 0.84, 0.42, 1, KIND.mote, t + m.phase);
    }
    for (const p of this.particles) {
      const life = p.life / p.max;
      if (p.kind === KIND.ring) {
        batch.add(p.x, p.y, p.size * (1.2 - life), 0, p.c[0], p.c[1], p.c[2], life, KIND.ring, 0.06);
      } else {
        batch.add(p.x, p.y, p.size * (0.4 + life * 0.6), 0, p.c[0], p.c[1], p.c[2], life * 0.9, p.kind, 0);
      }
    }
    for (const f of this.foes) {
      const show = f.appear > 0 ? Math.max(0, 1 - f.appear / 1.2) : 1;
      if (f.appear > 0) {
        batch.add(f.x, f.y, 30 + 40 * (1 - show), 0, 1.0, 0.4, 0.5, 0.5 * show + 0.15, KIND.ring, 0.05);
      }
      const kind = f.kind === 'thorn' ? KIND.thorn : f.kind === 'seeker' ? KIND.seeker : KIND.ember;
      const size = f.kind === 'ember' ? 34 : 40;
      batch.add(f.x, f.y, size * (0.5 + 0.5 * show), f.rot, 1, 1, 1, show * (f.appear > 0 ? 0.5 : 1), kind, f.t);
    }
    for (const c of this.comets) {
      if (c.warn > 0) {
        const glow = 0.25 + 0.35 * (1 - c.warn / 1.15);
        for (let s = -COMET_REACH; s <= COMET_REACH; s += 34) {
          const x = c.aimX + c.dx * s;
          const y = c.aimY + c.dy * s;
          if (x < -20 || y < -20 || x > STAGE_W + 20 || y > STAGE_H + 20) continue;
          batch.add(x, y, 9, 0, 1.0, 0.3, 0.3, glow, KIND.glow, 0);
        }
      } else {
        batch.add(c.x, c.y, 38, Math.atan2(c.dy, c.dx), 1, 1, 1, 1, KIND.ember, t * 3);
      }
    }
    const pl = this.player;
    if (!(this.outcome === 'lost' && this.outcomeDelay < 0.9)) {
      const blink = pl.grace > 0 && !this.demo ? 0.55 + 0.45 * Math.cos(pl.grace * 26) : 1;
      batch.add(pl.x, pl.y, 46, pl.angle, 1, 1, 1, blink, KIND.quill, t);
      if (!this.demo && pl.dashCooldown > 0) {
        batch.add(pl.x, pl.y, 40, -Math.PI / 2, 0.6, 0.95, 1.0, 0.7, KIND.arc, 1 - pl.dashCooldown / DASH_COOLDOWN);
      }
    }
  }
}
