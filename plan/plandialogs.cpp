/*
 * Asks the operator for a file, a drawing unit or a path in modal Qt dialogs, and lets a caller
 * replace any of these questions with a function of its own. The functions in use sit in one
 * static record that planDialogs() hands out and setPlanDialogs() overwrites. An empty replacement
 * falls back to the built-in dialog, so the record's entries stay callable.
 */
#include "plan/plandialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

QString chooseFile(QWidget* parent, const QString& title, const QString& filter, const QString& proposed, bool save)
{
    QFileDialog dialog(parent, title, proposed, filter);
    dialog.setObjectName(QStringLiteral("sceltafile"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The suffix is added to a name typed without one: "arco" comes back as "arco.piano".
    if (save)
        dialog.setDefaultSuffix(QStringLiteral("piano"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

std::optional<dxf::Unit> chooseUnit(QWidget* parent, const QString& question)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("unità del disegno"), question, QMessageBox::NoButton,
                    parent);
    box.setObjectName(QStringLiteral("sceltaunita"));
    std::vector<std::pair<QPushButton*, dxf::Unit>> buttons;
    for (dxf::Unit unit : {dxf::Unit::Millimetre, dxf::Unit::Centimetre, dxf::Unit::Metre, dxf::Unit::Inch})
        buttons.emplace_back(box.addButton(dxf::unitName(unit), QMessageBox::AcceptRole), unit);
    box.setDefaultButton(buttons.front().first);
    box.addButton(QStringLiteral("annulla"), QMessageBox::RejectRole);
    box.exec();
    // "annulla" or closing the box matches none of the unit buttons, so the loop ends without a
    // unit and the answer is nothing.
    for (const auto& [button, unit] : buttons)
        if (box.clickedButton() == button)
            return unit;
    return std::nullopt;
}

int choosePath(QWidget* parent, const QStringList& paths)
{
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("sceltapercorso"));
    dialog.setWindowTitle(QStringLiteral("percorsi del disegno"));
    dialog.setLabelText(QStringLiteral("Il disegno ha più percorsi separati: quale è il pezzo?"));
    dialog.setComboBoxItems(paths);
    dialog.setComboBoxEditable(false);
    dialog.setOkButtonText(QStringLiteral("importa"));
    dialog.setCancelButtonText(QStringLiteral("annulla"));
    if (dialog.exec() != QDialog::Accepted)
        return -1;
    // The path is found again by its text, so two equal descriptions would both give the first
    // one's index; the descriptions must differ, as they do when they begin with the path's
    // number.
    return int(paths.indexOf(dialog.textValue()));
}

PlanDialogs& dialogs()
{
    static PlanDialogs in{&chooseFile, &chooseUnit, &choosePath};
    return in;
}

}  // namespace

const PlanDialogs& planDialogs() { return dialogs(); }

void setPlanDialogs(const PlanDialogs& given)
{
    PlanDialogs& in = dialogs();
    in.file = given.file ? given.file : &chooseFile;
    in.unit = given.unit ? given.unit : &chooseUnit;
    in.path = given.path ? given.path : &choosePath;
}
