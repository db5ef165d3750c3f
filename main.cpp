// SPDX-FileCopyrightText: 2026 the vecsum authors
// SPDX-License-Identifier: MIT
// vecsum: write the element-wise sum of two fixed vectors as one line.
// The C headers, not <cstdio> and the like: the same source builds against
// the system's C library and against musl, whose headers libstdc++'s do not
// know.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

int main()
{
    const int32_t X[4] = {1, 2, 3, 4};
    const int32_t Y[4] = {5, 6, 7, 8};
    int32_t Z[4];

    for (int32_t i = 0; i < 4; i++) {
        Z[i] = X[i] + Y[i];
        (void)printf("%d, ", Z[i]);
    }
    (void)printf("\n");

    // Check the stream once, here. A write can fail as the line is written
    // (a terminal that hung up) or only when the buffer is flushed (a full
    // disk, a closed or broken output), and the close can fail after both (a
    // network file system reports there). Flush before closing so that the
    // reason shown is the first failure.
    bool failed = fflush(stdout) != 0 || ferror(stdout) != 0;
    int reason = errno;
    if (fclose(stdout) != 0 && !failed) {
        failed = true;
        reason = errno;
    }
    if (failed) {
        (void)fprintf(stderr, "vecsum: write error: %s\n", strerror(reason));
        return 1;
    }
    return 0;
}
