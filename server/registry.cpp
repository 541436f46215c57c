// The procedures, schema steps and demo data each module registers, and the makers of
// their parameter and column descriptions.

#include "server/serverparts.h"

#include "platform/db/procedures.h"

namespace server {

std::map<QString, ProcedureInfo>& procedures()
{
    static std::map<QString, ProcedureInfo> m;
    return m;
}
std::vector<std::pair<QString, std::vector<std::function<void(Call&)>>>>& schemas()
{
    static std::vector<std::pair<QString, std::vector<std::function<void(Call&)>>>> v;
    return v;
}
std::vector<Demo>& demos()
{
    static std::vector<Demo> v;
    return v;
}

Param in(db::DataType type, int size) { return Param{type, db::Direction::Input, size}; }
Param out(db::DataType type, int size) { return Param{type, db::Direction::Output, size}; }
Column col(const QString& name) { return Column{name}; }
Column chr(const QString& name, int width) { return Column{name, ColumnType::Char, width}; }
Column vchr(const QString& name, int width) { return Column{name, ColumnType::VarChar, width}; }
Column tiny(const QString& name) { return Column{name, ColumnType::TinyInt}; }
Column num(const QString& name) { return Column{name, ColumnType::Int}; }
Column big(const QString& name) { return Column{name, ColumnType::BigInt}; }
Column real4(const QString& name) { return Column{name, ColumnType::Real}; }
Column flt(const QString& name) { return Column{name, ColumnType::Float}; }
Column dec(const QString& name, int precision, int scale)
{
    return Column{name, ColumnType::Decimal, 0, qBound(1, precision, 38), qBound(0, scale, qBound(1, precision, 38))};
}
Column dat(const QString& name) { return Column{name, ColumnType::DateTime}; }

void registerProcedure(const QString& name, std::vector<Signature> forms, Procedure fn)
{
    procedures()[db::bareProcedureName(name)] = ProcedureInfo{std::move(forms), std::move(fn)};
}

QStringList procedureNames()
{
    QStringList names;
    for (const auto& [name, info] : procedures()) names << name;
    return names;
}

void registerSchema(const QString& module, std::vector<std::function<void(Call&)>> steps)
{
    schemas().emplace_back(module, std::move(steps));
}

void registerDemoData(const QString& module, int order, std::function<void(Call&)> fill)
{
    demos().push_back(Demo{module, order, std::move(fill)});
}

} // namespace server
