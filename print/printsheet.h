// The print sheet, frmdruck: gathers the job's values with an order number
// and prints itself on a printer the operator chooses.
#pragma once

#include "print/printing.h"
#include "print/printpage.h"
#include "shell/form.h"

#include <functional>

class Shell;
class QPicture;
class QPrinter;

class PrintSheet : public Form {
    Q_OBJECT
public:
    // `notes` tells the printed page what other parts know of the job.
    explicit PrintSheet(Shell& shell, PageNotesSource notes = {});

    // The dialog that asks for the printer; tests put a chooser of their own.
    static void setPrinterChooser(PrinterChooser chooser);
    static bool askForPrinter(QPrinter& printer, QWidget* parent);

    // The file a print to PDF goes to unless the operator picks another: in
    // the working folder, named after the order number.
    static QString defaultPrintFile(const QString& orderNumber);

    // Copies the job's values onto the sheet: whenever the order field gains
    // the focus, and as the sheet opens.
    void fillFromJob();

private:
    void cancel();  // "interrompi"
    void print();   // "stampa"
    void printImage(QPrinter& printer);
    void tellPrintFailed();

    Shell& shell_;
    PageNotesSource notes_;
    QString printFailure_;  // why the last print failed, in the operator's words
};
