// The set-up dialogs: each asks for one or two base data of the job and hands
// what its value fields show to the main window. Three of them list their
// records from a store, bound to the value fields.
//
// One class serves all four; what sets them apart is data.
#pragma once

#include "recordstore.h"
#include "shell/form.h"

#include <memory>

class Shell;

// A value field, the store column it shows, and where "OK" hands it over.
struct ValueField {
    const char* field;
    const char* column;     // nullptr in a dialog without a store
    const char* mainField;  // the main window's field that receives the text
    const char* mainLabel;  // the main window's label made visible
};

struct DialogDescription {
    FormSettings settings;
    std::vector<Control> controls;
    std::vector<ValueField> values;
    const char* focusOnOpen;          // the control that takes the focus when the dialog opens
    const char* mainButton;           // the main window's button that opens it
    Art (*picture)() = nullptr;       // the drawing of Picture1, if the dialog has one
    const char* storeFile = nullptr;  // the record store, if the dialog has one
    const char* storeTable = nullptr;
};

class SetupDialog : public Form {
    Q_OBJECT
public:
    SetupDialog(Shell& shell, const DialogDescription& description);
    ~SetupDialog() override;

    RecordStore* recordStore() const { return store_.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void confirm();       // "OK"
    void addRecord();     // "nuovo"
    void deleteRecord();  // "eliminare"
    void tellImport();    // the message of the store's import
    RecordStore& store() const;

    Shell& shell_;
    const DialogDescription& description_;
    std::unique_ptr<RecordStore> store_;
    bool storeReported_ = false;
    bool closing_ = false;  // the dialog is being closed
};

// The value fields of a dialog's form bound to the columns of its store.
std::vector<RecordStore::Binding> storeBindings(Form& form, const DialogDescription& description);

// A message about a record store that waits for nobody, above its owner
// window and discarded with it.
void showStoreMessage(QWidget* owner, const QString& title, const QString& text);

// Opens the dialog, or brings it forward as it was, and gives the focus to
// its first control.
void openSetupDialog(Shell& shell, const DialogDescription& description);

// Runs what whenStoreDialogShown() asked for, as a store dialog is shown.
void storeDialogShown(const QString& file, QWidget* dialog);
