// What the renderer's programs compute, run on the graphics driver: the
// vertex stages' placement, precision depth and code decoding (captured by
// transform feedback), the untextured fragment stage's dithering and bloom
// passes, and the blit, pack, stencil, presentation and interpolation
// programs, with the presentation program's specialised forms drawing what
// the full program draws.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/opengl/draw_state/gl_vertex.h"
#include "render/opengl/objects/gl_shader.h"
#include "render/opengl/present/gl_present.h"
#include "render/opengl/shaders/gl_shader_text.h"
#include "tests/render/opengl/gl_display_fixture.h"

namespace {

template <typename T>
T proc(const char *name) {
  return reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
}

// A colour target of w x h texels with its framebuffer, bound, the viewport
// covering a whole VRAM so native pixel (x, y) is texel (x, y). The texture
// bound on the active unit stays bound.
struct Target {
  GLuint tex = 0, fbo = 0, rb = 0;
  Target(int w, int h, GLint internal, GLenum format, GLenum type, bool stencil = false) {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, type, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    if (stencil) {
      p_glGenRenderbuffers(1, &rb);
      p_glBindRenderbuffer(GL_RENDERBUFFER, rb);
      p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    }
    EXPECT_EQ(make_fbo(&fbo, tex, rb), 1);
    p_glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, 1024, 512);
  }
  ~Target() {
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p_glDeleteFramebuffers(1, &fbo);
    if (rb) p_glDeleteRenderbuffers(1, &rb);
    glDeleteTextures(1, &tex);
  }
  std::vector<uint8_t> rgba(int w, int h) const {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
};

// A nearest-sampled, edge-clamped RGBA8 source texture bound on unit 0.
GLuint source_rgba(int w, int h, const std::vector<uint8_t> &texels) {
  GLuint t = 0;
  glGenTextures(1, &t);
  p_glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  return t;
}

GLint uniform(GLuint program, const char *name) { return p_glGetUniformLocation(program, name); }

class GlPrograms : public GlDisplay {
 public:
  static void SetUpTestSuite() { SetUpHiddenTestSuite(); }

 protected:
  void SetUp() override {
    GlDisplay::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(start(), 1);
  }
};

TEST_F(GlPrograms, HelpersReportFailuresInOneLineEach) {
  // A syntax error: one compile line with the driver's log, no link.
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(build_program_ex(kGlBlitVertexText, "#version 330\nout vec4 frag;\nvoid main() { frag = }\n", 1), 0u);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("quorvalen: GL shader compile failed: ", 0), 0u) << out;
  EXPECT_EQ(out.find("quorvalen: GL", 1), std::string::npos) << out;
  // A log longer than the buffer is cut to it.
  std::string many = "#version 330\nout vec4 frag;\nvoid main() {\n";
  for (int i = 0; i < 200; ++i) many += "  frag = undeclared_" + std::to_string(i) + ";\n";
  many += "}\n";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(compile_shader(GL_FRAGMENT_SHADER, many.c_str()), 0u);
  out = ::testing::internal::GetCapturedStdout();
  EXPECT_LE(out.size(), std::string("quorvalen: GL shader compile failed: \n").size() + 1023) << out;
  // A framebuffer without attachments.
  GLuint fbo = 0;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(make_fbo(&fbo, 0, 0), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "quorvalen: GL FBO incomplete (0x8CD7)\n");
  EXPECT_EQ(s_last_fbo_status, GLenum(GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT));
  EXPECT_NE(fbo, 0u);
  p_glDeleteFramebuffers(1, &fbo);
}

// ---- vertex stages, captured by transform feedback ----

struct GeoOut {
  float pos[4];
  float col[4];
  int32_t cp, dither;
  float bloom;
};
static_assert(sizeof(GeoOut) == 44);

struct TexOut {
  float pos[4];
  int32_t semi, dither, persp, cp;
  float bloom;
};
static_assert(sizeof(TexOut) == 36);

