#include "setup.h"

#include "recordstore.h"
#include "setupart.h"
#include "setupdialog.h"
#include "shell/jobfields.h"
#include "shell/shell.h"
#include "storage/storefile.h"

#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace {

const QColor kBackground(128, 128, 255);

// Value fields: right-aligned, starting at "0", their whole text selected
// whenever they gain the focus.
#define VALUE "right selectall enter=Command1"
#define OK "bg=0,255,0 tab=0"
// The buttons of the record list.
#define ADDS QStringLiteral("aggiunge una riga all'elenco")
#define DELETES QStringLiteral("elimina dall'archivio la riga scelta nell'elenco")

const DialogDescription kMaterial{
    {"frmm", QStringLiteral("MATERIALE"), 4752, 1932, kBackground, 7068, 840},
    {
        {Kind::Label, "Label1", "diametro tubo / altezza profilato mm.:", 120, 120, 3975, 255},
        {Kind::Field, "material", "0", 3720, 120, 975, 285, VALUE " tab=1"},
        {Kind::Button, "Command1", "OK", 3840, 1440, 855, 375, OK},
    },
    {{"material", nullptr, jobfield::kMaterial, jobfield::kMaterialLabel}},
    "material",
    "material",
};

const DialogDescription kMachine{
    {"frmmas", QStringLiteral("macchina"), 4752, 4212, kBackground, 7068, 840},
    {
        {Kind::Label, "Label1", "prego indicare l'interasse (mm) tra i due rulli inferiori (da centro a centro rulli):",
         120, 120, 3135, 615, "right wrap"},
        {Kind::Field, "maschine", "0", 3600, 240, 975, 285, VALUE " tab=1"},
        {Kind::Picture, "Picture1", "disegno dell'interasse tra i rulli inferiori", 2880, 720, 708, 924, "tab=3"},
        {Kind::Button, "Command1", "OK", 3840, 1440, 855, 375, OK},
        {Kind::Grid, "DataGrid1", "elenco delle macchine", 120, 2160, 3495, 1335},
        {Kind::Button, "neu", "nuovo", 3720, 2280, 975, 255, "tab=5", "", {}, ADDS},
        {Kind::Button, "loeschen", "eliminare", 3720, 3120, 975, 255, "tab=6", "", {}, DELETES},
    },
    {{"maschine", kMachineStore.columns[0], jobfield::kSpan, jobfield::kSpanLabel}},
    "Command1",
    "maschine",
    machineRollsArt,
    kMachineStore.file,
    kMachineStore.table,
};

const DialogDescription kRolls{
    {"frmrol", QStringLiteral("rulli"), 4752, 4308, kBackground, 7068, 840},
    {
        {Kind::Label, "Label1", "raggio interno dei rulli mm.:", 120, 120, 3015, 255},
        {Kind::Field, "rolle", "0", 3720, 120, 975, 285, VALUE " tab=1"},
        {Kind::Picture, "Picture1", "disegno del raggio interno dei rulli", 2040, 600, 1380, 948, "tab=3"},
        {Kind::Button, "Command1", "OK", 3840, 1440, 855, 375, OK},
        {Kind::Grid, "DataGrid1", "elenco dei rulli", 120, 2160, 3495, 1335},
        {Kind::Button, "neu", "nuovo", 3720, 2280, 975, 255, "tab=5", "", {}, ADDS},
        {Kind::Button, "loeschen", "eliminare", 3720, 3120, 975, 255, "tab=6", "", {}, DELETES},
    },
    {{"rolle", kRollStore.columns[0], jobfield::kRoll, jobfield::kRollLabel}},
    "Command1",
    "rolle",
    rollSectionArt,
    kRollStore.file,
    kRollStore.table,
};

const DialogDescription kArcMeter{
    {"frmwkz", QStringLiteral("archimetro"), 5820, 6516, kBackground, 6060, 840},
    {
        {Kind::Label, "Label1", "indicare la corda dell'archimetro mm.:", 120, 120, 3975, 255},
        {Kind::Field, "bruecke", "0", 3600, 120, 975, 285, VALUE " tab=1"},
        {Kind::Label, "Label2", "spessore da dedurre, se eventualemente la misurazione inizia sopra lo 0", 120, 600,
         3135, 495, "wrap"},
        {Kind::Field, "abzug", "0", 3600, 600, 975, 285, VALUE " tab=4"},
        {Kind::Button, "Command1", "OK", 3720, 1080, 855, 375, OK},
        {Kind::Picture, "Picture1", "disegno della corda e dello spessore dell'archimetro", 120, 1560, 3588, 2292,
         "tab=5"},
        {Kind::Grid, "DataGrid1", "elenco degli archimetri", 120, 4560, 5655, 1335},
        {Kind::Button, "neu", "nuova", 120, 6240, 975, 255, "tab=7", "", {}, ADDS},
        {Kind::Button, "loeschen", "eliminare", 4680, 6240, 975, 255, "tab=6", "", {}, DELETES},
    },
    {{"bruecke", kArcMeterStore.columns[0], jobfield::kChord, jobfield::kChordLabel},
     {"abzug", kArcMeterStore.columns[1], jobfield::kThickness, jobfield::kThicknessLabel}},
    "Command1",
    "werkzeug",
    arcMeterArt,
    kArcMeterStore.file,
    kArcMeterStore.table,
};

