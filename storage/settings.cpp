/*
 * Reads and writes single values of an INI file, opening it by path on each call and keeping no
 * state of its own in between.
 */
#include "storage/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

QString key(const QString& group, const QString& name) { return group + QLatin1Char('/') + name; }

}  // namespace

QString settingsPath() { return QDir::current().absoluteFilePath(QStringLiteral("velmora.conf")); }

QVariant readSetting(const QString& group, const QString& name, const QVariant& fallback)
{
    if (!QFileInfo::exists(settingsPath()))
        return fallback;
    const QSettings settings(settingsPath(), QSettings::IniFormat);
    return settings.value(key(group, name), fallback);
}

QString writeSetting(const QString& group, const QString& name, const QVariant& value)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    // The constructor has already parsed the file, so damage shows here, before anything is
    // changed.
    if (settings.status() == QSettings::FormatError)
        return QStringLiteral("il file delle impostazioni \"%1\" è danneggiato e non viene modificato")
            .arg(QDir::toNativeSeparators(settingsPath()));
    settings.setValue(key(group, name), value);
    // Forces the write now; left to the destructor, a failure would come too late for the returned
    // text.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return QStringLiteral("il file delle impostazioni \"%1\" non può essere scritto")
            .arg(QDir::toNativeSeparators(settingsPath()));
    return {};
}