// Runs a vertex stage over the vertices as points and returns what it
// wrote for the named outputs, interleaved.
template <typename Out, typename Vertex>
std::vector<Out> capture(const char *vertex_text, const std::vector<const char *> &outputs,
                         const std::vector<Vertex> &vertices, void (*layout)(),
                         void (*uniforms)(GLuint program)) {
  auto tf_varyings = proc<PFNGLTRANSFORMFEEDBACKVARYINGSPROC>("glTransformFeedbackVaryings");
  auto bind_base = proc<PFNGLBINDBUFFERBASEPROC>("glBindBufferBase");
  auto begin_tf = proc<PFNGLBEGINTRANSFORMFEEDBACKPROC>("glBeginTransformFeedback");
  auto end_tf = proc<PFNGLENDTRANSFORMFEEDBACKPROC>("glEndTransformFeedback");
  auto get_sub = proc<PFNGLGETBUFFERSUBDATAPROC>("glGetBufferSubData");
  const GLuint vs = compile_shader(GL_VERTEX_SHADER, vertex_text);
  const GLuint fs = compile_shader(GL_FRAGMENT_SHADER, "#version 330\nout vec4 frag;\nvoid main() { frag = vec4(0.0); }\n");
  const GLuint program = p_glCreateProgram();
  p_glAttachShader(program, vs);
  p_glAttachShader(program, fs);
  tf_varyings(program, GLsizei(outputs.size()), outputs.data(), GL_INTERLEAVED_ATTRIBS);
  p_glLinkProgram(program);
  GLint linked = 0;
  p_glGetProgramiv(program, GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked, GL_TRUE);
  p_glUseProgram(program);
  uniforms(program);

  GLuint vao = 0, vbo = 0, out = 0;
  p_glGenVertexArrays(1, &vao);
  p_glBindVertexArray(vao);
  p_glGenBuffers(1, &vbo);
  p_glBindBuffer(GL_ARRAY_BUFFER, vbo);
  p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STATIC_DRAW);
  layout();
  p_glGenBuffers(1, &out);
  p_glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, out);
  p_glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(vertices.size() * sizeof(Out)), nullptr, GL_STATIC_READ);
  bind_base(GL_TRANSFORM_FEEDBACK_BUFFER, 0, out);
  glEnable(GL_RASTERIZER_DISCARD);
  begin_tf(GL_POINTS);
  glDrawArrays(GL_POINTS, 0, GLsizei(vertices.size()));
  end_tf();
  glDisable(GL_RASTERIZER_DISCARD);
  std::vector<Out> result(vertices.size());
  get_sub(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(result.size() * sizeof(Out)), result.data());
  p_glBindVertexArray(0);
  p_glUseProgram(0);
  p_glDeleteBuffers(1, &vbo);
  p_glDeleteBuffers(1, &out);
  p_glDeleteVertexArrays(1, &vao);
  return result;
}

// The canonical placement with no sub-pixel shift, or a backdrop stretch.
float g_xscale = 1.0f, g_xcenter = 0.0f, g_zbias = 0.0f;
void placement(GLuint program) {
  p_glUniform1f(uniform(program, "u_shift"), 0.0f);
  p_glUniform1f(uniform(program, "u_xoff"), 0.0f);
  p_glUniform1f(uniform(program, "u_xhalf"), 512.0f);
  p_glUniform1f(uniform(program, "u_xscale"), g_xscale);
  p_glUniform1f(uniform(program, "u_xcenter"), g_xcenter);
  p_glUniform1f(uniform(program, "u_zbias"), g_zbias);
}

float depth_of(float sz, float bias = 0.0f) {
  return 1.0f - 512.0f / (std::max(sz * (1.0f - bias) - (bias > 0 ? 48.0f : 0.0f), 1.0f) + 256.0f);
}

