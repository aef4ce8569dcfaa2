// platform/thread.h — thread names and priorities.
#pragma once

namespace qv::platform {

enum class ThreadPriority { Lowest, BelowNormal, Normal, AboveNormal, Highest };

// Applies to the calling thread only (Linux nice values are per thread).
// Raising above normal needs privileges; refusal is returned as false.
bool set_current_thread_priority(ThreadPriority p);

// Names the calling thread for debuggers (cut to 15 bytes).
void set_current_thread_name(const char *name);

}  // namespace qv::platform
