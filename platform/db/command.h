#pragma once
// ADO-like Command: text, type, time-out and a parameter list bound by position (the return
// value first). Executing records its failure instead of throwing.

#include "platform/db/connection.h"

namespace db {

class Command {
public:
    Connection* activeConnection = nullptr;
    QString commandText;
    CommandType commandType = CommandType::StoredProcedure;
    int commandTimeout = 30;
    // Before sending, check that the link is still there; a dead link fails the execution
    // as one that never reached the server (what a write that must not run twice needs).
    bool checkLinkFirst = false;

    // Parameters
    Parameter& append(const QString& name, DataType type, Direction dir, int size = 0,
                      const QVariant& value = QVariant());
    void remove(const QString& name);
    void clearParameters() { params_.clear(); }
    Parameter* item(int position);
    Parameter* item(const QString& name);
    int count() const { return int(params_.size()); }
    ParameterList& parameters() { return params_; }

    // Runs the command. On success returns the first result set that has columns (empty and
    // closed when the command returns none); outputs and the return value are then readable.
    // On failure returns nullptr, records error(), and every output and the return value
    // read as null.
    RecordsetPtr execute();
    // Every result set of the last successful execution.
    const std::vector<RecordsetPtr>& results() const { return results_; }

    const Error& error() const { return error_; }

private:
    ParameterList params_;
    std::vector<RecordsetPtr> results_;
    Error error_;
};

} // namespace db