TEST_F(GlPrograms, UntexturedVerticesDecodeTheirCodes) {
  struct Case {
    const char *what;
    GpuGeoVertex v;
    float pos[4];  // clip position
    float mask;
    int cp, dither, bloom;
  };
  const float zc = depth_of(768.0f) * 0.75f;
  const Case kCases[] = {
      {"2D vertex at the origin", {0, 0, 1, 0, 0, gl_geo_code(0, 0, 0, 0)}, {-1, -1, 0, 1}, 0, 0, 0, 0},
      {"precise vertex at SZ 256: same depth as 2D", {512, 256, 0, 1, 0, gl_geo_code(1, 1, 256, 0)}, {0, 0, 0, 1}, 1, 0, 1, 1},
      {"perspective colour at SZ 768", {256, 128, 0, 0, 1, gl_geo_code(0, 0, 768, 1)}, {-0.375f, -0.375f, zc, 0.75f}, 0, 1, 0, 1},
      {"far code keeps mask and cp", {256, 128, 0, 0, 1, gl_geo_far_code(1, 1, 0, 768)}, {-0.375f, -0.375f, zc, 0.75f}, 1, 1, 0, 1},
      {"far code with dither", {0, 0, 0, 0, 1, gl_geo_far_code(0, 0, 1, 300)}, {-1, -1, depth_of(300.0f), 1}, 0, 0, 1, 1},
      {"far code at SZ 65536", {0, 0, 0, 0, 1, gl_geo_far_code(1, 0, 0, 65536)}, {-1, -1, depth_of(65536.0f), 1}, 1, 0, 0, 1},
      {"far code at SZ 70000", {0, 0, 0, 0, 1, gl_geo_far_code(0, 0, 1, 70000)}, {-1, -1, depth_of(70000.0f), 1}, 0, 0, 1, 1},
      {"depth-clear vertex at the far plane", {1024, 512, 0, 0, 0, GL_GEO_DEPTH_CLEAR_CODE}, {1, 1, 1, 1}, 0, 0, 0, 0},
      {"nearest precise vertex", {0, 0, 0, 0, 0, gl_geo_code(0, 0, 1, 0)}, {-1, -1, depth_of(1.0f), 1}, 0, 0, 0, 1},
  };
  std::vector<GpuGeoVertex> in;
  for (const Case &c : kCases) in.push_back(c.v);
  const auto out = capture<GeoOut>(kGlGeoVertexText, {"gl_Position", "v_col", "v_cp", "v_dither", "v_bloom"}, in,
                                   gl_geo_vertex_layout, placement);
  for (size_t i = 0; i < out.size(); ++i) {
    const Case &c = kCases[i];
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[i].pos[k], c.pos[k], 1e-5) << c.what << " component " << k;
    EXPECT_EQ(out[i].col[3], c.mask) << c.what;
    EXPECT_EQ(out[i].col[0], c.v.r) << c.what;
    EXPECT_EQ(out[i].cp, c.cp) << c.what;
    EXPECT_EQ(out[i].dither, c.dither) << c.what;
    EXPECT_EQ(out[i].bloom, float(c.bloom)) << c.what;
  }
  EXPECT_NEAR(depth_of(1.0f), -0.9922f, 1e-4);
}

