#include "server/statements.h"

#include <QStringView>


namespace server {

namespace {

// The blanks between tokens: space, tab, and line feed to carriage return. Other spaces
// (beyond ASCII) are signs of their own, so a batch that holds one stops there.
bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
// A name's letters: \w as the batch's words know it, ASCII only.
bool isNameChar(char16_t c) { return isLetter(c) || isDigit(c) || c == u'_'; }
// What a word is made of: names, numbers, @@SPID, a database's or a dotted name.
bool isWordChar(char16_t c) { return isNameChar(c) || c == u'@' || c == u'#' || c == u'$' || c == u'.'; }

template <class Test>
bool all(QStringView s, Test test)
{
    for (QChar c : s)
        if (!test(c.unicode())) return false;
    return !s.isEmpty();
}

bool isNumber(QStringView s) { return all(s, isDigit); }
bool isColumn(QStringView s) { return all(s, isNameChar); }
bool isProcedure(QStringView s)
{
    return !s.isEmpty() && (isLetter(s.front().unicode()) || s.front() == u'_') && all(s, isNameChar);
}

// The database a USE names: a word, or a bracketed name ("]]" in it stands for "]").
std::optional<QString> databaseName(QStringView s)
{
    if (all(s, [](char16_t c) { return isNameChar(c) || c == u'@' || c == u'#' || c == u'$'; })) return s.toString();
    if (s.size() < 3 || s.front() != u'[' || s.back() != u']') return std::nullopt;
    QString name;
    const QStringView inside = s.sliced(1, s.size() - 2);
    for (qsizetype i = 0; i < inside.size(); ++i) {
        if (inside[i] == u']' && (++i >= inside.size() || inside[i] != u']')) return std::nullopt;
        name += inside[i];
    }
    return name;
}

// The words and signs of a text, one at a time, each character looked at a few times at
// most: blanks between them; a bracketed name, "]]" in it standing for "]"; a word; a quoted
// text to its closing quote or the end; any other character alone.
class Tokens {
public:
    Tokens(QStringView text, const std::atomic<bool>* stop) : text_(text), stop_(stop) {}

    // The next token; a null view at the end, and once told to stop.
    QStringView next()
    {
        const qsizetype n = text_.size();
        while (pos_ < n && look() && isBlank(text_[pos_].unicode())) ++pos_;
        if (stopped_ || pos_ >= n) return {};
        const qsizetype start = pos_++;
        const char16_t c = text_[start].unicode();
        if (c == u'[') {
            pos_ = bracketEnd(start);
        } else if (isWordChar(c)) {
            while (pos_ < n && look() && isWordChar(text_[pos_].unicode())) ++pos_;
        } else if (c == u'\'') {
            while (pos_ < n && look() && text_[pos_] != u'\'') ++pos_;
            if (pos_ < n) ++pos_;
        } else if (QChar::isHighSurrogate(c) && pos_ < n && text_[pos_].isLowSurrogate()) {
            ++pos_;  // a character beyond the first plane
        }
        if (stopped_) return {};
        return text_.sliced(start, pos_ - start);
    }
    bool stopped() const { return stopped_; }
    qsizetype visited() const { return visited_; }

private:
    // Counts a character looked at; false once told to stop, which is looked for now and then.
    bool look()
    {
        if ((++visited_ & 0xFFF) == 0 && stop_ && stop_->load(std::memory_order_relaxed)) stopped_ = true;
        return !stopped_;
    }

    // Where the bracketed name that opens at `start` ends: after its closing bracket. One left
    // open to the end of the text ends after the first bracket of its last "]]", or is the
    // bracket alone when it holds none; either way the batch stops there (at the bracket, or at
    // the "]" after it), so the text is read to its end this way once at most.
    qsizetype bracketEnd(qsizetype start)
    {
        const qsizetype n = text_.size();
        qsizetype lastPair = -1;
        for (qsizetype p = start + 1; p < n && look();) {
            if (text_[p] != u']') {
                ++p;
            } else if (p + 1 < n && text_[p + 1] == u']') {
                lastPair = p;
                p += 2;
            } else {
                return p + 1;
            }
        }
        return lastPair >= 0 ? lastPair + 1 : start + 1;
    }