#undef VALUE
#undef OK
#undef ADDS
#undef DELETES

const DialogDescription* const kDialogs[] = {&kMaterial, &kMachine, &kRolls, &kArcMeter};

}  // namespace

void installSetup(Shell& shell)
{
    for (const DialogDescription* d : kDialogs) {
        shell.windows().define(QString::fromUtf8(d->settings.name), [&shell, d] { return new SetupDialog(shell, *d); });
        QObject::connect(shell.main().button(d->mainButton), &QPushButton::clicked, &shell.main(),
                         [&shell, d] { openSetupDialog(shell, *d); });
    }
}

std::vector<std::function<void()>> recordStoreWarmUp()
{
    // The database driver, and a store for each store dialog in a temporary
    // folder of the warm-up's own; then each store dialog's layout, picture
    // and store, built but never shown nor made known to the window list,
    // listed and drawn off screen: the first dialog whole, the others only
    // their picture (their grids, fields and buttons draw as the first
    // one's did); last the glyphs of the grids' fonts. The first real dialog
    // finds its controls' styles, fonts, drawing and database ready. Each
    // step takes a few milliseconds; the folder goes last.
    auto folder = std::make_shared<std::unique_ptr<QTemporaryDir>>();  // made by the first step
    const auto storeIn = [folder](const DialogDescription* d) {
        return *folder ? (*folder)->filePath(QString::fromLatin1(d->storeFile)) : QString();
    };
    std::vector<std::function<void()>> tasks{[folder, storeIn] {
        prepareStoreDriver();
        *folder = std::make_unique<QTemporaryDir>();
        for (const DialogDescription* d : kDialogs) {
            QStringList columns;
            for (const ValueField& v : d->values)
                if (v.column)
                    columns << QString::fromLatin1(v.column);
            if (d->storeFile && (*folder)->isValid())
                makeRehearsalStore(storeIn(d), d->storeTable, columns);
        }
    }};
    // A store dialog built and its store listed; then drawn and dropped.
    struct Rehearsal {
        std::unique_ptr<Form> form;
        std::unique_ptr<RecordStore> store;  // dropped before the form and its grid
        ~Rehearsal() { store.reset(); }
    };
    bool first = true;
    for (const DialogDescription* d : kDialogs) {
        if (!d->storeFile)
            continue;
        auto rehearsal = std::make_shared<Rehearsal>();
        tasks.push_back([d, storeIn, rehearsal] {
            rehearsal->form = std::make_unique<Form>(d->settings, d->controls);
            Form& form = *rehearsal->form;
            form.setObjectName(QStringLiteral("prova ") + form.objectName());  // not taken for the dialog itself
            if (d->picture)
                form.setPicture("Picture1", d->picture());
            if (!storeIn(d).isEmpty() && QFileInfo::exists(storeIn(d)))
                rehearsal->store =
                    rehearseStore(form.grid("DataGrid1"), storeIn(d), d->storeTable, storeBindings(form, *d));
        });
        tasks.push_back([d, rehearsal, whole = first] {
            if (Form* form = rehearsal->form.get())
                (void)(whole || !d->picture ? form : form->control("Picture1"))->grab();
            rehearsal->store.reset();
            rehearsal->form.reset();
        });
        first = false;
    }
    // A window is drawn into a picture with or without transparency: the
    // glyphs of each kind, a step each.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied})
        tasks.push_back([format] {
            Form form(kMachine.settings, kMachine.controls);
            prepareGridGlyphs(form.grid("DataGrid1"), format);
        });
    tasks.push_back([folder]() mutable { folder.reset(); });
    return tasks;
}

static const DialogDescription* dialogOfStore(const QString& file)
{
    for (const DialogDescription* d : kDialogs)
        if (d->storeFile && file == QLatin1String(d->storeFile))
            return d;
    return nullptr;
}

QWidget* storeDialog(Shell& shell, const QString& file)
{
    const DialogDescription* d = dialogOfStore(file);
    const QString name = d ? QString::fromUtf8(d->settings.name) : QString();
    return d && shell.windows().isOpen(name) ? shell.windows().get(name) : nullptr;
}

RecordStore* openRecordStore(Shell& shell, const QString& file)
{
    auto* dialog = qobject_cast<SetupDialog*>(storeDialog(shell, file));
    return dialog ? dialog->recordStore() : nullptr;
}
