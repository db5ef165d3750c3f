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

    // A line that did not reach its reader is a failure, not a success.
    // Check the stream once, here: an error left by any write above, or one
    // that shows only when the buffer is flushed and the descriptor closed
    // (a full disk, a closed or broken output).
    const bool written = std::ferror(stdout) == 0;
    const int write_errno = errno;
    if (std::fclose(stdout) != 0 || !written) {
        const int err = written ? errno : write_errno;
        (void)std::fprintf(stderr, "vecsum: write error: %s\n", std::strerror(err));
        return 1;
    }
    return 0;
}
