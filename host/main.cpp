// arena-client: the desktop host of the arena client.
#include <cstdio>
#include <string>

#include "DesktopHost.h"
#include "HostOptions.h"
#include "Screens.h"

int main(int argc, char** argv) {
    host::HostOptions options;
    std::string error;
    if (!host::ParseHostOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "arena-client: %s\n%s", error.c_str(), host::HostUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(host::HostUsage(), stdout);
        return 0;
    }
    host::SetCurrentHostOptions(options);
    host::RegisterScreens();
    return host::RunDesktopHost(options);
}
