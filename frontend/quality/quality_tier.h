// frontend/quality/quality_tier.h — graphics quality tiers: their names, the
// classification of a host description into a recommended tier with a
// one-line reason, the pick of the nearest tier a game offers, the host
// fingerprint that notices new hardware between runs, and the host summary.
//
// Tiers: 0 low, 1 medium, 2 high, 3 ultra (presets), 4 custom (the player's
// own values over a base preset; never classified or picked); -1 none. An
// offered mask has bit n set when the game defines a preset for tier n; only
// its low four bits count. Everything here is a pure function.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The host description; zero-filled before it is filled (quality_probe.h).
struct PsxHostInfo {
  char cpu_name[128];   // empty when unknown
  char gpu_name[128];   // empty when unknown
  char gpu_pci_id[32];  // "vendor:device" in hexadecimal; empty when unknown
  int32_t cpu_threads;  // logical CPUs; 0 or less when unknown
  uint64_t ram_mb;      // MiB; 0 when unknown
  int32_t steam_deck;   // 1 on a Steam Deck
};

constexpr int kPsxQualityLow = 0;
constexpr int kPsxQualityMedium = 1;
constexpr int kPsxQualityHigh = 2;
constexpr int kPsxQualityUltra = 3;
constexpr int kPsxQualityCustom = 4;

// "low" .. "custom"; null above 4.
const char *psx_quality_name(unsigned index);
// "Low" .. "Custom"; null above 4.
const char *psx_quality_label(unsigned index);
// The tier whose name equals text without regard to case, else -1 (also for
// null and empty texts).
int psx_quality_from_name(const char *text);

// The tier a GPU family stands for, from an already lowercased name: 0, 3, or
// -1 when unrecognised. On recognition *label receives a constant family
// label; on -1 it is left alone.
int gpu_tier(const char *lowered_name, const char **label);

// The recommended tier (0, 1 or 3) for a host (null gives 1); the reason line
// goes into text with snprintf semantics when text is given and size is not 0.
int psx_quality_classify(const PsxHostInfo *host, char *text, size_t size);

// An offered tier near wanted (clamped to 0..3): itself, then lower ones
// nearest first, then higher ones; -1 when the mask offers none.
int psx_quality_pick_offered(int wanted, uint32_t offered_mask);

// 16 lowercase hexadecimal digits and a NUL into out (at least 17 bytes).
void psx_quality_fingerprint(const PsxHostInfo *host, char *out);

// The one-line host summary, with snprintf semantics.
void psx_quality_summary(const PsxHostInfo *host, char *text, size_t size);
}
