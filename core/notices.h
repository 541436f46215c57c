#pragma once
// The standard message texts, each with its exact trailing blanks: ten after a notice or an
// error, five after a question and after an editor's save refusal. Windows show these
// constants instead of typing the texts again.

#include <QString>

namespace core::notice {

// Empty lists.
inline const QString noRowsToModify = QStringLiteral("No hay registros para modificar.          ");
inline const QString noRowsToDelete = QStringLiteral("No hay registros para eliminar.          ");
inline const QString noRowsToConfigure = QStringLiteral("No hay registros para configurar.          ");
inline const QString noRowsToUpdate = QStringLiteral("No hay registros para actualizar.          ");
inline const QString noRowsToCopy = QStringLiteral("No hay registros para copiar.          ");
inline const QString noRowsToProcess = QStringLiteral("No hay registros para procesar.          ");
inline const QString noSelectedToProcess = QStringLiteral("No hay registros seleccionados para procesar.          ");
inline const QString noSelectedToDelete = QStringLiteral("No hay registros seleccionados para eliminar.          ");
inline const QString noData = QStringLiteral("No hay información.          ");

// Deleting.
inline const QString askDelete = QStringLiteral("¿Desea eliminar el registro seleccionado?     ");
inline const QString askDeleteSelected = QStringLiteral("¿Desea eliminar los registros seleccionados?     ");
inline const QString cannotDelete = QStringLiteral("Registro no puede ser eliminado.          ");
inline const QString processedCannotDelete = QStringLiteral("Registro ya procesado. No puede ser eliminado.     ");

// An editor's checks and save refusals.
inline const QString invalidAmount = QStringLiteral("Monto no es válido.          ");
inline const QString invalidFactor = QStringLiteral("Factor no es válido.          ");
inline const QString incompleteData = QStringLiteral("Datos incompletos. No se pudo actualizar el registro.     ");
inline const QString incompleteOrInvalid = QStringLiteral("Datos incompletos o inválidos. No se pudo actualizar el registro.     ");
inline const QString recordExists = QStringLiteral("Registro ya existe. No se pudo actualizar el registro.     ");
inline const QString codeExists = QStringLiteral("Código ya existe. No se pudo actualizar el registro.     ");
inline const QString alreadyProcessed = QStringLiteral("Registro ya procesado. No se pudo actualizar el registro.     ");

// A report window's criteria.
inline const QString invalidOptions = QStringLiteral("Opciones no son válidas.          ");

// The data path.
inline const QString noConnection = QStringLiteral("No hay conexión con el servidor.          ");
// A call asked for while another of the program's calls is still waiting for its answer.
inline const QString callUnderWay = QStringLiteral("Hay otra consulta en curso. Intente de nuevo cuando termine.          ");

} // namespace core::notice
