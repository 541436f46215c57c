#pragma once
// Downloading one file over HTTPS with progress, as a blocking request (platform/http.h):
// the caller's thread runs nothing but the progress callback until the download has ended.
// Only a 200 answer whose body arrived complete counts, and only then is the target replaced.

#include "platform/http.h"

namespace download {

// Progress of one response: bytes received so far and the announced length ("Content-Length";
// -1 when there is none or it is not a number). Called once when the response starts
// (received 0) and after each block.
using Progress = http::Progress;

struct Outcome {
    bool ok = false;        // a 200 answer, complete, written to the target
    bool answered = false;  // a response started (some server answered)
    int status = 0;         // the HTTP status, 0 when none arrived
    qint64 received = 0;
    qint64 expected = -1;
    QString error;
};

// GETs the address and writes the body to a fresh temporary file beside `target`, which
// replaces `target` (by rename) only when the answer is 200, complete and not empty; otherwise the
// temporary file is removed and `target` is left as it was. `inactivityMs` without data
// aborts it.
Outcome fetchToFile(const QUrl& address, const QString& target, const Progress& progress,
                    int inactivityMs = 60000);

} // namespace download
