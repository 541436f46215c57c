#include "core/globals.h"

namespace core {

QString groupCode;
QString groupName;
QDate workDate;
double SYSTEM_MOD = 100000000.0;
double JUGADA_SYS = 100000000.0;
int ZORDER_SYS = 0;
QString FACTOR_VEN;
int pollCounter = 10;
QString loginUser;
int formMode = 0;
int groupAccountKind = 0;

const QString productName = QStringLiteral("PLEXA");
// The project's version (CMakeLists.txt), its fourth part the build.
const QString versionNumber = QStringLiteral(PLEXA_VERSION_NUMBER);
const QString versionBuild = QStringLiteral(PLEXA_VERSION_BUILD);
QString applicationName;
QString brandText;

int printerIndex = -1;
QString printMode;
QString cox_serv, cox_port, cox_dtbs, cox_dtb1, cox_dtb2, cox_dtb3;

QString serverAddress, serverPort, dbUser, dbPassword, databaseName, workstationId, dataCode;
int connectionLost = 0;

void resetGlobals()
{
    groupCode.clear();
    groupName.clear();
    workDate = QDate();
    SYSTEM_MOD = 100000000.0;
    JUGADA_SYS = 100000000.0;
    ZORDER_SYS = 0;
    FACTOR_VEN.clear();
    pollCounter = 10;
    loginUser.clear();
    formMode = 0;
    groupAccountKind = 0;
    applicationName.clear();
    brandText.clear();
    printerIndex = -1;
    printMode.clear();
    cox_serv.clear(); cox_port.clear(); cox_dtbs.clear(); cox_dtb1.clear(); cox_dtb2.clear(); cox_dtb3.clear();
    serverAddress.clear(); serverPort.clear(); dbUser.clear(); dbPassword.clear(); databaseName.clear();
    workstationId.clear(); dataCode.clear();
    connectionLost = 0;
}

} // namespace core
