/* render/vulkan/vk_internal.h — the Vulkan renderer's shared state and the
 * functions its modules call of one another.
 *
 * Index: records of the backend (dirty rectangles, staging entries, frame
 * statistics); the state record VkRenderer; context and swapchain
 * (vk_context.cpp); work submission and staging (vk_work.cpp); render
 * targets and pipelines (vk_targets.cpp); the backend table and coherence
 * (vk_backend.cpp); uploads, fills, copies and transfers (vk_upload.cpp);
 * untextured primitives (vk_geometry.cpp); textured primitives and the
 * pack (vk_textured.cpp); widescreen surfaces (vk_wide.cpp); presentation
 * and frame statistics (vk_present.cpp). The backend table's slots are
 * declared beside the files that fill them (vk_upload.h, vk_geometry.h,
 * vk_textured.h, vk_wide.h).
 *
 * Members carry the renderer's own names without their "s_" prefix
 * (g_vk_renderer.vram_img is the VRAM image s_vram_img). Everything runs on the
 * emulation thread; nothing here is locked. */
#ifndef QV_RENDER_VULKAN_VK_INTERNAL_H
#define QV_RENDER_VULKAN_VK_INTERNAL_H

#include <stddef.h>
#include <stdint.h>

#include "render/vulkan/vk_api.h"

struct SDL_Window;

