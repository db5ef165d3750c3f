// vecsum: write the element-wise sum of two fixed vectors as one line.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

int main()
{
    const std::int32_t X[4] = {1, 2, 3, 4};
    const std::int32_t Y[4] = {5, 6, 7, 8};
    std::int32_t Z[4];

    for (std::int32_t i = 0; i < 4; i++) {
        Z[i] = X[i] + Y[i];
        (void)std::printf("%d, ", Z[i]);
    }
    (void)std::printf("\n");

    // Check the stream once, here. A write can fail as the line is written
    // (a terminal that hung up) or only when the buffer is flushed (a full
    // disk, a closed or broken output), and the close can fail after both (a
    // network file system reports there). Flush before closing so that the
    // reason shown is the first failure.
    bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    int reason = errno;
    if (std::fclose(stdout) != 0 && !failed) {
        failed = true;
        reason = errno;
    }
    if (failed) {
        (void)std::fprintf(stderr, "vecsum: write error: %s\n", std::strerror(reason));
        return 1;
    }
    return 0;
}
