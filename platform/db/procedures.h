#pragma once
// The system's stored procedures and which of them change data. The call pattern never
// executes a changing procedure twice for one call; the stand-in runs only those inside a
// transaction of their own. A name the system does not know counts as changing data.

#include <QString>
#include <span>

namespace db {

struct ProcedureKind {
    const char* name;  // bare, lower-case
    bool writes;
};

// Every procedure of the system, each once.
std::span<const ProcedureKind> systemProcedures();

// A procedure's bare name: without database and schema ("dbo.actven", "[dbo].[ActVen]" give
// "actven"), lower-case.
QString bareProcedureName(const QString& name);

bool isSystemProcedure(const QString& name);
// True for a procedure that changes data, and for any name that is not the system's.
bool procedureWrites(const QString& name);

} // namespace db
