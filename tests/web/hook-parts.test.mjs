// The hook script the program embeds is the one the browser tests and the
// benchmark run: the build's join of page/hook/ and assemble.mjs's agree, and
// the result is one ASCII script that parses.
import { it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { HOOK_SCRIPT, SOURCE_DIR } from './fixtures/hook/harness.mjs';

const { hookScript } = await import(pathToFileURL(join(SOURCE_DIR, 'page', 'hook', 'assemble.mjs')));
const BUILD_DIR = process.env.QUILLORA_BUILD_DIR;

it('joins the same parts as the build, into one ASCII script that parses', { skip: !BUILD_DIR && 'no QUILLORA_BUILD_DIR' }, () => {
  const built = readFileSync(join(BUILD_DIR, 'generated', 'hook.js'), 'utf8');
  assert.equal(hookScript(), built);
  assert.ok(HOOK_SCRIPT.startsWith(built));
  assert.match(built, /^[\t\n\r -~]*$/);
  assert.doesNotThrow(() => new Function(built));
  assert.match(built, /^\(function \(\) \{\n  'use strict';$/m);
});
