// Files that appear whole or not at all: written under a temporary name in
// the folder of their final name, then given that name in one step.
#pragma once

#include <QString>

// Makes an empty temporary file beside path, named after it with the
// program's own mark, and returns its name; empty when the folder refuses it.
QString reserveTemporaryFile(const QString& path);

// Gives a finished temporary file its final name, with the permissions any
// new file of this user gets, and makes the name durable. Replaces a file
// already under the name only when told to; false when the name cannot be
// given (the temporary file is then left for the caller).
bool publishFile(const QString& temporary, const QString& path, bool replace);

// Removes temporary files of the program's own naming beside path, left by
// a run that ended before it could give them their name.
void removeLeftoverFiles(const QString& path);
