// The levels, easiest first: how many motes of manna to gather and how many
// float at once, the counts of each foe, seconds between comets (0: none),
// whether motes sway, the sky's colours and the level's track.
const LEVELS = [
  { name: 'Dawn Meadow', hint: 'Gather every golden mote. Keep clear of the thorns.', comets: 0, sway: 0,
    motes: 10, onScreen: 4, drifters: 2, seekers: 0, orbiters: 0, speed: 1.0,
    sky: [[0.04, 0.10, 0.20], [0.18, 0.34, 0.48], [1.0, 0.70, 0.45]], track: 'm2.ogg' },
  { name: 'Whispering Reeds', hint: 'Gather motes in quick succession: a chain is worth more manna.', comets: 0, sway: 1,
    motes: 12, onScreen: 4, drifters: 3, seekers: 0, orbiters: 0, speed: 1.08,
    sky: [[0.05, 0.14, 0.22], [0.12, 0.42, 0.46], [0.65, 1.0, 0.70]], track: 'm2.ogg' },
  { name: 'Lantern Hollow', hint: 'A shade follows you. A dash (Space) slips through anything.', comets: 0, sway: 0,
    motes: 14, onScreen: 4, drifters: 3, seekers: 1, orbiters: 0, speed: 1.12,
    sky: [[0.12, 0.05, 0.16], [0.40, 0.16, 0.38], [1.0, 0.80, 0.40]], track: 'm3.ogg' },
  { name: 'Glasswing Falls', hint: 'A red line warns of a comet. Step aside, or dash through.', comets: 7.0, sway: 1,
    motes: 15, onScreen: 5, drifters: 4, seekers: 1, orbiters: 1, speed: 1.16,
    sky: [[0.03, 0.08, 0.20], [0.10, 0.30, 0.60], [0.60, 0.90, 1.0]], track: 'm3.ogg' },
  { name: 'Thornwood', hint: 'Embers circle their hearths. Find the gap.', comets: 0, sway: 0,
    motes: 16, onScreen: 5, drifters: 4, seekers: 2, orbiters: 1, speed: 1.22,
    sky: [[0.06, 0.10, 0.05], [0.20, 0.34, 0.14], [0.95, 0.95, 0.45]], track: 'm4.ogg' },
  { name: 'Starfall Ridge', hint: 'The stars are falling. Keep moving.', comets: 5.0, sway: 1,
    motes: 18, onScreen: 5, drifters: 5, seekers: 2, orbiters: 2, speed: 1.28,
    sky: [[0.02, 0.02, 0.10], [0.16, 0.12, 0.42], [0.85, 0.70, 1.0]], track: 'm4.ogg' },
  { name: 'Ember Deep', hint: 'Everything at once. Breathe.', comets: 4.5, sway: 0,
    motes: 20, onScreen: 6, drifters: 5, seekers: 3, orbiters: 2, speed: 1.34,
    sky: [[0.16, 0.03, 0.02], [0.46, 0.12, 0.06], [1.0, 0.60, 0.20]], track: 'm5.ogg' },
  { name: 'Heart of Quillora', hint: 'The last light. Wake the sky.', comets: 3.6, sway: 1,
    motes: 24, onScreen: 6, drifters: 6, seekers: 3, orbiters: 3, speed: 1.42,
    sky: [[0.08, 0.02, 0.14], [0.30, 0.06, 0.40], [1.0, 0.50, 0.80]], track: 'm5.ogg' },
];

const TITLE_SKY = [[0.06, 0.04, 0.20], [0.22, 0.14, 0.48], [0.95, 0.60, 0.55]];
const TITLE_TRACK = 'm1.ogg';
