// Printing what the program draws: the operator chooses the printer, and
// pages recorded as pictures of vector text and shapes (never a window's
// bitmap) are played onto it, a picture a page. A picture keeps the screen's
// resolution and is scaled to the printer's on playback.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QPicture;
class QPrinter;
class QRectF;
class QWidget;

// Asks the operator for a printer; false when the operator cancels.
using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;

// The printer-selection dialog: titled "Drucken", all pages, no page range.
bool askForPrinter(QPrinter& printer, QWidget* parent);

// The chooser the program asks through: the dialog, unless a test puts its
// own; an empty chooser puts the dialog back.
void setPrinterChooser(PrinterChooser chooser);

// Asks through the chooser in use, for every page. Where the system has no
// printer at all only a PDF file can be chosen: `proposedFile` is proposed,
// so that accepting the dialog as it opens writes it.
bool choosePrinter(QPrinter& printer, QWidget* parent, const QString& proposedFile);

// The part of the page that can be printed on, in the units of a picture
// recorded on the screen, from the picture's origin.
QRectF pictureArea(QPrinter& printer);

// Plays each picture onto a page of its own. A print to a PDF file is
// written under a temporary name in the same folder, checked whole, and only
// then takes its name (Qt's PDF output does not report a failed write).
// Returns why the print failed, in the operator's words; empty when printed.
QString printPictures(QPrinter& printer, const std::vector<QPicture>& pages);
