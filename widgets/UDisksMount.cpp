/*
 * Asks the UDisks2 service over D-Bus to mount or unmount block devices given by kernel name. Both
 * functions give up early on an empty list or a missing service, then make one blocking call per
 * name. Mounting ends at the first success, while unmounting goes on through the list and ends
 * early only at a real refusal.
 */
#include "UDisksMount.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

#include <cctype>

namespace divaro {

namespace {

const char* const Service = "org.freedesktop.UDisks2";
// Applies to each call, so two names can hold the caller for up to 30 seconds.
constexpr int MountTimeoutMs = 15000;

// UDisks2 names a block device's object after its kernel name, with every byte
// other than a letter or digit written as _XX.
QString ObjectPath(const std::string& kernelName)
{
    QString path = QStringLiteral("/org/freedesktop/UDisks2/block_devices/");
    // Unsigned, because isalnum must not be given a negative value. "dm-0" ends up as "dm_2d0".
    for (unsigned char c : kernelName) {
        if (std::isalnum(c))
            path += QLatin1Char(char(c));
        else
            path += QStringLiteral("_%1").arg(unsigned(c), 2, 16, QLatin1Char('0'));
    }
    return path;
}

bool ServiceRuns(QDBusConnection& bus)
{
    // interface() is null without a connection, hence the order. A service that the bus could
    // start on demand but that is not running counts as missing.
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QString::fromLatin1(Service)).value();
}

}  // namespace

std::string MountThroughUDisks(const std::vector<std::string>& kernelNames)
{
    if (kernelNames.empty())
        return {};
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!ServiceRuns(bus))
        return {};
    for (const std::string& name : kernelNames) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(Service), ObjectPath(name),
            QStringLiteral("org.freedesktop.UDisks2.Filesystem"), QStringLiteral("Mount"));
        call << QVariantMap{{QStringLiteral("auth.no_user_interaction"), true}};
        const QDBusMessage reply = bus.call(call, QDBus::Block, MountTimeoutMs);
        // Mount answers with the mount point as its first argument; an error or a timeout moves on
        // to the next name.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            return reply.arguments().constFirst().toString().toStdString();
    }
    return {};
}

bool UnmountThroughUDisks(const std::vector<std::string>& kernelNames)
{
    if (kernelNames.empty())
        return false;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!ServiceRuns(bus))
        return false;
    bool unmounted = false;
    for (const std::string& name : kernelNames) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(Service), ObjectPath(name),
            QStringLiteral("org.freedesktop.UDisks2.Filesystem"), QStringLiteral("Unmount"));
        call << QVariantMap{{QStringLiteral("auth.no_user_interaction"), true}};
        const QDBusMessage reply = bus.call(call, QDBus::Block, MountTimeoutMs);
        // The three errors below mean that there was nothing to unmount, so the loop goes on. Any
        // other ends it with false, even when an earlier name was already unmounted.
        if (reply.type() == QDBusMessage::ReplyMessage)
            unmounted = true;
        else if (reply.errorName() != QStringLiteral("org.freedesktop.UDisks2.Error.NotMounted") &&
                 reply.errorName() != QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod") &&
                 reply.errorName() != QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"))
            return false;  // still mounted (busy, refused): the flush alone
    }
    return unmounted;
}

}  // namespace divaro
