// The program's command line: --version and --help, and the high-contrast
// choice. The toolkit's own options (-platform, -style, ...) stay accepted.
#pragma once

#include <optional>

class QApplication;

// Answers --version and --help and ends the program, before any window or
// display exists; otherwise returns and the program starts as usual.
void answerCommandLine(int argc, char** argv);

// What the operator asked for on the command line.
struct CommandLine {
    std::optional<bool> contrast;  // --contrasto, --no-contrasto (the last one given)
};

// Once the toolkit has taken its own options: the operator's choices. Ends
// the program with a message on any option left that the program does not
// know.
CommandLine readCommandLine(const QApplication& application);

// Whether the windows show in high contrast: as chosen on the command line,
// which is then remembered in velmora.conf ([aspetto] contrasto), or else as
// last remembered; off when never chosen.
bool chooseContrast(std::optional<bool> choice);
