// The job on the main window, Eingang: the names of the fields (and of the
// labels beside them) through which the parts hand it to each other. The
// job is the texts of these fields and the visibility of their labels; each
// name is the control's object name in the main window's layout table, and
// the comment gives the caption its label shows there.
//
// Who reads and writes what:
//   setup/    writes the base data (and shows their labels; kChordLabel
//             records the arc meter's choice)
//   bending/  reads the base data; writes kRadius, kMultiPass, kSetting,
//             kReading, kRadiusReached, kCorrection
//   helix/    writes kRadius, kRotation, kRotationLength, kPipeLength
//   print/    reads the base data and the results, and the helix radius from
//             the helix part
//   drawing/  reads the base data and the results
//   arc/      reads kRadius, kMaterial and kSpan
//   plan/     reads the base data, through the function the wiring hands it
//   learn/    reads the base data and the results; writes kSetting when the
//             operator takes the suggestion
//   shell/    the base-data and arc-meter checks read kMaterial, kSpan,
//             kRoll and kChordLabel; "NUOVO" empties every field
#pragma once

namespace jobfield {

// The base data, handed over by the set-up dialogs.
inline constexpr char kMaterial[] = "txtmat";     // "materiale mm.:" (the pipe's diameter, the profile's height)
inline constexpr char kSpan[] = "txtmas";         // "interasse alberi / mm.:" (between the lower rolls)
inline constexpr char kRoll[] = "txtrolle";       // "raggio rulli / mm.:"
inline constexpr char kChord[] = "txtbruecke";    // "corda dell'archimetro:"
inline constexpr char kThickness[] = "txtabzug";  // "spessore archimetro:"

// The results.
inline constexpr char kRadius[] = "txtradius";     // "raggio di curvatura mm.:"
inline constexpr char kSetting[] = "txtdz";        // "impostazione passata unica mm.:"
inline constexpr char kMultiPass[] = "txts";       // "impostazione passata multipla mm.:"
inline constexpr char kRadiusReached[] = "txtar";  // "raggio con misura attuale:"
inline constexpr char kReading[] = "txtmw";        // "misura rilevata / mm.:"
inline constexpr char kCorrection[] = "txtzuko";   // "rettifica rullo centrale di mm:"
inline constexpr char kRotation[] = "KWG";         // "rotazione°:" (the helix's)
inline constexpr char kRotationLength[] = "kwl";   // "lunghezza / mm.:" (the helix's)
inline constexpr char kPipeLength[] = "rl";        // "lunghezza tubo totale mm.:" (the helix's)

// Their labels, hidden until the field holds a value.
inline constexpr char kMaterialLabel[] = "lbmat";
inline constexpr char kSpanLabel[] = "lbmas";
inline constexpr char kRollLabel[] = "lbrolle";
inline constexpr char kChordLabel[] = "lbbruecke";
inline constexpr char kThicknessLabel[] = "lbabzug";
inline constexpr char kRadiusLabel[] = "lbradius";
inline constexpr char kSettingLabel[] = "lbdz";
inline constexpr char kMultiPassLabel[] = "lbs";
inline constexpr char kRadiusReachedLabel[] = "LBAR";
inline constexpr char kReadingLabel[] = "LBMW";
inline constexpr char kCorrectionLabel[] = "lbzuko";
inline constexpr char kRotationLabel[] = "lbkwg";
inline constexpr char kRotationLengthLabel[] = "lbkwl";
inline constexpr char kPipeLengthLabel[] = "lbrl";

}  // namespace jobfield
