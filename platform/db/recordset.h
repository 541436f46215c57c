#pragma once
// A forward-only set of rows read by field name, as an ADO recordset is used. Rows are kept
// flat, a row after the other, in blocks of a fixed size that are filled once and never
// moved: a large answer costs no copies while it grows.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <span>
#include <vector>

namespace db {

class Recordset {
public:
    Recordset() = default;
    explicit Recordset(const QStringList& columns);

    // Building (providers)
    void addRow(std::vector<QVariant> values);
    // Appends the next cell, row after row: a provider fills a large answer this way, and
    // must complete each row it starts. Each cell is made in its place from the value given.
    void appendCell(QVariant&& value) { newCell(std::move(value)); }
    void appendCell(int value) { newCell(value); }
    void appendCell(qlonglong value) { newCell(value); }
    void appendCell(double value) { newCell(value); }
    void appendCell(const QString& text) { newCell(text); }

    // Reading (ADO style)
    bool isOpen() const { return open_; }
    bool eof() const { return !open_ || pos_ >= rows_; }
    void moveNext() { if (pos_ < rows_) ++pos_; }
    void moveFirst() { pos_ = 0; }
    void close() { open_ = false; }

    // Field of the current row; an unknown name or a read past the end gives a null value.
    const QVariant& field(const QString& name) const { return field(columnIndex(name)); }
    const QVariant& field(int column) const
    {
        if (eof() || column < 0 || size_t(column) >= width_) return null();
        if (rowAt_ != pos_) {
            current_ = row(pos_).data();
            rowAt_ = pos_;
        }
        return current_[column];
    }
    int columnIndex(const QString& name) const;  // -1 when unknown; names compare case-insensitively

    const QStringList& columns() const { return columns_; }
    size_t rowCount() const { return rows_; }
    std::span<const QVariant> row(size_t i) const
    {
        return {blocks_[i / rowsPerBlock_].data() + (i % rowsPerBlock_) * width_, width_};
    }

private:
    static const QVariant& null();
    void newBlock();
    template <typename Value>
    void newCell(Value&& value)
    {
        if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) newBlock();
        blocks_.back().emplace_back(std::forward<Value>(value));
        if (++filled_ == width_) {
            filled_ = 0;
            ++rows_;
        }
    }

    QStringList columns_;
    QHash<QString, int> index_;
    std::vector<std::vector<QVariant>> blocks_;  // each holds rowsPerBlock_ whole rows
    size_t width_ = 0;
    size_t rowsPerBlock_ = 1;
    size_t rows_ = 0;    // complete rows
    size_t filled_ = 0;  // cells of the row being appended
    size_t pos_ = 0;
    mutable size_t rowAt_ = size_t(-1);  // the row current_ points to
    mutable const QVariant* current_ = nullptr;
    bool open_ = true;
};

using RecordsetPtr = std::shared_ptr<Recordset>;

// Has the C library's allocator keep the memory of the answers a call frees for the next
// call's, instead of handing it back to the system: a large answer then writes into pages it
// has written before, where it would fault in fresh ones on every call. Called once, at
// start, before any answer is read.
void keepAnswerMemory();

} // namespace db
