// WebGL2 renderer: a slow-moving nebula drawn at low resolution into a
// texture, stretched onto the stage, then every sprite of the batch as one
// instanced draw whose fragment shader shapes it by kind.
const SKY_W = 480;
const SKY_H = 270;

const GLSL_SKY_VS = `#version 300 es
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}`;

const GLSL_SKY_FS = `#version 300 es
precision highp float;
in vec2 vUv;
uniform float uTime;
uniform vec3 uDeep, uMid, uGlow;
out vec4 outColor;
float hash(vec2 p) {
  p = fract(p * vec2(123.34, 456.21));
  p += dot(p, p + 45.32);
  return fract(p.x * p.y);
}
float noise(vec2 p) {
  vec2 i = floor(p), f = fract(p);
  vec2 u = f * f * (3.0 - 2.0 * f);
  return mix(mix(hash(i), hash(i + vec2(1, 0)), u.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), u.x), u.y);
}
float fbm(vec2 p) {
  float v = 0.0, a = 0.5;
  for (int i = 0; i < 5; i++) { v += a * noise(p); p = p * 2.02 + vec2(1.7, 9.2); a *= 0.5; }
  return v;
}
void main() {
  vec2 p = vUv * vec2(16.0 / 9.0, 1.0) * 2.6;
  float t = uTime * 0.04;
  vec2 warp = vec2(fbm(p + vec2(t, -t * 0.6)), fbm(p + vec2(5.2 - t * 0.7, 1.3 + t)));
  float n = fbm(p + 1.8 * warp);
  vec3 col = mix(uDeep, uMid, smoothstep(0.2, 0.85, n));
  col += uGlow * pow(smoothstep(0.45, 1.0, n), 2.0) * 0.55;
  float band = exp(-pow((vUv.y - 0.35 - 0.08 * sin(vUv.x * 5.0 + t * 6.0)) * 4.0, 2.0));
  col += uGlow * band * 0.12 * (0.6 + 0.4 * warp.x);
  outColor = vec4(col, 1.0);
}`;

const GLSL_COPY_FS = `#version 300 es
precision highp float;
in vec2 vUv;
uniform sampler2D uSky;
uniform float uFlash;
out vec4 outColor;
void main() {
  vec3 col = texture(uSky, vUv).rgb;
  vec2 c = vUv - 0.5;
  float vig = 1.0 - 0.9 * dot(c, c);
  col *= vig;
  col = mix(col, vec3(0.55, 0.05, 0.12), uFlash * 0.35 * smoothstep(0.1, 0.7, length(c)));
  outColor = vec4(col, 1.0);
}`;

const GLSL_SPRITE_VS = `#version 300 es
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aPlace;
layout(location = 2) in vec4 aColour;
layout(location = 3) in vec2 aKind;
uniform vec2 uStage;
uniform vec2 uShake;
out vec2 vLocal;
out vec4 vColour;
flat out int vKind;
out float vT;
void main() {
  float c = cos(aPlace.w), s = sin(aPlace.w);
  vec2 q = aCorner * aPlace.z;
  vec2 pos = aPlace.xy + vec2(c * q.x - s * q.y, s * q.x + c * q.y) + uShake;
  vec2 clip = pos / uStage * 2.0 - 1.0;
  gl_Position = vec4(clip.x, -clip.y, 0.0, 1.0);
  vLocal = aCorner;
  vColour = aColour;
  vKind = int(aKind.x + 0.5);
  vT = aKind.y;
}`;

