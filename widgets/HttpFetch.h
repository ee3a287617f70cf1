// The picture download: a minimal HTTP/1.0 GET that follows up to three redirects and hands back the
// whole body. Blocking; called on a download thread. Process-wide settings: a read time-out for each
// wait for data (10 s, also bounding the connection), a deadline for the whole fetch (30 s), no
// Referer, the built-in user agent.
#pragma once
#include <cstddef>

// The body length (the buffer holds it plus a terminating NUL; the caller frees it with free()), or
// -1 on any failure, with *out left untouched. Fails on: a URL whose scheme is not "http" or that
// holds blanks or control characters, a host
// that cannot be found or reached, a header that does not end within 1024 bytes or before the peer
// closes, a status outside 200..307, a fourth redirect, a redirect without "Location:" or to a URL
// that is not "http:", an unreadable Content-Length, a body above kHttpFetchBodyCap, and any wait
// for data longer than the read time-out, and a fetch still running at its deadline.
int http_fetch(const char* url, char** out);

// Bodies larger than this fail instead of growing without bound.
constexpr size_t kHttpFetchBodyCap = 8u * 1024 * 1024;

// The read time-out in milliseconds (10000 unless changed; tests shorten it).
void http_fetch_set_read_timeout_ms(int milliseconds);
int http_fetch_read_timeout_ms();
// The deadline of one whole fetch in milliseconds (30000 unless changed; tests shorten it).
void http_fetch_set_deadline_ms(int milliseconds);
int http_fetch_deadline_ms();
