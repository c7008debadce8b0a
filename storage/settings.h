// The program's settings: velmora.conf, an INI file in the data folder (the
// working folder the launcher sets). Each group belongs to one part of the
// program ([officina], [aspetto], [esportazione], ...). A missing file reads
// as every setting at its default; the file is made only when a setting is
// written.
#pragma once

#include <QString>
#include <QVariant>

// The settings file of the working folder.
QString settingsPath();

// One setting, or `fallback` when the file or the key is missing.
QVariant readSetting(const QString& group, const QString& key, const QVariant& fallback = {});

// Writes one setting; the file is replaced whole, never left half written.
// Returns why it could not be written, in the operator's words; empty when
// it was.
QString writeSetting(const QString& group, const QString& key, const QVariant& value);