// Output is premultiplied: alpha covers what lies below, colour beyond
// alpha adds light (glows), all with one blend mode.
const GLSL_SPRITE_FS = `#version 300 es
precision highp float;
in vec2 vLocal;
in vec4 vColour;
flat in int vKind;
in float vT;
out vec4 outColor;
void main() {
  vec2 p = vLocal;
  float r = length(p);
  float ang = atan(p.y, p.x);
  vec3 light = vec3(0.0);
  vec3 body = vec3(0.0);
  float cover = 0.0;
  if (vKind == 0) {
    light = vColour.rgb * exp(-r * r * 5.0) * (1.0 - smoothstep(0.7, 1.0, r));
  } else if (vKind == 7) {
    light = vColour.rgb * (exp(-r * r * 14.0) * 1.4 + 0.25 * exp(-r * r * 3.0)) * (1.0 - smoothstep(0.8, 1.0, r));
  } else if (vKind == 1) {
    float pulse = 0.75 + 0.25 * sin(vT * 4.0);
    float d = abs(p.x) * 1.3 + abs(p.y) * 0.9;
    float core = smoothstep(0.40, 0.34, d);
    float heart = smoothstep(0.2, 0.12, d);
    float rays = (exp(-abs(p.x) * 28.0) * exp(-p.y * p.y * 3.0) + exp(-abs(p.y) * 28.0) * exp(-p.x * p.x * 3.0)) * pulse;
    body = mix(vec3(1.0, 0.72, 0.25), vec3(1.0, 0.98, 0.85), heart);
    cover = core;
    light = vColour.rgb * (exp(-r * r * 4.0) * 0.55 * pulse + rays * 0.6) * (1.0 - smoothstep(0.8, 1.0, r));
  } else if (vKind == 2) {
    float x = p.x;
    float w = 0.36 * max(0.0, 1.0 - pow((x - 0.05) / 0.86, 2.0));
    float vane = smoothstep(0.03, -0.03, abs(p.y + 0.04 * x) - w);
    float spine = smoothstep(0.05, 0.015, abs(p.y + 0.04 * x)) * step(-1.0, x) * step(x, 0.93);
    float barbs = 0.5 + 0.5 * sin(x * 22.0 - abs(p.y) * 26.0 + vT * 3.0);
    vec3 tone = mix(vec3(0.35, 0.85, 0.95), vec3(1.0, 0.86, 0.5), smoothstep(-0.8, 0.8, x));
    body = mix(tone * (0.8 + 0.2 * barbs), vec3(1.0, 0.98, 0.9), spine);
    cover = max(vane, spine);
    light = vec3(0.45, 0.85, 1.0) * exp(-r * r * 2.2) * 0.45 * (1.0 - smoothstep(0.8, 1.0, r));
  } else if (vKind == 3) {
    float spikes = pow(abs(cos(ang * 3.5)), 10.0);
    float edge = 0.42 + 0.4 * spikes;
    cover = smoothstep(edge, edge - 0.05, r);
    float rim = smoothstep(0.1, edge, r);
    body = mix(vec3(0.35, 0.04, 0.1), vec3(1.0, 0.42, 0.5), rim);
    body += vec3(1.0, 0.5, 0.4) * smoothstep(0.16, 0.05, r) * (0.6 + 0.4 * sin(vT * 6.0));
    light = vec3(1.0, 0.25, 0.35) * exp(-r * r * 2.5) * 0.6 * (1.0 - smoothstep(0.8, 1.0, r));
  } else if (vKind == 4) {
    float edge = 0.64 + 0.05 * sin(ang * 5.0 + vT * 5.0);
    cover = smoothstep(edge, edge - 0.05, r);
    body = mix(vec3(0.14, 0.04, 0.26), vec3(0.6, 0.2, 0.8), smoothstep(0.2, edge, r));
    vec2 e = p - vec2(0.2, 0.0);
    float eye = smoothstep(0.28, 0.24, length(e * vec2(1.0, 1.3)));
    float pupil = smoothstep(0.13, 0.09, length(p - vec2(0.3, 0.0)));
    body = mix(body, vec3(1.0, 0.92, 0.96), eye);
    body = mix(body, vec3(0.7, 0.0, 0.15), pupil);
    light = vec3(0.8, 0.25, 1.0) * exp(-r * r * 2.5) * 0.4 * (1.0 - smoothstep(0.8, 1.0, r));
  } else if (vKind == 5) {
    float flicker = 0.7 + 0.3 * sin(ang * 6.0 + vT * 9.0);
    float core = smoothstep(0.3, 0.22, r);
    float halo = exp(-pow((r - 0.42) * 7.0, 2.0)) * flicker;
    cover = core;
    body = mix(vec3(1.0, 0.55, 0.15), vec3(1.0, 0.95, 0.7), smoothstep(0.25, 0.0, r));
    light = (vec3(1.0, 0.45, 0.1) * halo + vec3(1.0, 0.6, 0.2) * exp(-r * r * 4.0) * 0.5) * (1.0 - smoothstep(0.8, 1.0, r));
  } else if (vKind == 6) {
    float th = max(vT, 0.01);
    float d = abs(r - (1.0 - th));
    light = vColour.rgb * smoothstep(th, 0.0, d);
  } else if (vKind == 8) {
    float fraction = (ang + 3.14159265) / 6.2831853;
    float d = abs(r - 0.9);
    light = vColour.rgb * smoothstep(0.08, 0.0, d) * step(fraction, vT) * 0.8;
  }
  float a = vColour.a;
  outColor = vec4((body * cover + light * (1.0 - cover)) * a, cover * a);
}`;

// Rasterisers that draw on the processor, by the names their drivers give.
const SOFTWARE_GL = /swiftshader|llvmpipe|softpipe|swrast|software|basic render driver|mesa offscreen/i;

function glDeviceName(gl) {
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  const unmasked = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : '';
  return String(unmasked || gl.getParameter(gl.RENDERER) || '');
}

