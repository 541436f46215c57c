#include "platform/db/recordset.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace db {

namespace {
// Cells of a block: small enough for the allocator to serve from memory it keeps, so that a
// large answer neither touches fresh pages nor moves what it has stored.
constexpr size_t kBlockCells = 2048;
} // namespace

Recordset::Recordset(const QStringList& columns)
    : columns_(columns), width_(size_t(columns.size())), rowsPerBlock_(std::max<size_t>(1, kBlockCells / std::max<size_t>(1, width_)))
{
    for (int i = 0; i < columns.size(); ++i) {
        const QString key = columns[i].toLower();
        if (!index_.contains(key)) index_.insert(key, i);
    }
}

void Recordset::addRow(std::vector<QVariant> values)
{
    if (width_ == 0) return;
    values.resize(width_);
    for (auto& v : values) appendCell(std::move(v));
}

void Recordset::newBlock()
{
    blocks_.emplace_back().reserve(rowsPerBlock_ * width_);
}

int Recordset::columnIndex(const QString& name) const
{
    auto it = index_.constFind(name);
    if (it != index_.constEnd()) return it.value();
    return index_.value(name.toLower(), -1);
}

void keepAnswerMemory()
{
#ifdef __GLIBC__
    // Freed memory up to this much stays with the process; allocations below it come from
    // that memory rather than from maps of their own, which are handed back when freed.
    constexpr int kKeptBytes = 32 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kKeptBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptBytes);
#endif
}

const QVariant& Recordset::null()
{
    static const QVariant none;
    return none;
}

} // namespace db
