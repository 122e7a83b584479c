// For the fake's own test: a program that misuses the device as a faulty
// capture could, so that the fake's log must show each misuse. It opens
// /dev/fb0, copies the descriptor with each call that can (dup, dup2, dup3,
// fcntl), maps the memory and unmaps it twice, closes the device twice,
// closes each copy, and last opens something else on the device's old
// number and closes that, which is not the device's.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

int main()
{
    const int device = open("/dev/fb0", O_RDWR);
    if (device < 0)
        return 1;
    const int copies[] = {dup(device), dup2(device, 10), dup3(device, 11, O_CLOEXEC), fcntl(device, F_DUPFD, 20)};
    void* memory = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, device, 0);
    if (memory == MAP_FAILED)
        return 1;
    munmap(memory, 4096);
    munmap(memory, 4096);
    close(device);
    close(device);
    for (const int copy : copies)
        close(copy);
    const int other = open("/dev/null", O_RDONLY);
    close(other);
    return other == device ? 0 : 1;
}
