// The program's command line: --version, --help and --officina-verifica,
// answered without a display; the high-contrast choice; the start error the
// launcher asks for; and a file for the bending plan's window, named with
// --piano or alone (a file manager's "Apri con"), which a program already
// running for the user is given instead (app/laterstarts.h). The toolkit's
// own options (-platform, -style, ...) stay accepted.
#pragma once

#include <QString>
#include <optional>

class QApplication;

// Answers --version, --help and --officina-verifica and ends the program,
// before any window or display exists; so too a start with a file that the
// program already running for the user takes (status 0). Otherwise returns
// and the program starts as usual. A start error is written on standard
// error here, before a display is needed.
void answerCommandLine(int argc, char** argv);

// What the operator (or the launcher) asked for on the command line.
struct CommandLine {
    std::optional<bool> contrast;  // --contrasto, --no-contrasto (the last one given)
    // --errore-avvio MOTIVO: the program only tells the operator, in a
    // window, that it cannot start and why (the launcher's way of showing
    // a data folder it cannot use), and ends with status 1.
    std::optional<QString> startError;
    // --piano FILE, or FILE alone: a plan file (.piano) or a DXF drawing to
    // open in the bending plan's window, as an absolute path.
    std::optional<QString> planFile;
};

// Once the toolkit has taken its own options: what the command line asks.
// Ends the program with a message on any option left that the program does
// not know.
CommandLine readCommandLine(const QApplication& application);

// Shows that the program cannot start, and why, in a window; returns the
// exit status 1 once the operator has closed it. Uses no working folder,
// record store or settings file.
int showStartError(const QString& reason);

// Whether the windows show in high contrast: as chosen on the command line,
// which is then remembered in velmora.conf ([aspetto] contrasto), or else as
// last remembered; off when never chosen.
bool chooseContrast(std::optional<bool> choice);
