/* Whether this system (or the emulator running it) resumes a program whose
 * SIGBUS handler has put a page over the address that faulted, as the loader
 * does when a mapped file shrinks under it. Exit status 0 when it does, 3
 * when the same fault comes back, as it does under qemu-arm 7.2.
 * Built and run by tools/test-cross.sh for each target. */
#define _FILE_OFFSET_BITS 64
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

enum { kSize = 65536 };
static uintptr_t end;
static volatile sig_atomic_t faults;

static void OnBusError(int signal, siginfo_t* info, void* context) {
    (void)signal;
    (void)context;
    if (++faults > 3)
        _exit(3);
    const uintptr_t page = (uintptr_t)info->si_addr & ~(uintptr_t)4095;
    if (mmap((void*)page, end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
        MAP_FAILED)
        _exit(4);
}

int main(void) {
    char path[] = "/tmp/sigbus-probe-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || ftruncate(fd, kSize) != 0)
        return 5;
    unlink(path);
    const unsigned char* map = mmap(NULL, kSize, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED)
        return 5;
    end = (uintptr_t)map + kSize;
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGBUS, &action, NULL);
    if (ftruncate(fd, 4096) != 0)
        return 5;
    unsigned sum = 0;
    for (int at = 0; at < kSize; at += 4096)
        sum += map[at + 1];
    return sum == 0 && faults == 1 ? 0 : 6;
}