TEST_F(GlPrograms, BackdropStretchAndDepthBias) {
  // Outside-only stretch by 1.25 about 512: the band 102.4..921.6 stays.
  g_xscale = -1.25f;
  g_xcenter = 512.0f;
  const std::vector<GpuGeoVertex> stretched = {{500, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {1000, 0, 0, 0, 0, 0}};
  auto out = capture<GeoOut>(kGlGeoVertexText, {"gl_Position", "v_col", "v_cp", "v_dither", "v_bloom"}, stretched,
                             gl_geo_vertex_layout, placement);
  EXPECT_NEAR(out[0].pos[0], 500.0f / 512.0f - 1.0f, 1e-5);
  EXPECT_NEAR(out[1].pos[0], -25.6f / 512.0f - 1.0f, 1e-5);
  EXPECT_NEAR(out[2].pos[0], (921.6f + 78.4f * 1.25f) / 512.0f - 1.0f, 1e-5);
  // A plain stretch by 2 about 256 moves everything.
  g_xscale = 2.0f;
  g_xcenter = 256.0f;
  out = capture<GeoOut>(kGlGeoVertexText, {"gl_Position", "v_col", "v_cp", "v_dither", "v_bloom"}, stretched,
                        gl_geo_vertex_layout, placement);
  EXPECT_NEAR(out[0].pos[0], 744.0f / 512.0f - 1.0f, 1e-5);
  g_xscale = 1.0f;
  g_xcenter = 0.0f;
  // The colour pass of precision depth pulls vertices nearer.
  g_zbias = 0.1f;
  out = capture<GeoOut>(kGlGeoVertexText, {"gl_Position", "v_col", "v_cp", "v_dither", "v_bloom"},
                        std::vector<GpuGeoVertex>{{0, 0, 0, 0, 0, gl_geo_code(0, 0, 768, 0)}}, gl_geo_vertex_layout,
                        placement);
  g_zbias = 0.0f;
  EXPECT_NEAR(out[0].pos[2], depth_of(768.0f, 0.1f), 1e-5);
  EXPECT_LT(out[0].pos[2], depth_of(768.0f));
}

TEST_F(GlPrograms, TexturedVerticesTakeTheirWeightAndFlags) {
  auto vertex = [](float x, float code, float q, float semi) {
    GpuTexVertex v{};
    v.x = x;
    v.depth_code = code;
    v.q = q;
    v.semi = semi;
    return v;
  };
  const std::vector<GpuTexVertex> in = {
      vertex(0, GL_TEX_PLAIN_DEPTH_CODE, 0, 0),
      vertex(256, GL_TEX_PLAIN_DEPTH_CODE, 0.5f, 8 + 3),   // perspective texturing: w = 1 / q
      vertex(256, gl_tex_depth_code(768, 1), 0, 2),         // perspective colour
      vertex(256, gl_tex_far_code(1, 768), 0, 4),
      vertex(256, gl_tex_depth_code(768, 1), 0.25f, 1),     // q wins over SZ
      vertex(256, gl_tex_far_code(0, 65536), 0, 2),
      vertex(256, gl_tex_far_code(0, 70000), 0, 2),
  };
  const auto out = capture<TexOut>(kGlTexVertexText, {"gl_Position", "v_semi", "v_dither", "v_persp", "v_cp", "v_bloom"},
                                   in, gl_tex_vertex_layout, placement);
  struct Want {
    float x, z, w;
    int semi, dither, persp, cp, bloom;
  };
  const float z = depth_of(768.0f);
  const Want kWant[] = {
      {-1.0f, 0.0f, 1.0f, 0, 0, 0, 0, 0},   {-1.0f, 0.0f, 2.0f, 3, 1, 1, 0, 0},
      {-0.375f, z * 0.75f, 0.75f, 2, 0, 0, 1, 1}, {-0.375f, z * 0.75f, 0.75f, 4, 0, 0, 1, 1},
      {-2.0f, z * 4.0f, 4.0f, 1, 0, 1, 1, 1},
      {-0.5f, depth_of(65536.0f), 1.0f, 2, 0, 0, 0, 1}, {-0.5f, depth_of(70000.0f), 1.0f, 2, 0, 0, 0, 1},
  };
  for (size_t i = 0; i < out.size(); ++i) {
    const Want &w = kWant[i];
    EXPECT_NEAR(out[i].pos[0], w.x, 1e-5) << i;
    EXPECT_NEAR(out[i].pos[2], w.z, 1e-5) << i;
    EXPECT_NEAR(out[i].pos[3], w.w, 1e-5) << i;
    EXPECT_EQ(out[i].semi, w.semi) << i;
    EXPECT_EQ(out[i].dither, w.dither) << i;
    EXPECT_EQ(out[i].persp, w.persp) << i;
    EXPECT_EQ(out[i].cp, w.cp) << i;
    EXPECT_EQ(out[i].bloom, float(w.bloom)) << i;
  }
}

// ---- fragment stages ----

// Draws a w x h native rectangle at the origin with the untextured program
// in the canonical placement.
void draw_geo_rect(int w, int h, float r, float g, float b, float code) {
  const GpuGeoVertex v[6] = {{0, 0, r, g, b, code},         {float(w), 0, r, g, b, code},
                             {0, float(h), r, g, b, code},  {float(w), 0, r, g, b, code},
                             {float(w), float(h), r, g, b, code}, {0, float(h), r, g, b, code}};
  p_glUseProgram(gl_renderer.obj.geo_prog);
  p_glBindVertexArray(gl_renderer.obj.geo_vao);
  p_glBindBuffer(GL_ARRAY_BUFFER, gl_renderer.obj.geo_vbo);
  p_glBufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  p_glBindVertexArray(0);
}

TEST_F(GlPrograms, UntexturedDitherFollowsTheConsoleMatrix) {
  const int kOffsets[4][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-3, 1, -4, 0}, {3, -1, 2, -2}};
  struct Case {
    const char *what;
    int accurate;
  };
  for (const Case &c : {Case{"k / 31 basis", 0}, Case{"k x 8 / 255 basis", 1}}) {
    Target t(4, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    p_glUseProgram(gl_renderer.obj.geo_prog);
    p_glUniform1i(uniform(gl_renderer.obj.geo_prog, "u_dither"), 1);
    p_glUniform1i(uniform(gl_renderer.obj.geo_prog, "u_accurate"), c.accurate);
    const float grey = 100.0f / 255.0f;
    draw_geo_rect(4, 4, grey, grey, grey, gl_geo_code(1, 1, 0, 0));
    const std::vector<uint8_t> px = t.rgba(4, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const int k = std::clamp(int(std::floor((100.0 + kOffsets[y][x]) / 8.0)), 0, 31);
        const double level = c.accurate ? k * 8.0 / 255.0 : k / 31.0;
        const uint8_t *p = &px[size_t(y * 4 + x) * 4];
        EXPECT_EQ(p[0], uint8_t(std::lround(level * 255.0))) << c.what << " at " << x << "," << y;
        EXPECT_EQ(p[3], 255) << "mask bit in alpha";
      }
    p_glUniform1i(uniform(gl_renderer.obj.geo_prog, "u_dither"), 0);
  }
}

TEST_F(GlPrograms, UntexturedBloomPassesOnlyClear) {
  Target t(2, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
  struct Case {
    const char *what;
    int bcls, badd;
    float code;
    uint8_t red;  // 200: kept, 0: written black
  };
  const Case kCases[] = {
      {"mark pass drops 2D vertices", 1, 0, gl_geo_code(0, 0, 0, 0), 200},
      {"mark pass keeps precise 3D vertices", 1, 0, gl_geo_code(0, 0, 500, 0), 0},
      {"mark pass keeps additive batches", 1, 1, gl_geo_code(0, 0, 0, 0), 0},
      {"clear pass writes everything", 2, 0, gl_geo_code(0, 0, 0, 0), 0},
  };
  for (const Case &c : kCases) {
    glClearColor(200.0f / 255.0f, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    p_glUseProgram(gl_renderer.obj.geo_prog);
    p_glUniform1i(gl_renderer.loc.geo.bcls, c.bcls);
    p_glUniform1i(gl_renderer.loc.geo_badd, c.badd);
    draw_geo_rect(2, 1, 1, 1, 1, c.code);
    EXPECT_EQ(t.rgba(2, 1)[0], c.red) << c.what;
  }
  p_glUniform1i(gl_renderer.loc.geo.bcls, 0);
  p_glUniform1i(gl_renderer.loc.geo_badd, 0);
}

TEST_F(GlPrograms, PackTurnsTheSurfaceIntoConsoleWords) {
  // 4 x 2 surface at scale 2: the pack reads the top-left texel of each
  // 2 x 2 block.
  const std::vector<uint8_t> texels = {255, 0, 255, 255, 255, 255, 255, 255, 8, 0, 0, 0, 255, 255, 255, 255,
                                       255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  const GLuint src = source_rgba(4, 2, texels);
  Target t(2, 1, GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT);
  p_glUseProgram(gl_renderer.obj.pack_prog);
  p_glUniform1i(gl_renderer.loc.pack_hr, 0);
  p_glUniform1i(gl_renderer.loc.pack_scale, 2);
  p_glBindVertexArray(gl_renderer.obj.empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  p_glBindVertexArray(0);
  uint16_t words[2] = {};
  glReadPixels(0, 0, 2, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, words);
  EXPECT_EQ(words[0], 0xFC1F);
  EXPECT_EQ(words[1], 0x0001);
  glDeleteTextures(1, &src);
}

TEST_F(GlPrograms, BlitSelectsTexelsByTheMaskBit) {
  // red with the mask bit, green without, blue with, white without
  const std::vector<uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255, 0};
  const GLuint src = source_rgba(4, 1, texels);
  const float quad[12] = {0, 0, 4, 0, 0, 1, 4, 0, 4, 1, 0, 1};
  struct Case {
    const char *what;
    int pass, maskset;
    std::vector<uint8_t> want;
  };
  const Case kCases[] = {
      {"pass 2 copies only mask texels, alpha 1", 2, 0,
       {255, 0, 0, 255, 10, 10, 10, 10, 0, 0, 255, 255, 10, 10, 10, 10}},
      {"pass 1 copies the others; maskset sets alpha", 1, 1,
       {10, 10, 10, 10, 0, 255, 0, 255, 10, 10, 10, 10, 255, 255, 255, 255}},
      {"pass 0 copies all", 0, 0, {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255, 255, 255, 255, 0}},
  };
  for (const Case &c : kCases) {
    Target t(4, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    glClearColor(10.0f / 255.0f, 10.0f / 255.0f, 10.0f / 255.0f, 10.0f / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    p_glUseProgram(gl_renderer.obj.blit_prog);
    p_glUniform1i(gl_renderer.loc.blit_src, 0);
    p_glUniform1i(gl_renderer.loc.blit_pass, c.pass);
    p_glUniform1i(gl_renderer.loc.blit_maskset, c.maskset);
    p_glUniform1i(gl_renderer.loc.blit_src_div, 1);
    p_glUniform2i(gl_renderer.loc.blit_src_off, 0, 0);
    p_glBindVertexArray(gl_renderer.obj.blit_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, gl_renderer.obj.blit_vbo);
    p_glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    p_glBindVertexArray(0);
    EXPECT_EQ(t.rgba(4, 1), c.want) << c.what;
  }
  glDeleteTextures(1, &src);
}

TEST_F(GlPrograms, StencilMarksMaskBitTexels) {
  const std::vector<uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128, 255, 255, 255, 127};
  const GLuint src = source_rgba(4, 1, texels);
  Target t(4, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true);
  glClearStencil(0);
  glStencilMask(0xFF);
  glClear(GL_STENCIL_BUFFER_BIT);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, 0xFF);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  p_glUseProgram(gl_renderer.obj.stencil_prog);
  p_glUniform1i(gl_renderer.loc.stencil_src, 0);
  p_glUniform2i(gl_renderer.loc.stencil_off, 0, 0);
  p_glBindVertexArray(gl_renderer.obj.empty_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  p_glBindVertexArray(0);
  glDisable(GL_STENCIL_TEST);
  uint8_t stencil[4] = {9, 9, 9, 9};
  glReadPixels(0, 0, 4, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil);
  EXPECT_EQ(std::vector<uint8_t>(stencil, stencil + 4), (std::vector<uint8_t>{1, 0, 1, 0}));
  glDeleteTextures(1, &src);
}

// Draws the presentation program over a target w x h with the source on
// unit 0.
void present_into(int w, int h, int sharp, float sharp_scale, float gamma, const float rect[4]) {
  glViewport(0, 0, w, h);
  const GlPresentLocs &l = gl_renderer.loc.present;
  p_glUseProgram(gl_renderer.obj.present_prog);
  p_glUniform1i(l.tex, 0);
  p_glUniform1i(l.sharp, sharp);
  p_glUniform2f(l.tex_size, 2.0f, 1.0f);
  p_glUniform2f(l.sharp_scale, sharp_scale, sharp_scale);
  p_glUniform1f(l.gamma, gamma);
  p_glUniform4f(l.uv_rect, rect[0], rect[1], rect[2], rect[3]);
  p_glBindVertexArray(gl_renderer.obj.present_vao);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  p_glBindVertexArray(0);
}

TEST_F(GlPrograms, PresentationFlipsResolvesAndCorrectsGamma) {
  const float whole[4] = {0, 0, 1, 1};
  {
    // The image's first row shows at the top of the window.
    const GLuint src = source_rgba(1, 2, {255, 0, 0, 255, 0, 0, 255, 255});
    Target t(1, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    present_into(1, 2, 0, 1, 1.0f, whole);
    EXPECT_EQ(t.rgba(1, 2), (std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0, 255}));
    glDeleteTextures(1, &src);
  }
  {
    const GLuint src = source_rgba(1, 1, {64, 64, 64, 255});
    Target t(1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    present_into(1, 1, 0, 1, 2.0f, whole);
    EXPECT_NEAR(t.rgba(1, 1)[0], 128, 1) << "gamma 2 takes the square root";
    glDeleteTextures(1, &src);
  }
  // Black and white texels drawn 4x wide with linear filtering: plain
  // sampling blends across the whole texel, sharp bilinear only within half
  // an output pixel of the edge, so no pixel centre falls in the blend.
  const GLuint src = source_rgba(2, 1, {0, 0, 0, 255, 255, 255, 255, 255});
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  struct Case {
    const char *what;
    int sharp;
    std::vector<int> red;
  };
  const Case kCases[] = {
      {"plain", 0, {0, 0, 32, 96, 159, 223, 255, 255}},
      {"sharp bilinear", 1, {0, 0, 0, 0, 255, 255, 255, 255}},
  };
  for (const Case &c : kCases) {
    Target t(8, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    present_into(8, 1, c.sharp, 4.0f, 1.0f, whole);
    const std::vector<uint8_t> px = t.rgba(8, 1);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(px[size_t(i) * 4], c.red[size_t(i)], 1) << c.what << " pixel " << i;
  }
  glDeleteTextures(1, &src);
}

TEST_F(GlPrograms, SpecialisedPresentationFormsDrawWhatTheFullProgramDraws) {
  std::vector<uint8_t> texels(8 * 4 * 4);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i * 37 + (i >> 2) * 91);
  const GLuint src = source_rgba(8, 4, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  struct Case {
    const char *what;
    int resolve, chroma, scanline;
    float gamma;
    int w, h;
  };
  const Case kCases[] = {
      {"plain", 0, 0, 0, 1.0f, 20, 12},     {"sharp bilinear", 1, 0, 0, 1.0f, 20, 12},
      {"bicubic", 2, 0, 0, 1.0f, 20, 12},   {"area", 3, 0, 0, 1.0f, 3, 2},
      {"chroma", 0, 1, 0, 1.0f, 20, 12},    {"scanlines", 0, 0, 1, 1.0f, 20, 12},
      {"gamma", 0, 0, 0, 2.2f, 20, 12},     {"everything", 2, 1, 1, 1.8f, 20, 12},
  };
  std::vector<std::pair<const char *, std::vector<uint8_t>>> pictures;  // the 20 x 12 ones
  for (const Case &c : kCases) {
    auto draw = [&](bool specialised) {
      Target t(c.w, c.h, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
      glViewport(0, 0, c.w, c.h);
      const GlPresentLocs *l = &gl_renderer.loc.present;
      if (specialised)
        l = &present_use_program(c.resolve, c.chroma, c.scanline, c.gamma != 1.0f);
      else
        p_glUseProgram(gl_renderer.obj.present_prog);
      if (l->tex >= 0) p_glUniform1i(l->tex, 0);
      if (l->sharp >= 0) p_glUniform1i(l->sharp, c.resolve);
      if (l->chroma >= 0) p_glUniform1i(l->chroma, c.chroma);
      if (l->tex_size >= 0) p_glUniform2f(l->tex_size, 8.0f, 4.0f);
      if (l->sharp_scale >= 0) p_glUniform2f(l->sharp_scale, float(c.w) / 8.0f, float(c.h) / 4.0f);
      if (l->gamma >= 0) p_glUniform1f(l->gamma, c.gamma);
      if (l->scanline >= 0) p_glUniform1i(l->scanline, c.scanline);
      if (l->scanline_strength >= 0) p_glUniform1f(l->scanline_strength, 0.5f);
      if (l->scanline_lines >= 0) p_glUniform1f(l->scanline_lines, 4.0f);
      if (l->scanline_scale >= 0) p_glUniform1f(l->scanline_scale, float(c.h) / 4.0f);
      if (l->uv_rect >= 0) p_glUniform4f(l->uv_rect, 0.5f / 8.0f, 0.5f / 4.0f, 7.5f / 8.0f, 3.5f / 4.0f);
      p_glBindVertexArray(gl_renderer.obj.present_vao);
      glDrawArrays(GL_TRIANGLES, 0, 3);
      p_glBindVertexArray(0);
      return t.rgba(c.w, c.h);
    };
    const std::vector<uint8_t> full = draw(false);
    EXPECT_EQ(draw(true), full) << c.what;
    if (c.w == 20) pictures.emplace_back(c.what, full);
  }
  // The stages change the picture, so the comparisons above mean something.
  for (size_t i = 1; i < pictures.size(); ++i) EXPECT_NE(pictures[i].second, pictures[0].second) << pictures[i].first;
  glDeleteTextures(1, &src);
}

TEST_F(GlPrograms, MotionSafeInterpolationSnapsChangedPixels) {
  // previous frame black; the current one changes pixel 0 by 13/255 (below
  // 0.08) and pixel 1 to white.
  const GLuint prev = source_rgba(2, 1, {0, 0, 0, 255, 0, 0, 0, 255});
  const GLuint curr = source_rgba(2, 1, {13, 13, 13, 255, 255, 255, 255, 255});
  p_glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, prev);
  p_glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, curr);
  p_glActiveTexture(GL_TEXTURE0);
  struct Case {
    int mode;
    float alpha;
    uint8_t pixel0, pixel1;
  };
  const Case kCases[] = {{1, 0.3f, 4, 0}, {1, 0.7f, 9, 255}, {0, 0.3f, 4, 77}};
  for (const Case &c : kCases) {
    Target t(2, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    glViewport(0, 0, 2, 1);
    const GlInterpLocs &l = gl_renderer.loc.interp;
    p_glUseProgram(gl_renderer.obj.interp_prog);
    p_glUniform1i(l.prev, 0);
    p_glUniform1i(l.curr, 1);
    p_glUniform1f(l.alpha, c.alpha);
    p_glUniform1i(l.blend_mode, c.mode);
    p_glUniform4f(l.uv_rect, 0, 0, 1, 1);
    p_glUniform1f(l.gamma, 1.0f);
    p_glBindVertexArray(gl_renderer.obj.present_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    p_glBindVertexArray(0);
    const std::vector<uint8_t> px = t.rgba(2, 1);
    EXPECT_NEAR(px[0], c.pixel0, 1) << "mode " << c.mode << " alpha " << c.alpha;
    EXPECT_NEAR(px[4], c.pixel1, 1) << "mode " << c.mode << " alpha " << c.alpha;
  }
  glDeleteTextures(1, &prev);
  glDeleteTextures(1, &curr);
}

}  // namespace
