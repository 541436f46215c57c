#include "server/statements.h"

#include <QRegularExpression>
#include <QStringList>

namespace server {

db::Error syntaxError(const QString& token)
{
    return {102, QStringLiteral("Incorrect syntax near '%1'.").arg(token.left(128)), QStringLiteral("42000"), true};
}

Batch readBatch(const QString& text)
{
    Batch batch;
    if (!text.isValidUtf16()) {
        // Text the client cannot have meant is not guessed at: nothing of it runs.
        batch.error = db::Error{102,
                                QStringLiteral("Incorrect syntax: the text of the batch is not valid UTF-16 (it holds a "
                                               "lone surrogate)."),
                                QStringLiteral("42000"), true};
        return batch;
    }
    static const QRegularExpression tokenRe(QStringLiteral("\\s*(\\[(?:[^\\]]|\\]\\])*\\]|[A-Za-z0-9_@#$.]+|'[^']*'?|\\S)"));
    static const QRegularExpression numberRe(QStringLiteral("^\\d+$"));
    static const QRegularExpression procedureRe(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    static const QRegularExpression columnRe(QStringLiteral("^\\w+$"));
    static const QRegularExpression databaseRe(QStringLiteral("^(?:\\[((?:[^\\]]|\\]\\])+)\\]|([A-Za-z0-9_$#@]+))$"));
    QStringList tokens;
    for (qsizetype at = 0;;) {
        const QRegularExpressionMatch m =
            tokenRe.match(text, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!m.hasMatch()) break;  // blanks only, to the end
        tokens << m.captured(1);
        at = m.capturedEnd();
    }
    qsizetype i = 0;
    auto at = [&](const char* word) {
        return i < tokens.size() && tokens[i].compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    auto matches = [&](const QRegularExpression& re) { return i < tokens.size() && re.match(tokens[i]).hasMatch(); };
    auto fail = [&] {
        batch.statements.clear();
        batch.error = syntaxError(i < tokens.size() ? tokens[i] : tokens.value(tokens.size() - 1));
        return batch;
    };
    auto& out = batch.statements;
    while (i < tokens.size()) {
        if (at(";")) {
            ++i;
            continue;
        }
        const QString first = tokens[i];
        if (at("set")) {
            ++i;
            if (!at("textsize")) return fail();
            ++i;
            if (at("-")) ++i;
            if (!matches(numberRe)) return fail();
            ++i;
            out.push_back({Statement::TextSize, {}, first});
        } else if (at("select")) {
            ++i;
            if (at("@@spid")) {
                ++i;
                out.push_back({Statement::Spid, {}, first});
            } else if (at("1")) {
                ++i;
                out.push_back({Statement::One, {}, first});
            } else if (at("getdate")) {
                ++i;
                for (const char* word : {"(", ")", "as"}) {
                    if (!at(word)) return fail();
                    ++i;
                }
                if (!matches(columnRe)) return fail();
                out.push_back({Statement::Now, tokens[i++], first});
            } else {
                return fail();
            }
        } else if (at("use")) {
            ++i;
            const QRegularExpressionMatch m = i < tokens.size() ? databaseRe.match(tokens[i]) : QRegularExpressionMatch();
            if (!m.hasMatch()) return fail();
            QString name = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
            name.replace(QStringLiteral("]]"), QStringLiteral("]"));
            out.push_back({Statement::Use, name, first});
            ++i;
        } else if (at("exec") || at("execute")) {
            ++i;
            if (!matches(procedureRe)) return fail();
            out.push_back({Statement::Call, tokens[i++], first});
        } else if (out.empty() && matches(procedureRe)) {
            // A procedure's name alone calls it only as the batch's first statement.
            out.push_back({Statement::Call, tokens[i], first});
            ++i;
        } else {
            return fail();
        }
    }
    return batch;
}

} // namespace server
