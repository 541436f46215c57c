#include "platform/db/command.h"

namespace db {

Parameter& Command::append(const QString& name, DataType type, Direction dir, int size,
                           const QVariant& value)
{
    params_.push_back(Parameter{name, type, dir, isText(type) ? size : 0, value});
    return params_.back();
}

void Command::remove(const QString& name)
{
    for (auto it = params_.begin(); it != params_.end(); ++it) {
        if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
            params_.erase(it);
            return;
        }
    }
}

Parameter* Command::item(int position)
{
    if (position < 0 || position >= int(params_.size())) return nullptr;
    return &params_[size_t(position)];
}

Parameter* Command::item(const QString& name)
{
    for (auto& p : params_)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}

RecordsetPtr Command::execute()
{
    error_.clear();
    results_.clear();
    // Outputs never keep an earlier execution's values.
    for (auto& p : params_)
        if (p.direction == Direction::Output || p.direction == Direction::ReturnValue) p.value = QVariant();

    if (!activeConnection || !activeConnection->isOpen()) {
        error_ = {3709, QStringLiteral("The connection cannot be used to perform this operation. It is either closed or invalid in this context."),
                  QStringLiteral("08003"), false};
        return nullptr;
    }
    ParameterList bound = params_;
    for (auto& p : bound) {
        if (p.direction == Direction::Output || p.direction == Direction::ReturnValue) continue;
        Error why;
        QVariant v;
        if (!coerceValue(p.type, p.size, p.value, v, why)) {
            error_ = {3421, QStringLiteral("Parameter %1: %2").arg(p.name, why.text), QStringLiteral("22018"), false};
            return nullptr;
        }
        p.value = v;
    }
    std::vector<RecordsetPtr> results;
    // The link check is part of the request: refused with it while another is under way, and
    // cancelled with it (a cancel during the check sends nothing of the command).
    if (!activeConnection->request(error_, [&](ProviderConnection& b, Error& err) {
            if (checkLinkFirst && !b.linkAlive()) {
                err = {10054, QStringLiteral("Communication link failure: the connection was closed by the server."),
                       QStringLiteral("08S01"), false};
                return false;
            }
            return b.execute(commandText, commandType, bound, commandTimeout, results, err);
        })) {
        if (!error_.isSet()) error_ = {-1, QStringLiteral("The command failed."), {}, true};
        return nullptr;
    }
    for (size_t i = 0; i < params_.size(); ++i) {
        auto& p = params_[i];
        if (p.direction != Direction::Input) p.value = bound[i].value;
    }
    results_ = std::move(results);
    for (const auto& r : results_)
        if (r && !r->columns().isEmpty()) return r;
    auto empty = std::make_shared<Recordset>();
    empty->close();
    return empty;
}

} // namespace db
