/*
 * Gives the shared session record and both live-resolution flags their storage.
 */
#include "frontend/session_globals.h"

SessionState g_session;
std::atomic<int> g_video_res_live_failed{0};
std::atomic<int> g_video_res_live_capable{0};
