/*
 * Sets the nice value and the name of the calling thread through Linux calls.
 */
#include "platform/thread.h"

#include <cstring>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qv::platform {

bool set_current_thread_priority(ThreadPriority p) {
  int nice_value = 0;
  switch (p) {
    case ThreadPriority::Lowest: nice_value = 19; break;
    case ThreadPriority::BelowNormal: nice_value = 5; break;
    case ThreadPriority::Normal: nice_value = 0; break;
    case ThreadPriority::AboveNormal: nice_value = -5; break;
    case ThreadPriority::Highest: nice_value = -10; break;
  }
  // On Linux PRIO_PROCESS accepts a thread id; the process id would address the main thread
  // instead.
  pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice_value) == 0;
}

void set_current_thread_name(const char *name) {
  // Linux refuses names longer than 15 bytes plus the terminator, so longer ones are cut first.
  char buf[16];
  std::strncpy(buf, name ? name : "", sizeof buf - 1);
  buf[sizeof buf - 1] = '\0';
  pthread_setname_np(pthread_self(), buf);
}

}  // namespace qv::platform
