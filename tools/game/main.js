// The game's screens (title, play, pause, result), the frame loop, the stage
// fitted to the window, and the quit action the host listens for.
const stage = $('stage');
const screens = { title: $('title'), hud: $('hud'), pause: $('pause'), result: $('result') };

const EMBLEM_SVG = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128">
<defs><linearGradient id="v" x1="0" y1="1" x2="1" y2="0"><stop offset="0" stop-color="#5ad8f0"/>
<stop offset="1" stop-color="#ffd878"/></linearGradient><radialGradient id="m">
<stop offset="0" stop-color="#fff2b0"/><stop offset="1" stop-color="#ffb040" stop-opacity="0"/></radialGradient></defs>
<path d="M30 108C34 62 58 30 104 18C98 64 70 94 30 108Z" fill="url(#v)"/>
<path d="M26 114C44 80 68 48 102 22" stroke="#fffbe8" stroke-width="3.5" fill="none" stroke-linecap="round"/>
<g stroke="#ffffff" stroke-opacity=".45" stroke-width="1.6">
<path d="M46 84L40 70M56 70L52 54M66 58L64 42M78 46L78 32M60 80L74 78M70 66L84 62M80 54L94 48"/></g>
<circle cx="98" cy="82" r="20" fill="url(#m)"/><path d="M98 70L106 82L98 94L90 82Z" fill="#ffe6a0"/>
</svg>`;

let renderer = null;
let world = null;
let screen = 'title';
let chosenLevel = progress.level - 1; // the level the title's Play starts
let currentLevel = 0;
let selection = 0;
let bannerTimer = 0;
const batch = new SpriteBatch(4096);
const hudShown = {};

let rendererWhy = '';

function useRenderer(r, why) {
  renderer = r;
  rendererWhy = why;
  $('view-gl').hidden = r.kind !== 'webgl2';
  $('view-2d').hidden = r.kind !== '2d';
  fitStage();
}

// WebGL where a GPU draws it. On a software rasteriser the 2D canvas,
// drawn on the processor, is usually far faster (SwiftShader at 1920 x 1080:
// about 22 fps in GL, 60 in 2D); WebGL at half the resolution is tried too.
// Either way the frame rate of the first seconds decides: a renderer under
// 50 fps gets the next one on trial, and the fastest stays.
function chooseRenderer() {
  let gl = null;
  try {
    gl = createGlRenderer($('view-gl'));
  } catch (e) {
    gl = null;
  }
  const flat = (onProcessor) => () => create2dRenderer($('view-2d'), { onProcessor });
  if (!gl) return { first: flat(true)(), why: 'no WebGL', next: [] };
  if (!gl.software) return { first: gl, why: '', next: [{ make: flat(false), why: 'slow GL' }] };
  const lowGl = () => {
    gl.scale = 0.5;
    return gl;
  };
  return { first: flat(true)(), why: 'software GL', next: [{ make: lowGl, why: 'software GL' }], spare: gl };
}

const rendererTrial = {
  stage: 'running', // then 'done'
  tried: [], // { renderer, why, fps } in the order tried
  next: [],
  spare: null, // a renderer kept for a later turn, released if never used
  frames: [],
  spent: 0, // seconds of the current turn
  warmup: 1.0,

  start(chosen) {
    this.next = chosen.next;
    this.spare = chosen.spare || null;
    if (!this.next.length) this.finish();
  },

  medianFps() {
    const sorted = this.frames.slice().sort((a, b) => a - b);
    const mid = sorted[Math.floor(sorted.length / 2)];
    return mid > 0 ? 1000 / mid : 0;
  },

  observe(ms) {
    if (this.stage === 'done') return;
    if (document.hidden) {
      this.frames = [];
      this.spent = 0;
      return;
    }
    if (this.warmup > 0) {
      this.warmup -= ms / 1000;
      return;
    }
    this.frames.push(ms);
    this.spent += ms / 1000;
    if (this.spent < 2.5 || this.frames.length < 20) return;
    this.tried.push({ renderer, why: rendererWhy, fps: this.medianFps() });
    this.frames = [];
    this.spent = 0;
    const turn = this.next.shift();
    const fresh = turn && this.tried[this.tried.length - 1].fps < 50 ? turn.make() : null;
    if (fresh) {
      this.warmup = 0.5;
      useRenderer(fresh, turn.why);
      return;
    }
    // the fastest stays; a later one must be clearly faster to win
    let best = this.tried[0];
    for (const t of this.tried) if (t.fps > best.fps * 1.1) best = t;
    if (best.renderer !== renderer) useRenderer(best.renderer, best.why);
    for (const t of this.tried) if (t.renderer !== best.renderer && t.renderer.release) t.renderer.release();
    if (this.spare && this.spare !== best.renderer) this.spare.release();
    this.finish();
  },

  finish() {
    this.stage = 'done';
    this.next = [];
    this.spare = null;
  },
};

function fitStage() {
  const sx = window.innerWidth / STAGE_W;
  const sy = window.innerHeight / STAGE_H;
  stage.style.transform = `scale(${sx}, ${sy})`;
  input.scaleX = sx || 1;
  input.scaleY = sy || 1;
  const dpr = Math.min(window.devicePixelRatio || 1, 2) * (renderer.scale || 1);
  renderer.resize(Math.max(1, Math.round(STAGE_W * sx * dpr)), Math.max(1, Math.round(STAGE_H * sy * dpr)));
}

function menuItems() {
  const section = screen === 'title' ? screens.title : screen === 'paused' ? screens.pause : screen === 'result' ? screens.result : null;
  if (!section) return [];
  return Array.from(section.querySelectorAll('.item')).filter((b) => !b.hidden);
}

function select(index) {
  const items = menuItems();
  if (!items.length) return;
  selection = (index + items.length) % items.length;
  items.forEach((b, i) => b.classList.toggle('sel', i === selection));
}

function show(name) {
  screen = name;
  screens.title.hidden = name !== 'title';
  screens.hud.hidden = !(name === 'play' || name === 'paused' || name === 'result');
  screens.pause.hidden = name !== 'paused';
  screens.result.hidden = name !== 'result';
  select(0);
  input.pointerRests();
}

function refreshMusicLabels() {
  const label = `Music: ${progress.music === 'on' ? 'On' : 'Off'}`;
  $('music-button').textContent = label;
  $('pause-music-button').textContent = label;
}

function refreshTitle() {
  chosenLevel = clamp(chosenLevel, 0, progress.level - 1);
  $('title-level-name').textContent = `Level ${chosenLevel + 1} \u00b7 ${LEVELS[chosenLevel].name}`;
  $('title-unlocked').textContent = String(progress.level);
  $('title-total').textContent = String(LEVELS.length);
  $('title-manna').textContent = String(progress.manna);
  screens.title.querySelector('[data-action="level-prev"]').disabled = chosenLevel <= 0;
  screens.title.querySelector('[data-action="level-next"]').disabled = chosenLevel >= progress.level - 1;
  refreshMusicLabels();
}

function goTitle() {
  world = new World(0, true);
  show('title');
  refreshTitle();
  sound.playTrack(TITLE_TRACK);
}

function startLevel(index) {
  currentLevel = clamp(index, 0, LEVELS.length - 1);
  world = new World(currentLevel, false);
  input.takeDash();
  input.takeCommands();
  show('play');
  const banner = $('banner');
  banner.innerHTML = '';
  banner.append(`Level ${currentLevel + 1}`);
  for (const line of [LEVELS[currentLevel].name, LEVELS[currentLevel].hint]) {
    const sub = document.createElement('small');
    sub.textContent = line;
    banner.append(sub);
  }
  banner.classList.add('show');
  bannerTimer = 3.2;
  sound.playTrack(LEVELS[currentLevel].track);
}

function finishLevel(outcome) {
  const won = outcome === 'won';
  const last = currentLevel === LEVELS.length - 1;
  if (won) {
    // manna is kept from a cleared level only: restarting cannot farm it
    progress.level = Math.max(progress.level, Math.min(LEVELS.length, currentLevel + 2));
    progress.manna += world.earned;
    progress.save();
  }
  // the title offers the level that comes next
  chosenLevel = Math.min(won ? currentLevel + 1 : currentLevel, progress.level - 1);
  $('result-heading').textContent = won ? (last ? 'Quillora awakens!' : 'Level complete') : lossHeading(world.lostTo);
  const chain = Math.min(world.bestCombo, CHAIN_CAP);
  const combo = chain > 1 ? ` \u00b7 best chain \u00d7${chain}` : '';
  $('result-text').textContent = won
    ? `+${world.earned} manna${combo}${world.hits === 0 ? ' \u00b7 untouched!' : ''}` +
      (last ? '\nEvery level is open. Play any of them again from the title.' : '')
    : `${world.gathered} of ${world.def.motes} motes gathered. Dash (Space) slips through foes.` +
      '\nManna is kept only when a level is cleared.';
  $('result-next').hidden = !won || last;
  $('result-retry').hidden = false;
  $('result-retry').textContent = won ? 'Play again' : 'Try again';
  show('result');
}

const CAUGHT_BY = {
  thorn: 'The thorns caught you',
  seeker: 'A shade caught you',
  ember: 'The embers burned you',
  comet: 'A comet struck you',
};

function lossHeading(kind) {
  return CAUGHT_BY[kind] || 'The quill fell';
}

function pauseGame() {
  if (screen !== 'play') return;
  show('paused');
}

function quit() {
  sound.pause();
  const host = window.chrome && window.chrome.webview;
  if (host && typeof host.postMessage === 'function') {
    try {
      host.postMessage('exit');
    } catch (e) {
      // the host went away; closing is all that is left
    }
  }
  window.close();
}

function act(action) {
  sound.select();
  switch (action) {
    case 'play': startLevel(chosenLevel); break;
    case 'music': sound.setEnabled(progress.music !== 'on'); refreshMusicLabels(); break;
    case 'quit': quit(); break;
    case 'level-prev': chosenLevel--; refreshTitle(); break;
    case 'level-next': chosenLevel++; refreshTitle(); break;
    case 'pause': pauseGame(); break;
    case 'resume': if (screen === 'paused') show('play'); break;
    case 'restart': case 'retry': startLevel(currentLevel); break;
    case 'next': startLevel(currentLevel + 1); break;
    case 'title': goTitle(); break;
    default: break;
  }
}

function handleCommands() {
  for (const c of input.takeCommands()) {
    if (screen === 'play') {
      if (c === 'pause' || c === 'back') pauseGame();
      continue;
    }
    if (c === 'up') select(selection - 1);
    else if (c === 'down') select(selection + 1);
    else if (c === 'ok') {
      const item = menuItems()[selection];
      if (item) act(item.dataset.action);
    } else if (screen === 'title' && (c === 'left' || c === 'right')) {
      act(c === 'left' ? 'level-prev' : 'level-next');
    } else if (screen === 'paused' && (c === 'pause' || c === 'back')) {
      show('play');
    } else if (screen === 'result' && c === 'back') {
      goTitle();
    }
  }
}

function setText(id, text) {
  if (hudShown[id] !== text) {
    hudShown[id] = text;
    $(id).textContent = text;
  }
}

function refreshHud() {
  setText('hud-level', `Level ${currentLevel + 1}`);
  setText('hud-lives', '\u2665'.repeat(Math.max(0, world.lives)) + '\u2661'.repeat(Math.max(0, 3 - world.lives)));
  setText('hud-motes', `${world.gathered} / ${world.def.motes}`);
  setText('hud-combo', world.combo > 1 ? `\u00d7${Math.min(world.combo, CHAIN_CAP)} chain` : '');
  // the attempt's manna shows while it lasts, and counts once the level is cleared
  const attempt = screen === 'play' || screen === 'paused' ? world.earned : 0;
  setText('hud-manna', String(progress.manna + attempt));
}

let lastTime = 0;
function frame(now) {
  const frameMs = lastTime ? now - lastTime : 0;
  const dt = lastTime ? Math.min(0.05, Math.max(0, frameMs / 1000)) : 1 / 60;
  lastTime = now;
  input.pollGamepad();
  handleCommands();
  const running = screen === 'title' || screen === 'play' || screen === 'result';
  if (running) {
    const control = {
      move: input.move(),
      pointer: input.pointer.down ? { x: input.pointer.x, y: input.pointer.y } : null,
      dash: screen === 'play' && input.takeDash(),
    };
    world.update(dt, control);
  }
  if (screen === 'play' || screen === 'result') {
    for (const e of world.takeEvents()) {
      if (e === 'pickup') sound.pickup(world.combo);
      else if (e === 'hit') sound.hit();
      else if (e === 'dash') sound.dash();
      else if (e === 'comet') sound.comet();
      else if (e === 'won') sound.win();
      else if (e === 'lost') sound.lose();
    }
    refreshHud();
    if (screen === 'play') {
      const outcome = world.finished();
      if (outcome) finishLevel(outcome);
    }
  } else {
    world.takeEvents();
  }
  // The level banner waits behind the pause menu, its time standing still.
  if (screen === 'play' && bannerTimer > 0) bannerTimer -= dt;
  const banner = $('banner');
  const bannerShown = screen === 'play' && bannerTimer > 0;
  if (banner.classList.contains('show') !== bannerShown) banner.classList.toggle('show', bannerShown);
  if (renderer.lost) {
    // The GPU went away: carry on with the 2D canvas.
    rendererTrial.finish();
    useRenderer(create2dRenderer($('view-2d')), 'lost GL');
  } else if (frameMs > 0) {
    rendererTrial.observe(frameMs);
  }
  world.draw(batch);
  renderer.frame(world, batch);
  window.requestAnimationFrame(frame);
}

// A read-only view of the game for automated play-throughs.
window.quillora = Object.freeze({
  snapshot() {
    const w = world;
    return {
      screen,
      renderer: renderer.kind,
      rendererWhy,
      rendererTrial: rendererTrial.stage,
      rendererTried: rendererTrial.tried.map((t) => ({ renderer: t.renderer.kind, scale: t.renderer.scale || 1,
        why: t.why, fps: Math.round(t.fps * 10) / 10 })),
      renderScale: renderer.scale || 1,
      level: screen === 'title' ? chosenLevel + 1 : currentLevel + 1,
      lives: w.lives,
      gathered: w.gathered,
      target: w.demo ? 0 : w.def.motes,
      manna: progress.manna,
      earned: w.earned,
      unlocked: progress.level,
      music: progress.music,
      player: { x: w.player.x, y: w.player.y },
      motes: w.motes.map((m) => ({ x: m.x, y: m.y })),
      foes: w.foes.map((f) => ({ x: f.x, y: f.y, kind: f.kind }))
        .concat(w.comets.filter((c) => c.warn <= 0).map((c) => ({ x: c.x, y: c.y, kind: 'comet' }))),
    };
  },
});

function boot() {
  $('title-emblem').src = 'data:image/svg+xml,' + encodeURIComponent(EMBLEM_SVG);
  const chosen = chooseRenderer();
  useRenderer(chosen.first, chosen.why);
  rendererTrial.start(chosen);
  window.addEventListener('resize', fitStage);
  input.attach(stage);
  stage.addEventListener('click', (ev) => {
    const button = ev.target.closest && ev.target.closest('button[data-action]');
    if (button && !button.disabled) act(button.dataset.action);
  });
  // The pointer selects the button under it once it moves: a menu that
  // opens beneath a resting pointer (or a browser's hover update as the
  // menu appears) leaves its default button selected.
  const pointTo = (ev) => {
    if (!input.pointerMoved) return;
    const button = ev.target.closest && ev.target.closest('.item');
    if (!button) return;
    const i = menuItems().indexOf(button);
    if (i >= 0 && i !== selection) select(i);
  };
  stage.addEventListener('pointerover', pointTo);
  stage.addEventListener('pointermove', pointTo);
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) pauseGame();
  });
  // Another window took the keyboard: the game waits in its pause menu.
  input.onFocusLost = pauseGame;

  goTitle();
  sound.resume();
  window.requestAnimationFrame(frame);
}

boot();
