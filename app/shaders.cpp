// The shader sources: the text screen from the font and cell textures, the cursor quad, and the
// CRT pass that redraws the picture as a 640 x 400 grid of glowing pixels with scanlines (in two
// steps: the grid's pixels made linear once each, then the filter over them).
#include "app/shaders.h"

const char* const textShaderSource = R"(
#if defined(VP)
layout(location = 0) in vec2 v;
out vec2 p;
void main() {
  p = v;
  gl_Position = vec4(v * 2.0 - 1.0, 0.0, 1.0);
}
#elif defined(FP)
in vec2 p;
out vec4 colour;
uniform sampler2D f_Font;        // 2048 x 8: the 256 glyphs side by side
uniform sampler2D f_Foreground;  // 256 x 1, by attribute (or the blink palette)
uniform sampler2D f_Background;  // 256 x 1, by attribute
uniform sampler2D f_Char;        // 80 x 50: character in red, attribute in green
void main() {
  vec2 q = vec2(p.x, 1.0 - p.y);
  vec2 offset = fract(q * vec2(80.0, 50.0));
  vec2 ca = texture(f_Char, q).rg * (255.0 / 256.0);
  float bit = texture(f_Font, vec2(ca.x + offset.x / 256.0, offset.y)).r;
  vec3 fore = texture(f_Foreground, vec2(ca.y, 0.0)).rgb;
  vec3 back = texture(f_Background, vec2(ca.y, 0.0)).rgb;
  colour = vec4(bit > 0.5 ? fore : back, 1.0);
}
#endif
)";

// The cursor's quads are given with y growing downwards, as screen rows are.
const char* const cursorShaderSource = R"(
#if defined(VP)
layout(location = 0) in vec2 v;
void main() {
  vec2 position = v * 2.0 - 1.0;
  gl_Position = vec4(position.x, -position.y, 0.0, 1.0);
}
#elif defined(FP)
out vec4 colour;
void main() {
  colour = vec4(1.0);
}
#endif
)";

// The CRT pass's input: each pixel of the emulated 640 x 400 grid taken once from the picture of
// the text screen, brightened and made linear. The grid has a margin of 3 pixels across and 2 down
// that repeats the picture's edges, as far as the filter reaches past them.
const char* const crtInputShaderSource = R"(
#if defined(VP)
layout(location = 0) in vec2 v;
void main() {
  gl_Position = vec4(v * 2.0 - 1.0, 0.0, 1.0);
}
#elif defined(FP)
out vec4 colour;
uniform sampler2D f_FBO;

const vec2 res = vec2(640.0, 400.0);
const vec2 margin = vec2(3.0, 2.0);
const float INPUTGAIN = 1.2;

float toLinear1(float c) {
  return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}
vec3 ToLinear(vec3 c) {
  return vec3(toLinear1(c.r), toLinear1(c.g), toLinear1(c.b));
}

void main() {
  vec2 pos = floor(gl_FragCoord.xy) - margin;
  pos = (pos + 0.5) / res;
  colour = vec4(ToLinear(INPUTGAIN * textureLod(f_FBO, pos, 0.0).rgb), 1.0);
}
#endif
)";

const char* const crtShaderSource = R"(
#if defined(VP)
layout(location = 0) in vec2 v;
out vec2 p;
void main() {
  p = v;
  gl_Position = vec4(v * 2.0 - 1.0, 0.0, 1.0);
}
#elif defined(FP)
in vec2 p;
out vec4 colour;
uniform sampler2D f_Linear;  // the emulated pixels, linear, with their margin

// The emulated pixel grid, whatever the window's size.
const vec2 res = vec2(640.0, 400.0);
const vec2 margin = vec2(3.0, 2.0);
// Sharpness of the pixels across and of the scanlines, and of their bloom (exponents of 2).
const float HARDPIX = -6.0;
const float HARDSCAN = -6.0;
const float HARDBLOOMPIX = -2.0;
const float HARDBLOOMSCAN = -4.0;
const float UNBLOOMAMOUNT = 6.0 / 8.0;
const float BLOOMAMOUNT = 1.0 / 16.0;

float toSrgb1(float c) {
  return c < 0.0031308 ? c * 12.92 : 1.055 * pow(c, 0.41666) - 0.055;
}
vec3 ToSrgb(vec3 c) {
  return vec3(toSrgb1(c.r), toSrgb1(c.g), toSrgb1(c.b));
}

// One emulated pixel, off pixels away from the one at pos.
vec3 Fetch(vec2 pos, vec2 off) {
  return texelFetch(f_Linear, ivec2(floor(pos * res + off) + margin), 0).rgb;
}

// Signed distance from the centre of the emulated pixel, per axis.
vec2 Dist(vec2 pos) {
  pos = pos * res;
  return -((pos - floor(pos)) - vec2(0.5));
}

float Gaus(float x, float scale) {
  return exp2(scale * x * x);
}

vec3 Horz3(vec2 pos, float off) {
  float d = Dist(pos).x;
  vec3 sum = vec3(0.0);
  float weights = 0.0;
  for (int k = -1; k <= 1; ++k) {
    float w = Gaus(d + float(k), HARDPIX);
    sum += Fetch(pos, vec2(float(k), off)) * w;
    weights += w;
  }
  return sum / weights;
}

vec3 Horz5(vec2 pos, float off) {
  float d = Dist(pos).x;
  vec3 sum = vec3(0.0);
  float weights = 0.0;
  for (int k = -2; k <= 2; ++k) {
    float w = Gaus(d + float(k), HARDPIX);
    sum += Fetch(pos, vec2(float(k), off)) * w;
    weights += w;
  }
  return sum / weights;
}

vec3 Horz7(vec2 pos, float off) {
  float d = Dist(pos).x;
  vec3 sum = vec3(0.0);
  float weights = 0.0;
  for (int k = -3; k <= 3; ++k) {
    float w = Gaus(d + float(k), HARDBLOOMPIX);
    sum += Fetch(pos, vec2(float(k), off)) * w;
    weights += w;
  }
  return sum / weights;
}

float Scan(vec2 pos, float off) {
  return Gaus(Dist(pos).y + off, HARDSCAN);
}

float BloomScan(vec2 pos, float off) {
  return Gaus(Dist(pos).y + off, HARDBLOOMSCAN);
}

vec3 Tri(vec2 pos) {
  return Horz3(pos, -1.0) * Scan(pos, -1.0) + Horz5(pos, 0.0) * Scan(pos, 0.0) +
         Horz3(pos, 1.0) * Scan(pos, 1.0);
}

vec3 Bloom(vec2 pos) {
  return Horz5(pos, -2.0) * BloomScan(pos, -2.0) + Horz7(pos, -1.0) * BloomScan(pos, -1.0) +
         Horz7(pos, 0.0) * BloomScan(pos, 0.0) + Horz7(pos, 1.0) * BloomScan(pos, 1.0) +
         Horz5(pos, 2.0) * BloomScan(pos, 2.0);
}

void main() {
  vec3 linear = Tri(p) * UNBLOOMAMOUNT + Bloom(p) * BLOOMAMOUNT;
  colour = vec4(ToSrgb(linear), 1.0);
}
#endif
)";
