#pragma once
// Text batches of a megabyte, the longest a client may send, in the shapes that cost a reader
// the most when it goes back over the text: many tokens, brackets, quotes and comments left
// open, one long name. Each comes with the error that answers it.

#include <QString>
#include <vector>

namespace testenv {

// Characters of a batch of about a megabyte that fits in a message with its headers.
constexpr qsizetype kLongestBatch = 520000;

struct CostlyBatch {
    const char* name;
    QString text;
    QString error;  // the text of the syntax error that answers it
};

// Each of `chars` characters or a little less.
inline std::vector<CostlyBatch> costlyBatches(qsizetype chars = kLongestBatch)
{
    // `head`, then `unit` repeated, then `tail`.
    auto shape = [chars](const QString& head, const QString& unit, const QString& tail) {
        return head + unit.repeated((chars - head.size() - tail.size()) / unit.size()) + tail;
    };
    auto near = [](const QString& token) { return QStringLiteral("Incorrect syntax near '%1'.").arg(token); };
    const QString bracket = QStringLiteral("[");
    return {
        {"brackets left open after the probe", shape(QStringLiteral("SELECT 1 "), bracket, {}), near(bracket)},
        {"semicolons, then a query", shape({}, QStringLiteral(";"), QStringLiteral(" SELECT 2")), near(QStringLiteral("2"))},
        {"a name in brackets left open", shape(QStringLiteral("USE ["), QStringLiteral("a"), {}), near(bracket)},
        {"doubled brackets left open", shape(QStringLiteral("USE ["), QStringLiteral("]]"), {}), near(QStringLiteral("]"))},
        {"names in brackets, each left open", shape(QStringLiteral("SELECT 1 "), QStringLiteral("[]]"), {}),
         near(QStringLiteral("[]]").repeated(43).left(128))},
        {"a quote left open", shape(QStringLiteral("SELECT 1 '"), QStringLiteral("x"), {}),
         near(QStringLiteral("'") + QStringLiteral("x").repeated(127))},
        {"quotes", shape(QStringLiteral("SELECT 1 "), QStringLiteral("'"), {}), near(QStringLiteral("''"))},
        {"line comments", shape({}, QStringLiteral("-- "), {}), near(QStringLiteral("-"))},
        {"block comments left open", shape({}, QStringLiteral("/*"), {}), near(QStringLiteral("/"))},
        {"one long name", shape(QStringLiteral("SELECT 1 "), QStringLiteral("a"), {}), near(QStringLiteral("a").repeated(128))},
        {"blanks, then a word", shape(QStringLiteral("SELECT 1"), QStringLiteral(" \r\n\t"), QStringLiteral(" x")),
         near(QStringLiteral("x"))},
        {"probes", shape({}, QStringLiteral("SELECT 1;"), QStringLiteral("SELECT 3")), near(QStringLiteral("3"))},
    };
}

} // namespace testenv
