#pragma once
// The installed printers and the print layer the reports print through: a document on
// one printer, written line by line in one fixed font, with explicit page breaks.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace printing {

// Device names of the installed printers in a stable order (the order an index refers to).
// Empty when none is installed; nullopt when the list cannot be read.
std::optional<QStringList> printerNames();

// One print job. Every call reports a printer failure by returning false; after a failure
// the caller aborts the document.
class Document {
public:
    virtual ~Document() = default;
    virtual bool printLine(const QString& line) = 0;
    virtual bool newPage() = 0;
    virtual int pageNumber() const = 0;  // from 1
    // Ends the document: the job goes to the printer.
    virtual bool end() = 0;
    // Cancels a job that failed part-way; nothing more is sent.
    virtual void abort() = 0;
};

enum class Orientation { Portrait, Landscape };

// Starts a document on the installed printer at `index` (in printerNames() order), in
// the given font and page orientation. Null, with a reason in `error`, when there is no
// such printer or it cannot start a job.
std::unique_ptr<Document> startDocument(int index, const QString& fontFamily, double pointSize,
                                        QString* error = nullptr, Orientation orientation = Orientation::Portrait);

namespace test {
// Replaces the installed printers seen by the program (nullopt: the list cannot be read).
// While replaced, documents are recorded as text (see jobs()) instead of printed.
void setPrinters(std::optional<QStringList> names);
void useSystemPrinters();

struct Job {
    QString printer;
    QString fontFamily;
    double pointSize = 0;
    QList<QStringList> pages;  // the lines of each page, in order
    bool ended = false;
    bool aborted = false;
    Orientation orientation = Orientation::Portrait;
};
const QList<Job>& jobs();
void clearJobs();
// The recorded printer fails the line after `lines` lines have been printed (-1: never).
void failAfterLines(int lines);
// The recorded printer refuses to start a job.
void failOnStart(bool fail);
// Documents are painted as on a real printer, into this PDF file ("" to stop).
void printToPdf(const QString& path);
// Back to the defaults: system printers, no recorded jobs, no failures.
void reset();
} // namespace test

} // namespace printing
