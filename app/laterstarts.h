// One program per user opens the files later starts name: a start with a
// file (what the file manager's "Apri con" runs) while the program runs
// hands the file to the running program, which opens it, and ends. The two
// meet on a local socket in the user's runtime folder ($XDG_RUNTIME_DIR,
// which only the user can enter), named with the user's id.
//
// A later start says "velmora-apri", a line, and the file's absolute path, a
// line, in UTF-8; the running program answers "aperto" and a line once it has
// taken the file. Starts without a file start a program of their own, as
// always.
#pragma once

#include <QString>
#include <functional>

class QObject;

// The socket's path for this user.
QString laterStartsSocket();

// A start with a file: hands the file to the program running for the user.
// True when that program has taken it; false when none answers (this start
// then opens the file itself).
bool handOverToRunningProgram(const QString& file);

// The running program takes the files of later starts and gives each to
// `open` on the window thread, while `owner` lives. Nothing is taken where
// another program of the user takes them already.
void takeLaterStarts(QObject* owner, std::function<void(const QString& file)> open);
