// The operator's manual in the program: the window frmguida ("guida") shows
// the pages of the manual (doc/manuale, compiled into the program), opened
// at the contents by the main window's "guida" and at a window's own section
// by F1 in that window. Nothing of it is built before it is asked for.
#pragma once

#include <QString>
#include <QStringList>

class Shell;

// Puts "guida" on the main window and makes frmguida known.
void installGuide(Shell& shell);

// Opens the guide, or brings it forward, at the section that tells of the
// window of that name; at the contents for a window the manual has no
// section of its own for, and for the guide itself.
void showGuideFor(Shell& shell, const QString& window);

// The page and anchor of a window's section, as "arco.html#frmarco".
QString guideTopic(const QString& window);
// Every page and anchor the program opens the guide at.
QStringList guideTopics();
