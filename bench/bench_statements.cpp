// Reading a text batch of a megabyte in each shape that costs a reader the most (many tokens,
// brackets, quotes and comments left open, one long name), beside a bare scan that looks at
// each of the same characters once: the reader's cost over the least any reading costs. A
// reader that goes back over the text would be thousands of times the scan at this length.
#include "server/statements.h"
#include "benchsupport.h"
#include "../tests/support/costlybatches.h"

#include <QCoreApplication>

namespace {
volatile quint64 sink = 0;  // keeps the scan from being optimised away

bool scan(const QString& text)
{
    quint64 sum = 0;
    for (QChar c : text) sum += c.unicode();
    sink = sink + sum;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchsupport::Options options;
    options.sampleSeconds = 0.1;
    int rc = 0;
    for (const testenv::CostlyBatch& b : testenv::costlyBatches()) {
        const QString& text = b.text;
        const std::string name = std::string("reading / bare scan, ") + b.name;
        rc |= benchsupport::compare(name.c_str(), {"bare scan", [&] { return scan(text); }},
                                    {"statement reader", [&] { return bool(server::readBatch(text).error); }}, 50, options);
    }
    return rc;
}
