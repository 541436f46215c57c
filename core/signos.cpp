#include "core/signos.h"

#include "core/amounts.h"

namespace core {

QString zodiacNames[12];
QString cachoNames[3];
QList<int> symbolCodes;
QStringList symbolNumbers;
QStringList symbolNames;

namespace {

const char* const kZodiac[12] = {"Aries", "Tauro", "Geminis", "Cancer", "Leo", "Virgo",
                                 "Libra", "Escorpio", "Sagitario", "Capricornio", "Acuario", "Piscis"};
const char* const kCacho[3] = {"MedioCacho", "ConCacho", "DobleCacho"};
const char* const kAnimals[32] = {
    "Pajaro", "Lechuza", "Caiman", "Cochino", "Arana", "Culebra", "Perro", "Raton",
    "Pavo", "Pato", "Paloma", "Mariposa", "Rana", "Caballo", "Chivo", "Zorro",
    "Garza", "Gallo", "Oso", "Tortuga", "Burro", "Alacran", "Mono", "Pescado",
    "Tigre", "Leon", "Gato", "Perico", "Venado", "Conejo", "Toro", "Gallina"};

bool isText(const QVariant& v)
{
    return v.isValid() && !v.isNull() && v.typeId() == QMetaType::QString;
}

} // namespace

void clearSymbols()
{
    symbolCodes.clear();
    symbolNumbers.clear();
    symbolNames.clear();
}

void cargar_signos()
{
    for (int i = 0; i < 12; ++i) zodiacNames[i] = QString::fromLatin1(kZodiac[i]);
    for (int i = 0; i < 3; ++i) cachoNames[i] = QString::fromLatin1(kCacho[i]);
}

std::optional<QString> tipo_jugada(const QVariant& numero, const QVariant&)
{
    if (!numero.isValid() || numero.isNull()) return std::nullopt;
    const QString n = numero.toString().trimmed();
    switch (n.size()) {
    case 2: return QStringLiteral("R");
    case 3: return n.at(2).isDigit() && n.at(2).unicode() < 128 ? QStringLiteral("T") : QStringLiteral("Y");
    case 4: return n.at(3).isDigit() && n.at(3).unicode() < 128 ? QStringLiteral("L") : QStringLiteral("Z");
    case 6: return QStringLiteral("M");
    default: return std::nullopt;
    }
}

QString letra_signo(const QVariant& nombre)
{
    if (!isText(nombre)) return QString(QStringLiteral(""));
    const QString n = nombre.toString();
    for (int i = 0; i < 12; ++i)
        if (n == QLatin1String(kZodiac[i])) return QString(QChar(u'A' + i));
    for (int i = 0; i < 3; ++i)
        if (n == QLatin1String(kCacho[i])) return QString(QChar(u'A' + i));
    return QStringLiteral("");
}

QString nombre_signo(const QVariant& letra, const QVariant& tipo)
{
    const QString blank(11, QLatin1Char(' '));
    bool zodiac = false;
    if (!tipo.isValid() || tipo.isNull()) {
        zodiac = false;  // a missing kind reads as the cacho signs
    } else if (tipo.typeId() == QMetaType::QString) {
        const QString t = tipo.toString().trimmed();
        if (t.isEmpty()) {
            zodiac = true;
        } else {
            bool ok = false;
            const double v = t.toDouble(&ok);
            if (!ok) return blank;
            zodiac = v < 2;
        }
    } else {
        bool ok = false;
        const double v = tipo.toDouble(&ok);
        if (!ok) return blank;
        zodiac = v < 2;
    }
    if (!isText(letra)) return blank;
    const QString l = letra.toString();
    if (l.size() != 1) return blank;
    const int i = l.at(0).unicode() - u'A';
    if (zodiac && i >= 0 && i < 12) return rellenar_der(QString::fromLatin1(kZodiac[i]), 11);
    if (!zodiac && i >= 0 && i < 3) return rellenar_der(QString::fromLatin1(kCacho[i]), 11);
    return blank;
}

QString nombre_animal(const QVariant& numero)
{
    if (!isText(numero)) return QStringLiteral("");
    const QString n = numero.toString();
    if (n.size() != 2 || !n.at(0).isDigit() || !n.at(1).isDigit()) return QStringLiteral("");
    const int k = (n.at(0).unicode() - u'0') * 10 + (n.at(1).unicode() - u'0');
    if (k < 1 || k > 32) return QStringLiteral("");
    return QString::fromLatin1(kAnimals[k - 1]);
}

namespace {
// The index of a number's row in the symbol table of the given code; -1 for none.
qsizetype symbolRow(const QVariant& codsim, const QVariant& numero)
{
    if (!codsim.isValid() || codsim.isNull() || !numero.isValid() || numero.isNull()) return -1;
    bool ok = false;
    const double code = codsim.typeId() == QMetaType::QString ? codsim.toString().trimmed().toDouble(&ok)
                                                               : codsim.toDouble(&ok);
    if (!ok) return -1;
    // A table whose lists differ in length was loaded wrongly: nothing in it is trusted.
    if (symbolCodes.isEmpty() || symbolNumbers.size() != symbolCodes.size()
        || symbolNames.size() != symbolCodes.size())
        return -1;
    QString key = numero.toString().trimmed();
    if (key == QLatin1String("0-") || key == QLatin1String("0a")) key = QStringLiteral("0");
    for (qsizetype i = 0; i < symbolCodes.size(); ++i)
        if (symbolCodes.at(i) == code && symbolNumbers.at(i) == key) return i;
    return -1;
}
} // namespace

QString nombre_simbolo(const QVariant& codsim, const QVariant& numero)
{
    const qsizetype row = symbolRow(codsim, numero);
    if (row < 0) return QString(10, QLatin1Char(' '));
    return rellenar_der(symbolNames.at(row).left(10), 10);
}

QString storedSymbolName(const QVariant& codsim, const QVariant& numero)
{
    const qsizetype row = symbolRow(codsim, numero);
    return row < 0 ? QString() : symbolNames.at(row).trimmed();
}

QString symbolNumberText(const QVariant& codsim, QString numero)
{
    if (numero.contains(QLatin1String("0a"))) {
        numero.replace(QLatin1String("0a"), QLatin1String("0"));
    } else if (numero.contains(QLatin1String("99"))) {
        // Compared whole: two names alike in their first ten characters are still two symbols.
        const QString ninetyNine = storedSymbolName(codsim, QStringLiteral("99"));
        if (!ninetyNine.isEmpty() && ninetyNine == storedSymbolName(codsim, QStringLiteral("0")))
            numero.replace(QLatin1String("99"), QLatin1String("0"));
    }
    return numero + QStringLiteral("-") + nombre_simbolo(codsim, numero);
}

} // namespace core