function createGlRenderer(canvas) {
  const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, premultipliedAlpha: true,
    preserveDrawingBuffer: false, powerPreference: 'high-performance' });
  if (!gl) return null;
  const device = glDeviceName(gl);
  const release = () => {
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose && !gl.isContextLost()) lose.loseContext();
  };

  function compile(type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS) && !gl.isContextLost()) {
      throw new Error('shader');
    }
    return shader;
  }
  function program(vs, fs) {
    const prog = gl.createProgram();
    gl.attachShader(prog, compile(gl.VERTEX_SHADER, vs));
    gl.attachShader(prog, compile(gl.FRAGMENT_SHADER, fs));
    gl.linkProgram(prog);
    if (!gl.getProgramParameter(prog, gl.LINK_STATUS) && !gl.isContextLost()) throw new Error('link');
    const uniforms = {};
    const count = gl.getProgramParameter(prog, gl.ACTIVE_UNIFORMS) || 0;
    for (let i = 0; i < count; i++) {
      const info = gl.getActiveUniform(prog, i);
      uniforms[info.name] = gl.getUniformLocation(prog, info.name);
    }
    return { prog, uniforms };
  }

  let sky;
  let copy;
  let sprites;
  try {
    sky = program(GLSL_SKY_VS, GLSL_SKY_FS);
    copy = program(GLSL_SKY_VS, GLSL_COPY_FS);
    sprites = program(GLSL_SPRITE_VS, GLSL_SPRITE_FS);
  } catch (e) {
    return null;
  }

  const skyTexture = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, skyTexture);
  gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, SKY_W, SKY_H, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  const skyTarget = gl.createFramebuffer();
  gl.bindFramebuffer(gl.FRAMEBUFFER, skyTarget);
  gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, skyTexture, 0);
  gl.bindFramebuffer(gl.FRAMEBUFFER, null);

  const emptyVao = gl.createVertexArray();
  const spriteVao = gl.createVertexArray();
  gl.bindVertexArray(spriteVao);
  const corners = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, corners);
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
  gl.enableVertexAttribArray(0);
  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
  const instances = gl.createBuffer();
  gl.bindBuffer(gl.ARRAY_BUFFER, instances);
  gl.bufferData(gl.ARRAY_BUFFER, 4096 * 40, gl.DYNAMIC_DRAW);
  const layout = [[1, 4, 0], [2, 4, 16], [3, 2, 32]];
  for (const [loc, size, offset] of layout) {
    gl.enableVertexAttribArray(loc);
    gl.vertexAttribPointer(loc, size, gl.FLOAT, false, 40, offset);
    gl.vertexAttribDivisor(loc, 1);
  }
  gl.bindVertexArray(null);

  let width = canvas.width;
  let height = canvas.height;
  let lost = false;
  let released = false;
  canvas.addEventListener('webglcontextlost', (ev) => {
    ev.preventDefault();
    lost = true;
  });

  return {
    kind: 'webgl2',
    software: SOFTWARE_GL.test(device),
    device,
    scale: 1, // of the window's resolution
    release() {
      released = true;
      release();
    },
    get lost() {
      return lost && !released;
    },
    resize(w, h) {
      width = w;
      height = h;
      canvas.width = w;
      canvas.height = h;
    },
    frame(world, batch) {
      if (lost || gl.isContextLost()) return;
      const palette = world.def.sky;

      gl.bindFramebuffer(gl.FRAMEBUFFER, skyTarget);
      gl.viewport(0, 0, SKY_W, SKY_H);
      gl.disable(gl.BLEND);
      gl.useProgram(sky.prog);
      gl.uniform1f(sky.uniforms.uTime, world.time + world.levelIndex * 13.0);
      gl.uniform3fv(sky.uniforms.uDeep, palette[0]);
      gl.uniform3fv(sky.uniforms.uMid, palette[1]);
      gl.uniform3fv(sky.uniforms.uGlow, palette[2]);
      gl.bindVertexArray(emptyVao);
      gl.drawArrays(gl.TRIANGLES, 0, 3);

      gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      gl.viewport(0, 0, width, height);
      gl.useProgram(copy.prog);
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, skyTexture);
      gl.uniform1i(copy.uniforms.uSky, 0);
      gl.uniform1f(copy.uniforms.uFlash, world.flash);
      gl.drawArrays(gl.TRIANGLES, 0, 3);

      if (batch.count > 0) {
        gl.enable(gl.BLEND);
        gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
        gl.useProgram(sprites.prog);
        gl.uniform2f(sprites.uniforms.uStage, STAGE_W, STAGE_H);
        const shake = world.shakeOffset();
        gl.uniform2f(sprites.uniforms.uShake, shake[0], shake[1]);
        gl.bindVertexArray(spriteVao);
        gl.bindBuffer(gl.ARRAY_BUFFER, instances);
        gl.bufferSubData(gl.ARRAY_BUFFER, 0, batch.data, 0, batch.count * 10);
        gl.drawArraysInstanced(gl.TRIANGLE_STRIP, 0, 4, batch.count);
        gl.bindVertexArray(null);
      }
    },
  };
}
