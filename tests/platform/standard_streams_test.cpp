// A program started without a standard stream (`tool <&-`) gets the null
// device in its place, so that the first port or file it opens does not
// take that number and is read as standard input. In a child process: the
// test's own streams stay as they are.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/program.h"

namespace {

TEST(StandardStreams, AClosedStandardInputIsTheNullDeviceAndNoFileTakesItsNumber) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(STDIN_FILENO);
        platform::KeepStandardStreamsOpen();
        struct stat null {};
        struct stat input {};
        const bool isNull = ::stat("/dev/null", &null) == 0 && ::fstat(STDIN_FILENO, &input) == 0 && null.st_rdev == input.st_rdev &&
                            S_ISCHR(input.st_mode);
        const int next = ::open("/dev/null", O_RDONLY);  // as a port would be opened
        ::_exit(isNull && next > 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
