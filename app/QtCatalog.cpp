/*
 * Answers core's message lookups through Qt's translators.
 */
#include "QtCatalog.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

std::string QtCatalog::find(std::string_view context, std::string_view english) const
{
    // A string_view need not end in a null, which translate() relies on.
    const std::string key(context);
    const std::string source(english);
    const QString translated = QCoreApplication::translate(key.c_str(), source.c_str());
    // translate() gives back the source when it finds nothing; empty reports that.
    if (translated == QString::fromUtf8(source.data(), static_cast<qsizetype>(source.size())))
        return {};
    return translated.toStdString();
}

void UseTranslations(const QString& folder)
{
    // Static, because Qt keeps the pointer after this returns.
    static QTranslator translator;
    static const QtCatalog catalog;
    if (translator.load(QLocale(), QStringLiteral("divaro"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(&translator);
    divaro::InstallCatalog(&catalog);
}
