/*
 * Modem lines for ptys under Wine: LD_PRELOAD into the Wine process that the
 * Windows test programs run in (scripts/test-windows builds and loads it).
 *
 * Wine's WaitCommEvent reads the modem status (TIOCMGET) on every look at
 * the line and gives the wait up when that fails; a pty has no modem lines
 * and refuses the call, so every event wait on a pty would end as
 * cancelled. A serial line whose far end is a null-modem cable shows its
 * lines asserted: this answers TIOCMGET so for a pty, and passes every
 * other call through unchanged.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <unistd.h>

typedef int (*ioctl_function)(int, unsigned long, ...);

int ioctl(int fd, unsigned long request, ...)
{
    static ioctl_function real;
    va_list args;
    void *argument;
    int result;

    if (!real) real = (ioctl_function)dlsym(RTLD_NEXT, "ioctl");
    va_start(args, request);
    argument = va_arg(args, void *);
    va_end(args);
    result = real(fd, request, argument);
    if (result < 0 && request == TIOCMGET && (errno == EINVAL || errno == ENOTTY) && isatty(fd)) {
        *(int *)argument = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;
        return 0;
    }
    return result;
}
