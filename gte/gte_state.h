// gte/gte_state.h — the decoded GTE register file and the operations on it.
//
// A command runs on a GTEState unpacked from the 64 COP2 words of the
// CPUState; the result is packed back in canonical form (gte/gte.h). These
// operations are the building blocks of gte_execute; each named command clears
// FLAG first and sets bit 31 last, the *_internal forms do neither.
#pragma once

#include <cstdint>

namespace Quorvalen::GTE {

struct GTEVector {
  int16_t x, y, z;
};

struct GTEState {
  GTEVector v[3];      // V0, V1, V2
  uint32_t sxy[4];     // SXY0-SXY2 and the SXYP slot (always equal to SXY2)
  uint16_t sz[4];      // SZ0-SZ3
  uint32_t rgbc;       // R, G, B, CODE from the low byte up
  uint32_t rgb[3];     // colour FIFO RGB0-RGB2
  uint32_t res1;
  int16_t rt[3][3];    // rotation matrix, row major
  int32_t tr[3];
  int16_t llm[3][3];   // light matrix
  int32_t bk[3];       // background colour
  int16_t lcm[3][3];   // light colour matrix
  int32_t fc[3];       // far colour
  int32_t ofx, ofy;    // screen offset, 16.16
  uint16_t h;          // projection plane distance
  int16_t dqa;
  int32_t dqb;
  int16_t zsf3, zsf4;
  int16_t ir[4];       // IR0-IR3
  int32_t mac[4];      // MAC0-MAC3
  uint16_t otz;
  uint32_t lzcs, lzcr;
  uint32_t flag;
};

// Command word fields.
constexpr uint32_t kCmdSf = 1u << 19;  // shift results right by 12
constexpr uint32_t kCmdLm = 1u << 10;  // saturate IR1-IR3 to 0..0x7FFF
inline uint32_t cmd_opcode(uint32_t cmd) { return cmd & 63; }
inline uint32_t cmd_mx(uint32_t cmd) { return (cmd >> 17) & 3; }
inline uint32_t cmd_mv(uint32_t cmd) { return (cmd >> 15) & 3; }
inline uint32_t cmd_cv(uint32_t cmd) { return (cmd >> 13) & 3; }

// FLAG bits that raise the error summary (bit 31).
constexpr uint32_t kFlagErrorMask = 0x7F87E000u;

// ---- Register moves on a decoded register file ----------------------------
void gte_mtc2(GTEState *st, uint8_t reg, uint32_t value);
uint32_t gte_mfc2(GTEState *st, uint8_t reg);
void gte_ctc2(GTEState *st, uint8_t reg, uint32_t value);
uint32_t gte_cfc2(GTEState *st, uint8_t reg);

// ---- Perspective transformation -----------------------------------------
// Projects one vertex; last selects the depth-cue step (RTPS, third of RTPT).
void gte_rtps_internal(GTEState *st, const GTEVector *v, bool last, uint32_t cmd);
uint32_t gte_rtps(GTEState *st, uint32_t cmd);  // returns the final FLAG
uint32_t gte_rtpt(GTEState *st, uint32_t cmd);

// ---- NCLIP -----------------------------------------------------------------
void gte_nclip(GTEState *st, uint32_t cmd);

// ---- Lighting, colour and vector operations --------------------------------
void gte_op(GTEState *st, uint32_t cmd);
void gte_mvmva(GTEState *st, uint32_t cmd);
void gte_cdp(GTEState *st, uint32_t cmd);
void gte_ncdt(GTEState *st, uint32_t cmd);
void gte_cc(GTEState *st, uint32_t cmd);
void gte_ncct(GTEState *st, uint32_t cmd);
void gte_dpct(GTEState *st, uint32_t cmd);
void gte_gpf(GTEState *st, uint32_t cmd);
void gte_gpl(GTEState *st, uint32_t cmd);
void gte_ncs(GTEState *st, uint32_t cmd);
void gte_nct(GTEState *st, uint32_t cmd);
void gte_nccs(GTEState *st, uint32_t cmd);
void gte_ncds(GTEState *st, uint32_t cmd);
void gte_dpcs(GTEState *st, uint32_t cmd);
void gte_dpcl(GTEState *st, uint32_t cmd);
void gte_intpl(GTEState *st, uint32_t cmd);
void gte_sqr(GTEState *st, uint32_t cmd);
void gte_avsz3(GTEState *st, uint32_t cmd);
void gte_avsz4(GTEState *st, uint32_t cmd);
// One vertex of NCS/NCT, NCCS/NCCT and NCDS/NCDT (no FLAG clear or summary).
void gte_ncs_internal(GTEState *st, uint32_t cmd, const GTEVector *v);
void gte_nccs_internal(GTEState *st, uint32_t cmd, const GTEVector *v);
void gte_ncds_internal(GTEState *st, uint32_t cmd, const GTEVector *v);

}  // namespace Quorvalen::GTE
