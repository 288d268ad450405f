// Where a splash picture shows when it may be drawn scaled: the bounds of
// its clearly lit pixels on screenshots, against the picture's own lit part
// mapped into the rectangle it should fill (scaling blurs single pixels, so
// bounds are compared rather than pixels).
import path from 'node:path';
import { pictureOverBlack, screenshot, sleep, sourceDir, xtool } from './shell_support.mjs';

// Looked for from the picture's full strength on, and on until the splash is
// surely over: bounds, not brightness, are compared, so a frame of a fade
// counts, and a loaded machine (a screenshot of a 4K screen can take a
// second there) gets more than one try.
const pictures = {
  logo: { path: path.join(sourceDir, 'assets', 'logo.png'), span: [900, 3600] },
  warning: { path: path.join(sourceDir, 'assets', 'warning.png'), span: [3900, 8000] },
};

// What a desktop's settings daemon does to announce its scale.
export async function setDesktopDpi(x, dpi) {
  await xtool(x, 'xprop', ['-root', '-f', 'RESOURCE_MANAGER', '8s', '-set', 'RESOURCE_MANAGER', `Xft.dpi:\t${dpi}\n`]);
}

// The rectangle of clearly lit pixels of an RGB image; null when all is dark.
function litBounds(pixels, width, height) {
  let left = width, top = height, right = -1, bottom = -1;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const at = (y * width + x) * 3;
      if (Math.max(pixels[at], pixels[at + 1], pixels[at + 2]) < 64) continue;
      left = Math.min(left, x);
      right = Math.max(right, x + 1);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y + 1);
    }
  }
  return right < 0 ? null : { left, top, right, bottom };
}

// Where the picture's lit part lands when the picture is drawn into rect.
async function expectedBounds(picture, rect) {
  const own = await pictureOverBlack(picture.path);
  const lit = litBounds(own.pixels, own.width, own.height);
  const sx = rect.width / own.width, sy = rect.height / own.height;
  return { left: rect.left + lit.left * sx, top: rect.top + lit.top * sy,
    right: rect.left + lit.right * sx, bottom: rect.top + lit.bottom * sy };
}

export const near = (a, b) => ['left', 'top', 'right', 'bottom'].every((side) => Math.abs(a[side] - b[side]) <= 3);

// Screenshots through the picture's full-strength span until its lit part
// sits where expected; the last one's bounds otherwise.
export async function pictureBounds(x, seenAt, which, rect, shotPath) {
  const picture = pictures[which];
  const expected = await expectedBounds(picture, rect);
  await sleep(Math.max(0, seenAt + picture.span[0] - Date.now()));
  for (;;) {
    const got = litBounds(await screenshot(x), x.width, x.height);
    if ((got && near(got, expected)) || Date.now() > seenAt + picture.span[1]) {
      if (shotPath) await screenshot(x, shotPath);
      return { got, expected };
    }
  }
}

