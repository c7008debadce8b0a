// The descent of the central roll for a target bending radius.
//
// The bend is a circle of radius R that touches both lower rolls (radius r,
// centres L apart); the central roll presses on its middle. The calculation
// runs mostly in Fixed4 and quantises to four decimals at fixed points; those
// points and the two roundings to one decimal decide the digit the operator
// reads, so each line below keeps its exact order of operations and types.
#pragma once

#include "core/numbers.h"

#include <QString>

struct Infeed {
    // Inputs as read (each rounded half to even at four decimals).
    Fixed4 r;  // roll radius
    Fixed4 R;  // bending radius
    Fixed4 L;  // lower-roll centre distance
    bool readRoll = false, readRadius = false, readSpan = false;
    bool radiusGiven = false;  // the radius text holds more than blanks

    Real pi;
    Fixed4 D1;     // distance of the bend centre from a lower-roll centre
    Fixed4 h;      // height of the bend centre above the line of the roll centres
    Fixed4 alpha;  // degrees, at a roll centre between that line and the bend centre
    Fixed4 beta;   // 90 - alpha
    Fixed4 a;      // height of the contact point above the line of the roll centres
    Fixed4 b;      // inset of the contact point from its roll centre
    Fixed4 c;      // distance between the two contact points
    Fixed4 k;      // distance of the bend centre from the chord through the contact points
    Fixed4 s;      // depth of the bend below that chord
    Fixed4 d;      // how far a contact point lies below the top of its roll
    Fixed4 m;      // multiple-pass setting, one decimal
    Fixed4 hs;     // L / 2
    Fixed4 o;      // hs + r
    Fixed4 gamma;  // degrees, the angle whose tangent is m / o
    Fixed4 p;      // single-pass setting, one decimal

    bool linesCompleted = false;  // no line failed

    // Why the settings could not be computed from valid values, as the
    // notice tells the operator; empty when they could. A radius that was
    // typed but cannot be read as a number is told apart from a missing one.
    QString problem() const;
    bool complete() const { return problem().isEmpty(); }
};

// Runs the calculation on the texts of the bending radius, the roll radius
// and the lower-roll centre distance. A line that fails leaves its quantity
// 0 and the later lines go on, as in every handler.
Infeed computeInfeed(const QString& radiusText, const QString& rollText, const QString& spanText);
