import { launchChromium, openPage, html } from './fixtures/hook/harness.mjs';
const b = await launchChromium();
const p = await openPage(b, { files: { '/index.html': html('') }, hook: false });
for (let r = 0; r < 3; r++)
console.log(await p.evaluate((r) => {
  const gl = document.createElement('canvas').getContext('webgl');
  const res = {};
  for (const extra of [0, 1, 2, 0]) {
    const t0 = performance.now();
    for (let i = 0; i < 1000; i++) {
      const s = gl.createShader(gl.FRAGMENT_SHADER);
      gl.shaderSource(s, 'precision mediump float;\nuniform vec4 tint;\n// ' + r + ' ' + extra + Math.random() + '\nvoid main() {\n  gl_FragColor = tint * ' + (i + 1) + '.0 / 2000.0;\n}\n');
      gl.compileShader(s);
      for (let k = 0; k < extra; k++) gl.getShaderParameter(s, gl.SHADER_TYPE);
      gl.getShaderParameter(s, gl.COMPILE_STATUS);
      gl.deleteShader(s);
    }
    res['extra' + extra + '_' + Object.keys(res).length] = (performance.now() - t0).toFixed(0);
  }
  return res;
}, r));
await b.close();