    QStringView text_;
    const std::atomic<bool>* stop_;
    qsizetype pos_ = 0;
    qsizetype visited_ = 0;
    bool stopped_ = false;
};

// The session options a client sets at connect, each to the value the server behaves by
// (ON), and NOCOUNT, which the server honours either way.
bool isSessionOption(QStringView word)
{
    for (const char* option : {"ARITHABORT", "CONCAT_NULL_YIELDS_NULL", "ANSI_NULLS", "ANSI_NULL_DFLT_ON", "ANSI_PADDING",
                               "ANSI_WARNINGS", "CURSOR_CLOSE_ON_COMMIT", "QUOTED_IDENTIFIER", "NOCOUNT"})
        if (word.compare(QLatin1StringView(option), Qt::CaseInsensitive) == 0) return true;
    return false;
}

} // namespace

db::Error syntaxError(const QString& token)
{
    return {102, QStringLiteral("Incorrect syntax near '%1'.").arg(db::cutWhole(token, kMaxIdentifier)),
            QStringLiteral("42000"), true};
}

db::Error identifierTooLong(const QString& name)
{
    return {103, QStringLiteral("The identifier that starts with '%1' is too long. Maximum length is %2.")
                     .arg(db::cutWhole(name, kMaxIdentifier)).arg(kMaxIdentifier),
            QStringLiteral("42000"), true};
}

std::optional<db::Error> procedureNameTooLong(QStringView name)
{
    for (QStringView part : name.split(u'.')) {
        part = part.trimmed();
        if (part.size() >= 2 && part.front() == u'[' && part.back() == u']') part = part.sliced(1, part.size() - 2);
        if (part.size() > kMaxIdentifier) return identifierTooLong(part.toString());
    }
    return std::nullopt;
}

db::Error notUtf16Error(const QString& why)
{
    return {102, QStringLiteral("Incorrect syntax: the text of the batch is not valid UTF-16 (%1).").arg(why),
            QStringLiteral("42000"), true};
}

Statement Batch::build(size_t i) const
{
    Statement out{spans_[i].kind, {}, {}};
    build(i, out);
    return out;
}

void Batch::build(size_t i, Statement& into) const
{
    const Span& s = spans_[i];
    const QStringView name = QStringView(text_).sliced(s.name, s.nameSize);
    const QStringView token = QStringView(text_).sliced(s.token, s.tokenSize);
    into.kind = s.kind;
    into.on = s.on;
    // (A null text stays null: a statement's name may be empty, never null.)
    if (into.token.isNull() || QStringView(into.token) != token) into.token = token.toString();
    if (s.kind == Statement::Use && name.startsWith(u'['))
        into.name = databaseName(name).value_or(QString());
    else if (s.kind == Statement::Option)
        into.name = name.toString().toUpper();
    else if (into.name.isNull() || QStringView(into.name) != name)
        into.name = name.toString();
}

void Batch::clear()
{
    spans_.clear();
    text_ = QString();
    error.reset();
    stopped = false;
    visited = 0;
}

Batch readBatch(const QString& text, const std::atomic<bool>* stop)
{
    Batch batch;
    readBatch(text, batch, stop);
    return batch;
}

void readBatch(const QString& text, Batch& batch, const std::atomic<bool>* stop)
{
    batch.clear();
    if (!text.isValidUtf16()) {
        // Text the client cannot have meant is not guessed at: nothing of it runs.
        batch.error = notUtf16Error(QStringLiteral("it holds a lone surrogate"));
        return;
    }
    batch.text_ = text;
    Tokens tokens(text, stop);
    // The token being read (null at the end), and the last one there was: an error at the end
    // of the text names that one.
    QStringView token = tokens.next();
    QStringView last = token;
    auto advance = [&] {
        token = tokens.next();
        if (!token.isNull()) last = token;
    };
    auto at = [&](const char* word) {
        const QLatin1StringView w(word);
        return token.size() == w.size() && token.compare(w, Qt::CaseInsensitive) == 0;
    };
    auto& out = batch.spans_;
    auto finish = [&] {
        batch.visited = tokens.visited();
        if (tokens.stopped()) {
            out.clear();
            batch.error.reset();
            batch.stopped = true;
        }
    };
    auto refuse = [&](db::Error error) {
        out.clear();
        batch.error = std::move(error);
        return finish();
    };
    // The token quoted as far as the message quotes it (one more character tells whether the
    // cut would split a pair).
    auto fail = [&] { return refuse(syntaxError((token.isNull() ? last : token).left(kMaxIdentifier + 1).toString())); };
    // The first name longer than a name may be: the batch is refused for it once read whole,
    // unless a syntax error refuses it first.
    std::optional<db::Error> tooLong;
    auto checkName = [&](QStringView name) {
        if (name.size() > kMaxIdentifier && !tooLong) tooLong = identifierTooLong(name.toString());
    };
    // Each statement takes six characters at least, with the blank or semicolon before the next
    // ("use a;"), but the last and a procedure's name alone first: room for as many is set
    // aside at once, and a large batch's pages are touched only as its statements fill them,
    // never copied to grow (a batch read into one made before uses its room again).
    out.reserve(size_t(text.size() / 6 + 1));
    auto add = [&](Statement::Kind kind, QStringView first, QStringView name = {}, bool on = true) {
        out.push_back({quint32(first.data() - text.constData()), quint32(first.size()),
                       quint32(name.isNull() ? 0 : name.data() - text.constData()), quint32(name.size()), kind, on});
    };
    // TRAN or TRANSACTION after BEGIN (required), COMMIT or ROLLBACK (optional).
    auto transaction = [&] {
        if (!at("tran") && !at("transaction")) return false;
        advance();
        return true;
    };
    while (!token.isNull()) {
        if (at(";")) {
            advance();
            continue;
        }
        const QStringView first = token;
        if (at("set")) {
            advance();
            if (at("textsize")) {
                advance();
                if (at("-")) advance();
                if (!isNumber(token)) return fail();
                advance();
                add(Statement::TextSize, first);
            } else if (isSessionOption(token)) {
                const QStringView option = token;
                advance();
                const bool on = at("on");
                if (!on && !at("off")) return fail();
                advance();
                add(Statement::Option, first, option, on);
            } else {
                return fail();
            }
        } else if (at("select")) {
            advance();
            if (at("@@spid")) {
                advance();
                add(Statement::Spid, first);
            } else if (at("@@trancount")) {
                advance();
                add(Statement::TranCount, first);
            } else if (at("1")) {
                advance();
                add(Statement::One, first);
            } else if (at("getdate")) {
                advance();
                for (const char* word : {"(", ")", "as"}) {
                    if (!at(word)) return fail();
                    advance();
                }
                if (!isColumn(token)) return fail();
                checkName(token);
                add(Statement::Now, first, token);
                advance();
            } else {
                return fail();
            }
        } else if (at("use")) {
            advance();
            const std::optional<QString> name = databaseName(token);
            if (!name) return fail();
            checkName(*name);
            add(Statement::Use, first, token);
            advance();
        } else if (at("begin")) {
            advance();
            if (!transaction()) return fail();
            add(Statement::Begin, first);
        } else if (at("commit") || at("rollback")) {
            const Statement::Kind kind = at("commit") ? Statement::Commit : Statement::Rollback;
            advance();
            transaction();
            add(kind, first);
        } else if (at("exec") || at("execute")) {
            advance();
            if (!isProcedure(token)) return fail();
            checkName(token);
            add(Statement::Call, first, token);
            advance();
        } else if (out.empty() && isProcedure(token)) {
            // A procedure's name alone calls it only as the batch's first statement.
            checkName(first);
            add(Statement::Call, first, first);
            advance();
        } else {
            return fail();
        }
    }
    if (tooLong) return refuse(*tooLong);
    finish();
}

} // namespace server
