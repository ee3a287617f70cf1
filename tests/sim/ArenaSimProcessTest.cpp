// The arena-sim program: one "NAME: URL" line per service on standard output, nothing else there,
// and a clean stop (nginx included) on SIGTERM and SIGINT.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "NginxRunner.h"
#include "SimProcess.h"

namespace simtest {
namespace {

// Starts the arena-sim binary as a child process, reads four service lines from its standard
// output, sends it the signal given as the test's parameter, and then judges the exit code, the
// rest of the output and the log file. A second test starts it with bad flags and expects a
// refusal.
class ArenaSimProcess : public ::testing::TestWithParam<int> {};

TEST_P(ArenaSimProcess, PrintsItsServicesAndStopsCleanly) {
    const std::string bin = BinaryBeside("arena-sim");
    struct stat st;
    ASSERT_EQ(stat(bin.c_str(), &st), 0) << bin;
    const bool rtmp = sim::nginxAvailable("nginx", "/usr/lib/nginx/modules/ngx_rtmp_module.so");
    char logName[] = "/tmp/arena-sim-test-log-XXXXXX";
    int fd = mkstemp(logName);
    ASSERT_GE(fd, 0);
    // Only the unique name is wanted here; the program is given it through --log.
    close(fd);
    std::vector<std::string> args = {bin, "--port-base", "0", "--bots", "0", "--log", logName};
    if (!rtmp) args.push_back("--no-rtmp");
    auto c = SpawnReadable(args);
    ASSERT_GT(c.pid, 0);
    std::vector<std::string> lines;
    char buf[512];
    while (lines.size() < 4 && fgets(buf, sizeof buf, c.out)) lines.push_back(buf);
    ASSERT_EQ(lines.size(), 4u);
    const char* names[] = {"web api: http://127.0.0.1:", "arena live server: ", "game server: ", "rtmp: rtmp://127.0.0.1:"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[i].find(names[i]), 0u) << lines[i];
    EXPECT_EQ(lines[0].find(":0/"), std::string::npos) << "the real port is printed";

    kill(c.pid, GetParam());
    EXPECT_EQ(waitExit(c.pid), 0);
    // Read after the exit, so that fgets meets the end of the output instead of waiting for more.
    EXPECT_EQ(fgets(buf, sizeof buf, c.out), nullptr) << "nothing more on standard output";
    fclose(c.out);

    const std::string all = readFile(logName);
    unlink(logName);
    EXPECT_NE(all.find("stopped"), std::string::npos);
    if (rtmp) {
        size_t at = all.find("nginx started (pid ");
        ASSERT_NE(at, std::string::npos) << all;
        // 19 is the length of the text searched for, so atoi starts at the first digit and stops
        // after the last.
        pid_t nginx = static_cast<pid_t>(std::atoi(all.c_str() + at + 19));
        EXPECT_NE(all.find("nginx stopped"), std::string::npos);
        // Signal 0 delivers nothing and only tells whether the process exists.
        EXPECT_NE(kill(nginx, 0), 0) << "nginx is gone";
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, ArenaSimProcess, ::testing::Values(SIGTERM, SIGINT));

TEST(ArenaSimFlags, BadFlagsAreRefused) {
    const std::string bin = BinaryBeside("arena-sim");
    // A port above 65535, an unknown flag and a flag without its value must each end in exit code
    // 2.
    for (std::vector<std::string> args : {std::vector<std::string>{bin, "--web-port", "70000"},
                                          std::vector<std::string>{bin, "--bogus"},
                                          std::vector<std::string>{bin, "--bots"}}) {
        auto c = SpawnReadable(args);
        EXPECT_EQ(waitExit(c.pid), 2);
        fclose(c.out);
    }
}

}  // namespace
}  // namespace simtest
