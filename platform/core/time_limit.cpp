// A wait on another process bounded in time: the work runs on the calling
// thread, a thread of its own times it, and gives up on it when it takes
// too long. A condition variable rather than a pipe: the work may run with
// the last free descriptors (an X connection must get them).
#include "core/time_limit.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

namespace {

// The work's end, told by the calling thread to the thread that times it.
struct Watch {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t over = PTHREAD_COND_INITIALIZER;
  bool done = false;
  int seconds = 0;
  void (*giveUp)(void*) = nullptr;
  void* arg = nullptr;
};

void* TimeWork(void* data) {
  Watch* watch = static_cast<Watch*>(data);
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += watch->seconds;
  pthread_mutex_lock(&watch->lock);
  int waited = 0;
  while (!watch->done && waited != ETIMEDOUT)
    waited = pthread_cond_timedwait(&watch->over, &watch->lock, &deadline);
  const bool done = watch->done;
  pthread_mutex_unlock(&watch->lock);
  if (!done) watch->giveUp(watch->arg);
  return nullptr;
}

}  // namespace

void CoreRunWithinLimit(int seconds, void (*work)(void*), void (*giveUp)(void*), void* arg) {
  Watch watch;
  watch.seconds = seconds;
  watch.giveUp = giveUp;
  watch.arg = arg;
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&watch.over, &attributes);
  pthread_condattr_destroy(&attributes);
  pthread_t timer;
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  // Without a thread the work runs unbounded.
  const bool timed = pthread_create(&timer, nullptr, TimeWork, &watch) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  work(arg);
  if (timed) {
    pthread_mutex_lock(&watch.lock);
    watch.done = true;
    pthread_cond_signal(&watch.over);
    pthread_mutex_unlock(&watch.lock);
    pthread_join(timer, nullptr);
  }
  pthread_cond_destroy(&watch.over);
}