namespace qv::vk {

/* ---- records ---- */

/* Inclusive VRAM pixel rectangle. */
struct DirtyRect {
  int32_t valid, x0, y0, x1, y1;
};
typedef DirtyRect UploadRect; /* valid is always 1 in the upload queue */

struct StagingEntry {
  VkBuffer buffer;  /* VK_NULL_HANDLE: empty entry */
  VkDeviceMemory memory;
  uint64_t size;    /* bytes */
  void *mapped;
  int32_t in_use;
};

/* One frame of statistics; the names are the keys the debug server prints. */
struct PerfFrame {
  uint32_t f;
  uint64_t qpc;
  uint32_t wait_us, acquire_us, present_us, alloc, alloc_kb, oneshot, submit, sync, pack, blit, upload, copy, geo,
      tex, wide, wclr;
};

/* One geometry-pipeline vertex (24 bytes). */
struct GeoVertex {
  float x, y, r, g, b, mask;
};
/* One textured-pipeline vertex (76 bytes). */
struct TexVertex {
  float x, y, u, v, r, g, b, a, page_x, page_y, clut_x, clut_y, depth, raw, umin, vmin, umax, vmax, q;
};

constexpr int kVkFrameSlots = 2;
constexpr int kVkMaxSwapImages = 8;
constexpr int kVkStagingEntries = 16;
constexpr int kVkPendingReleases = 1024;
constexpr int kVkBlitSets = 64;
constexpr int kVkPipelineCache = 180;
constexpr int kVkGeoVertices = 65536;
constexpr int kVkTexVertices = 24576;
constexpr int kVkUploadRects = 64;
constexpr int kVkWideSurfaces = 4;
constexpr int kVkPerfFrames = 256; /* a power of two: entry = head & 255 */
constexpr VkDeviceSize kVkReadbackBytes = 1024 * 512 * 2;

/* One widescreen surface: colour and stencil images as tall as VRAM and
 * wide_w * scale wide, and their framebuffer; base -1 while free. */
struct VkWideSurface {
  VkImage img, ds_img;
  VkDeviceMemory mem, ds_mem;
  VkImageView view, ds_view;
  VkFramebuffer fb;
  uint32_t layout; /* tracked VkImageLayout of img */
  int base;        /* VRAM x where the 4:3 content starts */
};

/* What the widescreen engine configured; reset with the context. */
struct VkWideState {
  int w = 0;        /* surface width in VRAM pixels; 0: widescreen off */
  int offset = 0;   /* margin on each side, VRAM pixels */
  int cur = -1;     /* slot of the current target; -1: none */
  int cur_base = 0; /* base of the last requested target */
  int view_enabled = 0, view_shift = 0, pad_left = 0, pad_right = 0;
};

/* Drawing state kept by the table's setters; vkb_init restores these
 * defaults (the scale excepted: the host sets it before the context). */
struct VkDrawState {
  int texfilter = 0;
  int semi_en = 0, semi_mode = 0;
  int mask_set = 0, mask_check = 0;
  int tw_mask_x = 0, tw_mask_y = 0, tw_off_x = 0, tw_off_y = 0;
  int mod_r = 128, mod_g = 128, mod_b = 128, mod_raw = 0;
  int da_x1 = 0, da_y1 = 0, da_x2 = 1023, da_y2 = 511;
  int pc_valid = 0;
  float pc_x[3] = {}, pc_y[3] = {};
  int pq_valid = 0;
  float pq[3] = {};
};

/* What one context holds; zero after shutdown. */
struct VkObjects {
  /* context and swapchain */
  SDL_Window *win;
  VkInstance instance;
  VkSurfaceKHR surface;
  VkPhysicalDevice phys;
  uint32_t qfam;
  VkPhysicalDeviceMemoryProperties memprops;
  VkDevice dev;
  VkQueue queue;
  VkCommandPool cmd_pool, work_pool;
  VkCommandBuffer cmd[kVkFrameSlots];
  VkSemaphore sem_acquire[kVkFrameSlots], sem_render[kVkFrameSlots];
  VkFence fence[kVkFrameSlots];
  uint64_t frame_idx;
  VkSwapchainKHR swapchain;
  VkSurfaceFormatKHR sc_format;
  VkExtent2D sc_extent;
  VkImage sc_images[kVkMaxSwapImages];
  uint32_t sc_count;
  int sc_win_w, sc_win_h; /* the window's size in pixels when the swapchain was made */
  int library_loaded; /* SDL_Vulkan_LoadLibrary succeeded */
  int ctx_ok;         /* the whole start-up sequence succeeded */
  int ready;          /* render targets and pipelines exist */
  /* render targets */
  VkImage vram_img, raw_img, ds_img, scratch_img, up_img;
  VkDeviceMemory vram_mem, raw_mem, ds_mem, scratch_mem, up_mem;
  VkImageView vram_view, raw_view, ds_view, scratch_view, up_view;
  VkFormat ds_format;
  uint32_t vram_layout, raw_layout, up_layout, scratch_layout; /* tracked VkImageLayout */
  VkRenderPass rpass;
  VkFramebuffer fbo;
  VkSampler samp;
  VkDescriptorSetLayout dsl_tex, dsl_blit, dsl_pack;
  VkDescriptorPool dpool;
  VkDescriptorSet ds_tex, ds_pack;
  VkPipelineLayout pl_geo, pl_tex, pl_blit, pl_pack;
  VkShaderModule mod_geo_vert, mod_geo_frag, mod_tex_vert, mod_tex_frag, mod_blit_vert, mod_blit_frag;
  VkPipeline pipe_pack;
  VkPipeline pipe_cache[kVkPipelineCache];
  VkBuffer vbuf, tbuf;
  VkDeviceMemory vbuf_mem, tbuf_mem;
  GeoVertex *vmap;
  TexVertex *tmap;
  /* work submission and staging */
  VkCommandBuffer work_cb;
  int work_pending;
  StagingEntry staging_cache[kVkStagingEntries];
  VkBuffer pending_buf[kVkPendingReleases];
  VkDeviceMemory pending_mem[kVkPendingReleases];
  int pending_n;
  VkDescriptorSet ds_blit_ring[kVkBlitSets];
  int ds_blit_idx;
  /* widescreen surfaces */
  VkWideSurface wide[kVkWideSurfaces];
  /* present pass: device objects until shutdown, the rest per swapchain */
  VkSampler pp_near, pp_lin;
  VkDescriptorSetLayout pp_dsl;
  VkDescriptorPool pp_pool;
  VkDescriptorSet pp_ds[kVkFrameSlots];
  VkPipelineLayout pp_pl;
  VkShaderModule pp_vert, pp_frag;
  VkRenderPass pp_rp;
  VkPipeline pp_pipe;
  VkImageView pp_views[kVkMaxSwapImages];
  VkFramebuffer pp_fbs[kVkMaxSwapImages];
  int pp_failed; /* building the present pass failed: every present blits */
  /* overlay staging: one region of osd_cap bytes per frame slot */
  VkBuffer osd_buf;
  VkDeviceMemory osd_mem;
  void *osd_map;
  uint64_t osd_cap;
  /* CPU-present cache */
  VkBuffer cpres_buf;
  VkDeviceMemory cpres_mem;
  void *cpres_map;
  VkImage cpres_img;
  VkDeviceMemory cpres_img_mem;
  uint32_t cpres_layout;
  int cpres_w, cpres_h;
};

/* Batches, queues and coherence; reset with the context. */
struct VkBatchState {
  DirtyRect pack_dirty;
  int gpu_dirty;
  /* geometry batch */
  int vbase, vcount;
  int geo_semi = -2, geo_mask, geo_check;
  DirtyRect geo_bbox;
  int geo_mirror_suppress;
  /* textured batch */
  int tbase, tcount;
  int tb_semi = -2, tb_mask, tb_check, tb_filter;
  int tb_twin[4];
  /* upload queue */
  UploadRect up_rects[kVkUploadRects];
  int up_nrects;
  int depth24_skip_up;
};

struct VkRenderer {
  uint16_t *vram = nullptr; /* the emulated VRAM array, handed over by init */
  int scale = 1;            /* internal scale 1..4 */
  int present_mode_req = 1; /* swap interval of the next swapchain */
  int aspect_num = 4, aspect_den = 3;
  VkDrawState draw;
  VkBatchState batch;
  VkWideState wide;
  VkObjects o{};
  /* Frame statistics: the frame being counted, then the last 256 committed;
   * kept across contexts. */
  PerfFrame perf_cur{};
  PerfFrame perf_ring[kVkPerfFrames]{};
  uint32_t perf_head = 0;   /* records committed; entry = head & 255 */
  uint32_t present_idx = 0; /* numbers presents */
};
extern VkRenderer g_vk_renderer;

/* "quorvalen: vulkan: <text>\n" on standard output. */
void vk_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
/* Microseconds of the monotonic clock. */
uint64_t vk_now_us(void);

/* ---- context (vk_context.cpp) ---- */
int pick_device(void);
int create_swapchain(void);
/* After an out-of-date acquisition: waits for the device and makes the
 * swapchain again; 0 leaves none, and presenting is skipped until a later
 * recreation succeeds. */
int vk_recreate_swapchain(void);
/* 1 when the window's size in pixels is no longer the one the swapchain was
 * made for. */
int vk_window_resized(void);

/* ---- work submission and staging (vk_work.cpp) ---- */
/* The work command buffer, begun on first use (VK_NULL_HANDLE when it
 * cannot be had); counts one recording. */
VkCommandBuffer vk_work_cb(void);
/* The same, for an operation that already counted itself and lost its
 * buffer to a synchronisation in between (a blit set taken from a full
 * ring): begins a new one without counting another recording. */
VkCommandBuffer vk_work_cb_again(void);
void vk_mark_work(void);
void vk_gpu_sync_internal(void);
int make_staging(VkDeviceSize size, VkBuffer *buffer, VkDeviceMemory *memory, void **mapped);
void staging_release(VkBuffer buffer, VkDeviceMemory memory);
void staging_destroy(VkBuffer buffer, VkDeviceMemory memory);
void staging_release_deferred(VkBuffer buffer, VkDeviceMemory memory);
void staging_destroy_all(void);
/* A blit set pointing at the view, from the ring. */
VkDescriptorSet vk_blit_set(VkImageView view);
void img_to(VkCommandBuffer cb, VkImage image, uint32_t *tracked, VkImageLayout layout);
/* Barrier on a stencil plane between two layouts with the given scopes. */
void vk_ds_barrier(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to,
                   VkPipelineStageFlags src_stage, VkAccessFlags src_access, VkPipelineStageFlags dst_stage,
                   VkAccessFlags dst_access);
/* A colour image cleared to zero, left in then. */
void vk_clear_new_colour(VkCommandBuffer cb, VkImage image, uint32_t *tracked, VkImageLayout then);
/* A new stencil plane cleared to depth 0 and stencil 0, left as a
 * depth-stencil attachment. */
void vk_clear_new_stencil_plane(VkCommandBuffer cb, VkImage image);
/* The same on an untracked colour image (a swapchain image). */
void vk_colour_barrier(VkCommandBuffer cb, VkImage image, VkImageLayout from, VkImageLayout to,
                       VkPipelineStageFlags src_stage, VkAccessFlags src_access, VkPipelineStageFlags dst_stage,
                       VkAccessFlags dst_access);
uint32_t vk_memory_type(uint32_t allowed, VkMemoryPropertyFlags want); /* UINT32_MAX: none */
/* Memory of the first allowed type with those properties: 0, or 1 when no
 * type has them, 2 when the allocation fails. */
int vk_allocate(const VkMemoryRequirements &req, VkMemoryPropertyFlags want, VkDeviceMemory *out);
/* r grows to hold (x0, y0)-(x1, y1); an invalid r becomes that rectangle. */
void vk_rect_union(DirtyRect &r, int x0, int y0, int x1, int y1);

/* ---- render targets and pipelines (vk_targets.cpp) ---- */
/* The log texts of an image's failed steps. */
struct VkImageFailures {
  const char *create, *no_memory, *alloc, *view;
};
/* A 2D device-local image, with a view when view is not null; 1, or 0
 * after logging the failed step. */
int make_image(VkFormat format, uint32_t w, uint32_t h, VkImageUsageFlags usage, VkImageAspectFlags aspect,
               VkImage *image, VkDeviceMemory *memory, VkImageView *view);
int make_image_as(VkFormat format, uint32_t w, uint32_t h, VkImageUsageFlags usage, VkImageAspectFlags aspect,
                  VkImage *image, VkDeviceMemory *memory, VkImageView *view, const VkImageFailures &texts);
/* A shader module of SPIR-V words; VK_NULL_HANDLE when it cannot be made. */
VkShaderModule make_module(const uint32_t *words, size_t bytes);
int create_render_targets(void);
VkPipeline get_pipeline(int kind, int blend, int stencil, int colour_off);
// What every graphics pipeline here shares: a vertex and a fragment stage
// entered at "main", triangle lists, one viewport and scissor set at draw
// time, no culling, one sample, one colour attachment. The caller fills
// vin (and ds, when it tests stencil) before create(). It points into
// itself, so it is built in place and never copied.
struct VkPipelineBuild {
  VkPipelineShaderStageCreateInfo stages[2]{};
  VkPipelineVertexInputStateCreateInfo vin{};
  VkPipelineInputAssemblyStateCreateInfo ia{};
  VkPipelineViewportStateCreateInfo vp{};
  VkPipelineRasterizationStateCreateInfo rs{};
  VkPipelineMultisampleStateCreateInfo ms{};
  VkPipelineDepthStencilStateCreateInfo ds{};
  VkPipelineColorBlendStateCreateInfo cb{};
  VkPipelineDynamicStateCreateInfo dy{};
  VkGraphicsPipelineCreateInfo ci{};
  VkPipelineBuild(VkShaderModule vert, VkShaderModule frag, const VkPipelineColorBlendAttachmentState *att,
                  const VkDynamicState *dynamic, uint32_t dynamic_count, VkPipelineLayout layout, VkRenderPass pass);
  VkPipelineBuild(const VkPipelineBuild &) = delete;
  VkPipelineBuild &operator=(const VkPipelineBuild &) = delete;
  // VK_NULL_HANDLE when the driver refuses it.
  VkPipeline create(VkDevice dev, bool with_stencil);
};
void destroy_render_targets(void);
enum { kPipeGeo = 0, kPipeTex = 1, kPipeBlit = 2 };

/* ---- backend and coherence (vk_backend.cpp) ---- */
void vk_coherence_step(void);
void vk_merge_pack_dirty(int x0, int y0, int x1, int y1);
/* Stencil mode and reference of a mask state. */
int vk_stencil_mode(int mask_set, int mask_check);
int vk_stencil_ref(int mask_set, int mask_check);
float vk_bias(void);
void vk_reset_batches(void);
int vk_blend_kind(int semi); /* 0 opaque, else mode + 1 */
/* Intersects r with the drawing area and VRAM; clears valid when empty. */
void vk_clip_to_draw_area(DirtyRect &r);

/* ---- uploads (vk_upload.cpp) ---- */
void up_add(int x0, int y0, int x1, int y1);
void up_add_transfer(int x, int y, int w, int h);
void flush_cpu_upload(void);

/* ---- untextured primitives (vk_geometry.cpp) ---- */
void flush_geometry(void);
/* Records the draws of one pass of a batch flush inside the open render
 * pass, its vertex buffer bound: count vertices from first, with the x
 * offset and half width of the surface the pass draws into. */
typedef void (*VkBatchDraw)(VkCommandBuffer cb, int first, int count, float x_offset, float half_width, void *ctx);
/* The flush of either batch: its vertices [base, base + count) taken (base
 * moves past them, count goes to 0) and, with a command buffer, drawn into
 * the VRAM image and, with to_wide while a native-wide target is current,
 * again shifted into the target surface; the work is then marked. */
void vk_flush_batch(VkCommandBuffer cb, bool to_wide, VkBuffer vertices, int &base, int &count, VkBatchDraw draw,
                    void *ctx);
void begin_geo_pass(VkCommandBuffer cb);
/* begin_geo_pass's barriers and render-pass begin on any colour and stencil
 * pair of s_rpass, over (0, 0)-(w, h). */
void begin_target_pass(VkCommandBuffer cb, VkImage colour, VkImage stencil, VkFramebuffer fb, uint32_t w, uint32_t h);
/* The geometry colour of a 15-bit VRAM colour (the VRAM image's basis). */
void vk_geo_colour(uint16_t c, float out[3]);
void set_vp_scissor(VkCommandBuffer cb);

/* ---- textured primitives and the pack (vk_textured.cpp) ---- */
void flush_tex_batch(void);
void pack_flush(void);

/* ---- widescreen surfaces (vk_wide.cpp) ---- */
/* Slot of the surface for base, made on first use; -1 for none. */
int wide_surf_for(int base);
/* Slot of the surface that holds base, never made here; -1 for none. */
int wide_slot_holding(int base);
/* Begins s_rpass on the current target surface with its viewport and
 * scissor; counts one widescreen pass. */
void wide_pass_begin(VkCommandBuffer cb);
/* The x offset mirrored drawing is shifted by. */
float wide_x_offset(void);
void wide_free_all(void);
/* Fills the current target's whole width between y and y1 with a flat
 * colour (the full-width rectangle's margins). */
void wide_fill_full_width(int y, int y1, uint16_t colour);

/* ---- presentation (vk_present.cpp) ---- */
/* Releases what depends on the swapchain (before it is made again). */
void pp_release_swapchain(void);
/* The present pass's objects, at shutdown (clears its failure flag). */
void vk_present_shutdown(void);
/* The CPU-present cache and the overlay staging buffer. */
void vk_present_free_buffers(void);

}  // namespace qv::vk

#endif
