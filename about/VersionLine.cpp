/*
 * Formats the version line in two steps: the overload taking a file stamp turns its time into
 * local time, then hands over to the other, which builds the text and appends the details it was
 * given.
 */
#include "VersionLine.h"

#include <QCoreApplication>
#include <QStringList>
#include <chrono>

QString VersionLine(const divaro::VersionInfo& version, const std::optional<QDateTime>& modified,
                    const std::optional<std::int64_t>& length, const QLocale& locale)
{
    // Each arg() fills the lowest-numbered marker left, so the order major, minor, revision
    // matters.
    QString line = QCoreApplication::translate("VersionLine", "Version %1.%2.%3")
                       .arg(version.major)
                       .arg(version.minor, 2, 10, QLatin1Char('0'))
                       .arg(version.revision, 4, 10, QLatin1Char('0'));

    QStringList details;
    if (modified && modified->isValid()) {
        details << locale.toString(modified->date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                       modified->time().toString(QStringLiteral("HH:mm"));
    }
    if (length) {
        details << QCoreApplication::translate("VersionLine", "%1 bytes.").arg(*length);
    }
    // With neither a date nor a length, no empty parentheses are added.
    if (!details.isEmpty()) {
        line += QStringLiteral(" (") + details.join(QStringLiteral(" - ")) + QLatin1Char(')');
    }
    return line;
}

QString VersionLine(const divaro::VersionInfo& version, const divaro::FileStamp& stamp)
{
    std::optional<QDateTime> modified;
    if (stamp.modified) {
        // Cut to whole milliseconds, the unit that fromMSecsSinceEpoch() takes.
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(stamp.modified->time_since_epoch());
        modified = QDateTime::fromMSecsSinceEpoch(ms.count()).toLocalTime();
    }
    return VersionLine(version, modified, stamp.length, QLocale::system());
}
