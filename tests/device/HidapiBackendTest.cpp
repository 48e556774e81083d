// The hidapi backend's open errors: the device object tells "permission
// denied" (the missing udev rule) from other failures by the error number that
// Open reports, so it must be the errno of the failed open. The found-and-
// opened path runs through real hidapi in the end-to-end tests.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "device/HidBackend.h"

namespace tolvane {
namespace {

constexpr uid_t kNobody = 65534;

class HidapiOpenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tolvane-hidraw-XXXXXX";
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        node_ = pattern;
        ASSERT_EQ(chmod(node_.c_str(), 0), 0);
    }
    void TearDown() override { unlink(node_.c_str()); }

    std::string node_;
};

TEST_F(HidapiOpenTest, MissingNodeReportsNoSuchFile)
{
    auto backend = MakeHidapiBackend();
    int error = 0;
    EXPECT_EQ(backend->Open(node_ + "-gone", &error), nullptr);
    EXPECT_EQ(error, ENOENT);
}

TEST_F(HidapiOpenTest, NodeWithoutAccessReportsPermissionDenied)
{
    // As root every file opens; the check runs in a child that has given up
    // root, and reports the error number as its exit code.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            _exit(255);
        }
        auto backend = MakeHidapiBackend();
        int error = 0;
        const bool opened = backend->Open(node_, &error) != nullptr;
        _exit(opened ? 254 : error);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EACCES);
}

} // namespace
} // namespace tolvane
