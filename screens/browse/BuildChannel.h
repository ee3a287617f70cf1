// The build's distribution channel, from the version table "version.xml" ("channel").
#pragma once

namespace browse {

// True when the version table names `channel` as the build's channel.
bool BuildChannelIs(const char* channel);

}  // namespace browse
