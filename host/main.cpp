// arena-client: the desktop host of the arena client.
#include <malloc.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "BuildSettings.h"
#include "DesktopHost.h"
#include "HostOptions.h"
#include "Screens.h"

int main(int argc, char** argv) {
    // A file-size limit (a quota, a full small volume) makes writes fail with EFBIG like a full
    // disk, which the store and the side copy report; the default action would kill the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // Large buffers (decoded pictures, conversions, read-backs) are mapped on their own and given
    // back whole when freed. By default the threshold grows with every such free, after which they
    // come from the heap, which keeps its high-water mark for good.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    host::HostOptions options;
    std::string error;
    if (!host::ParseHostOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "arena-client: %s\n%s", error.c_str(), host::HostUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(host::HostUsage(), stdout);
        std::fputs("\n", stdout);
        std::fputs(host::HostHelp(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("arena-client %s\n", ARENA_VERSION);
        return 0;
    }
    host::SetCurrentHostOptions(options);
    host::RegisterScreens();
    return host::RunDesktopHost(options);
}
