/*
 * A loaded machine for the Windows console under Wine: LD_PRELOAD into the
 * Wine process beside pty_modem_lines.so (scripts/test-windows builds and
 * loads it for half of its flash runs).
 *
 * Every thread that creates a thread pauses 20 ms once the new one runs,
 * as a thread may wait for a core on a busy machine. Wine's WaitCommEvent
 * leaves the wait to a thread it creates, which looks at the line from
 * 10 ms on and, when bytes are there, writes the result into the caller's
 * OVERLAPPED record and sets its event; the caller writes "pending" into
 * the same record once its call returns. Paused so, the caller overwrites
 * the result of every wait that bytes end within the pause: the event is
 * set and the record says pending for good, which a busy machine brings
 * about now and then and this brings about at once.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

typedef int (*create_function)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *), void *argument)
{
    static create_function real;
    const struct timespec pause = {0, 20 * 1000 * 1000};
    int result;

    if (!real) real = (create_function)dlsym(RTLD_NEXT, "pthread_create");
    result = real(thread, attributes, start, argument);
    nanosleep(&pause, NULL);
    return result;
}
