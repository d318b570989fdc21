/* Preloaded into GNU split: ftruncate does nothing, so the comparison on ext4 is of the
   copies alone (split truncates every piece it opens). */
#include <sys/types.h>

int ftruncate(int fd, off_t length)
{
    (void)fd;
    (void)length;
    return 0;
}
int ftruncate64(int fd, off_t length) __attribute__((alias("ftruncate")));
