#!/usr/bin/env python3
"""rollshop.py - a third physics test bench: a workshop of three-roll benders.

Python 3, standard library only, one file.  It simulates a workshop of
three-roll benders rolling bars, tubes and open profiles to a radius, so that
a program that learns springback from measured pieces can be run against a
world whose laws it does not know.  Everything is deterministic for a seed.

    python3 rollshop.py serve --seed S
    python3 rollshop.py selftest
    python3 rollshop.py survey --seed S [--n 200] [--learn 100]

CONVENTIONS (the program's)
---------------------------
A set-up has material size M (the section's height in the bending plane, mm),
lower-roll centre distance L, roll radius r (all three rolls), arc-meter chord
C and gauge thickness T.  R is always the radius of the OUTER face, the face
that touches the two lower rolls; the centre of the bend lies on the side of
the central roll.

  setting(R, r, L)  the program's single-pass setting p for radius R:
      D1 = R + r; h = sqrt(4 D1^2 - L^2)/2; al = atan(h/(L/2));
      be = pi/2 - al; a = r cos(be); b = a/tan(al); c = L - 2b;
      k = sqrt(4R^2 - c^2)/2; m = (R - k) + (r - a); p = (L/2) m/(L/2 + r)
  geometric_radius(p, r, L)  its inverse, bisection in log R on (L/2, 1e12).
  The arc meter sits on the INNER face, Ri = R - M:
      reading = Ri - sqrt(Ri^2 - C^2/4) + T, rounded to 0.01 mm,
      none when Ri <= C/2 + 1 (the gauge does not fit); a straight piece
      reads T.  The program turns a reading e back into
      R = M + ((C/2)^2/s + s)/2 with s = e - T  (radius_from_reading).

The dial.  m above is the central roll's travel that puts the three rolls on
a circle of outer radius R ((R + r)(1 - cos be) exactly); the program's
setting is that travel times (L/2)/(L/2 + r).  Every machine here reads its
dial in the program's units, so an infinitely stiff machine bending a bar into
an exact circle would read exactly setting(R).  Whatever a real piece does
beyond that is the machine's and the material's own departure.

PHYSICS (this bench's own)
--------------------------
Materials.  Each grade has a law per product route, written in units of the
piece's yield Ry and yield strain ey = Ry/E, so one piece's stress-strain
curve is its grade's curve scaled by its own yield (s = sigma/Ry, e = eps/ey,
q = plastic strain/ey; flow stress s(q)):
  hot-rolled carbon steel (bars, flats, open profiles): a short yield
      plateau, then Ludwik:  s = 1 for q <= qL, s = 1 + h (q - qL)^n
      (qL 6/5/4, h 0.040/0.038/0.034, n 0.55 for S235/S275/S355);
  cold-formed carbon-steel hollow sections: Swift from a proportional limit,
      s = s0 (1 + q/q0)^n, q0 0.6, n 0.075/0.070/0.065, no plateau;
  austenitic stainless (304, 316L): Ludwik from a proportional limit,
      s = s0 + h q^n (bars s0 0.55/0.58, n 0.28/0.27; tubes 0.62/0.64, 0.26);
  aluminium 6060/6082 T6: Hockett-Sherby, saturating,
      s = ss - (ss - s0) exp(-a q^b) (ss 1.22/1.14, s0 0.80/0.85, b 0.60/0.55).
  For the laws with a proportional limit h, s0 or a make s = 1 at the 0.2 %
  offset (q = 0.002 E / the route's middle yield), so Ry is Rp0.2.
  Tension/compression asymmetry: the compressive curve is the tensile one
  shrunk by a factor ac in stress and in strain (ac 0.90/0.92 stainless bars,
  0.96/0.97 stainless tubes, 0.96 cold-formed steel tubes, 0.97 6082; 1
  otherwise).
  Unloading is not purely elastic (Bauschinger, mixed hardening): a fibre
  loaded to flow stress sm with plastic strain q reverses plastically after a
  stress drop D = rho(q) [(1 + ac) s0 + 2 beta (sm - s0)], with
  rho(q) = 1 - bB (1 - exp(-q/qB)); beyond that its stress tends to the
  bound -chi ac sm (the forward flow stress, for the other sign) as
  g(dq) = Q (1 - exp(-dq/w)) + H dq, Q the distance from the reverse yield
  to the bound and dq the reverse plastic strain.  A fibre never yielded
  reverses on the virgin curve of the other sign.  beta/bB/qB/chi/w/H:
  hot steel 0.30/0.30/3/0.95/2.0/0.010, cold steel 0.20/0.40/2/0.92/1.5/0.010,
  stainless 0.50/0.35/2/0.90/3.0/0.020, aluminium 0.30/0.35/2/0.95/1.5/0.005.
  E: 206000 (carbon steel), 193000 (304), 195000 (316L), 69500 (6060),
  70000 (6082) N/mm2.

Sections.  Round bars and tubes (exact circular strips, denser at the faces),
squares, flats (bent the easy way: M is the thickness), rectangles (bars and
flats on edge, the hard way: width < M), square and rectangular tubes
(sharp-cornered, bent on either axis), and open profiles under the shape word
"profile": IPE and HEA on the strong or the weak axis, UPN channels on the
strong axis or on the weak axis with the web out or in, equal angles with a
leg out or in (bent about the axis parallel to the lying leg; twist
ignored), U channels and angles in aluminium, angles in stainless.  Every
section is a set of fibre strips (Gauss-Legendre points in each rectangle);
the bending moment and axial force are their sums, the neutral axis is found
from zero axial force (it moves for asymmetric sections and laws).  For
profiles "width" is the extent across the bending plane and "wall" the
flange thickness (the leg thickness of an angle); the extra field "profile"
names the section and its side.

Moment-curvature tables.  Per law and section shape (in units of the section
height, so a square of any size shares one table) the bench tabulates, on a
log grid of k = kappa c/ey (c the farther face's distance from the centroid),
the moment m = M/(Ry I/c), its running integral, and the unloading from
each k: the curvature given back at 3/4, 1/2, 1/4 and none of the peak
moment (so also the residual curvature).  Between nodes it interpolates
linearly; that interpolation is the bench's law.

Bending in the machine.  The steady state of the bar in the rolls, with
exact large rotations.  Each half of the span (entry: the virgin bar loaded;
exit: the same fibres unloading from the peak, i.e. nearly the bent piece)
is bent by its lower roll's contact force alone, which acts along the normal
at the contact and so through the roll's centre; the moment grows linearly
with the projection on the tangent at the contact, which gives the first
integral sin(phi) = (M_C/P) * (integral of kappa over the moment fraction),
and the half's drop integrates tan(phi) (Simpson's rule, exact midpoints).
The contact points move round the lower rolls with the wrap angle (the
reference line touches the circles of radius r + c_out about the lower roll
centres and r + c_in about the central one) and the lever shrinks as they
move.  Each half is solved for its lever so that it spans to its roll, with
the central contact's tangent horizontal; the central roll's travel is the
mean of the two halves' drops (a simply supported span's mid-deflection is
the mean of its halves' cantilever drops), its force the sum of the halves'
vertical reactions.  The residual curvature is the unloading table's value
at the peak curvature reached under the central roll.  A piece whose loaded
curvature would reach 0.85 of the central roll's, or whose contact angle
would pass 75 degrees, stays at that limit (it wraps the roll).
  At the tightest radii springback is a few per cent and the plastic zone's
length matters as much: a stronger piece's zone is shorter, which can
outweigh its springback, so there the setting for a radius may fall a
little as the yield rises.  Elsewhere R grows with the yield at a setting.

Machines.  A workshop of 4 to 7 machines (light section benders, medium and
heavy pyramid machines), each with its own L, r, travel, moment capacity,
arc meter (chord C, thickness T, resolution 0.01, 0.02 or 0.05 mm: the
reading is rounded to the gauge's step) and its own departure from the
circle through the rolls, the same for every grade bent on it:
  - the central roll's frame and screw give F/kc plus a clearance gc taken
    up as the load builds, gc (1 - exp(-F/Fg));
  - each lower roll's shaft yields along its contact force, P/kl plus a
    bearing clearance gl (1 - exp(-P/Pg)): its horizontal part spreads the
    lower rolls (more at tight radii, where the contact angle is large),
    its vertical part adds to the travel lost;
  - kc and kl are such that the machine's full moment costs 1-6 % of its
    travel at the central roll and 0.5-4 % at each lower shaft;
  - about half the light and medium machines have variable geometry: their
    lower rolls rise on guides inclined inwards by 5-25 degrees, so the span
    shortens by 2 t tan(guide) with the travel t, which tightens the bend by
    tens of per cent at tight radii;
  - the contact points' migration round the rolls (above).
The dial reads the central roll's position, so the deflections are travel
that bends nothing.

WORKSHOP, LOTS, PIECES
----------------------
A set-up is a section on one of the workshop's machines (one whose size
range and moment capacity take it), in a grade whose shop yield is drawn
from the route's mill range (S235JR hot 250-330, cold 300-390; S275JR
285-365 / 330-420; S355J2 370-465 / 400-500; AISI 304 bars 240-360, tubes
260-370; AISI 316L 225-340 / 240-350; EN AW-6060 T6 165-215; EN AW-6082 T6
265-330 N/mm2; the grade's middle is the middle of that range).  A lot's
yield is the shop yield times (1 + x), x normal with 3.5 %, clipped at 8 %;
its certificate's Rp0.2 is the lot's yield with a scatter of its own
(normal 2.5 %, clipped at 6 %), rounded to 1 N/mm2.  Each piece's yield is
the lot's times (1 + u), u uniform in +-2 %.  setup-like keeps the grade,
route, shop yield, law, shape family and machine, and takes another size.
Targets are log-uniform between max(5 M, 1.1 x the radius of an 8 %-stronger
piece at the machine's full travel) and 250 M, rounded to 1 mm.  A setting
beyond the machine's travel is refused.

HITS AND THE MODEL-PERFECT LEARNER
----------------------------------
A setting p is a hit for target R if p, rounded to 0.1 mm (the operator's
dial), bends the next piece of the current lot to within 1 % of R, or to
within the radius change one 0.1 mm step makes (R(p) vs R(p + 0.1), both with
that same piece yield).  Judging uses the yield of the piece that would be
bent next; it records nothing.

The model-perfect learner knows the machine, the section, the law and its
parameters, and fits only the lot's yield: for each piece it finds by a
bracketed root search the yield whose piece, bent at that piece's setting,
keeps the measured radius (the gauge reading through the program's formula;
the bench's R when the gauge cannot read; straight pieces are skipped), and
takes the median.  The search steps out from the grade's middle in doubling
steps to a change of sign (where the yield barely matters, at the tightest
radii, it takes the root nearest the middle); for a piece that wrapped the
roll it compares radii at the piece's setting.  Pieces used: those of the current lot, else all of the
set-up's, else those of set-ups made with setup-like from the same origin,
else the lot certificate if one was asked for, else the middle of the
grade's range.  Its setting for R is the setting whose piece, with the fitted
yield, keeps R.

PROTOCOL (`serve`): one command a line on stdin, one line of JSON on stdout,
flushed after each.  Blank lines and lines starting with '#' are skipped.
  setup [grade] [shape]   -> {"id","machine","grade","shape","M","wall",
                              "width","L","r","C","T","lot"} (+ "profile"
                              for open profiles)
  setup-like ID           -> same grade, shop yield, law, shape and machine,
                             another size; answers like setup
  lot ID [certificate]    -> {"lot": "B", "rp02": 312}  (rp02 is null unless
                             the word 'certificate' (or 'cert') is given)
  radius ID               -> {"R": 1234}
  bend ID p               -> {"reading": 6.38, "R": 1234.5}  (reading null
                             when the gauge cannot read; R null if straight;
                             R is the bench's true outer radius to 0.1 mm,
                             the reading is the operator's measurement)
  judge ID p R            -> {"hit": true, "R": 1236.1}  (records nothing;
                             hit false and R null beyond the travel or when
                             straight)
  perfect ID R            -> {"p": 14.612, "pieces": 3, "basis": "lot"}
                             (p not rounded; pieces used; basis: lot,
                             set-up, like, certificate or grade)
  quit                    -> {"bye": true}, then exit
Anything else, or a bad number, answers {"error": "..."}.  Grades are typed
as an operator would ("S235JR", "s355", "AISI 304", "316L", "6060",
"EN AW-6082 T6"); shapes "round", "round tube"/"tube"/"pipe", "square",
"flat", "rectangle", "square tube"/"shs", "rectangular tube"/"rhs",
"profile" (or "ipe", "hea", "upn", "channel", "angle" for one kind).

`selftest` checks the setting's inverse, the dial against an exact circle,
the reading round trip, the elastic limit and elastic three-point bending
(central curvature 1.5 x the geometric circle's), the tables against finer
fibre sums and the plateau's closed form, the Bauschinger unloading,
monotony in the setting and in the yield, the machines' compliance and
guides, the yield fit and the learner's settings, setup-like, judging
recording nothing, determinism (in-process and through two `serve`
processes) and the time of a bend; it prints and exits non-zero on a
failure.  `survey` prints the spread of springback, of the loaded/geometric
curvature and of the machines' own departure over random set-ups, and the
model-perfect learner's hit rate after three pieces.

Units: mm, N, N/mm2 (MPa), N mm; curvature 1/mm.
"""

import bisect
import json
import math
import os
import random
import statistics
import subprocess
import sys
import time

sqrt = math.sqrt
exp = math.exp
log = math.log

# ----------------------------------------------------------------------------
# The program's conventions
# ----------------------------------------------------------------------------


def setting(R, r, L):
    """The program's single-pass setting for outer radius R."""
    D1 = R + r
    h = sqrt(4.0 * D1 * D1 - L * L) / 2.0
    al = math.atan(h / (L / 2.0))
    be = math.pi / 2.0 - al
    a = r * math.cos(be)
    b = a / math.tan(al)
    c = L - 2.0 * b
    k = sqrt(4.0 * R * R - c * c) / 2.0
    m = (R - k) + (r - a)
    return (L / 2.0) * m / (L / 2.0 + r)


def geometric_radius(p, r, L):
    """The program's inverse of setting(): bisection in log R on (L/2, 1e12)."""
    if p <= 0.0:
        return math.inf
    lo, hi = log(L / 2.0), log(1e12)
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        if setting(exp(mid), r, L) > p:
            lo = mid
        else:
            hi = mid
        if hi - lo < 1e-14:
            break
    return exp(0.5 * (lo + hi))


def gauge_reading(R, M, C, T, resolution=0.01):
    """The arc meter on the inner face; None when it does not fit."""
    if R is None:
        return T
    Ri = R - M
    if Ri <= C / 2.0 + 1.0:
        return None
    e = Ri - sqrt(Ri * Ri - C * C / 4.0) + T
    return round(round(e / resolution) * resolution, 2)


def radius_from_reading(e, M, C, T):
    """The program's radius for a reading; None for a straight piece."""
    s = e - T
    if s <= 0.0:
        return None
    return M + ((C / 2.0) ** 2 / s + s) / 2.0


# ----------------------------------------------------------------------------
# Root finding
# ----------------------------------------------------------------------------


def illinois(f, a, fa, b, fb, xtol, ftol=0.0, maxit=200):
    """Root of f in [a, b] with fa < 0 < fb (or fa > 0 > fb)."""
    side = 0
    c = a
    for _ in range(maxit):
        c = (a * fb - b * fa) / (fb - fa)
        if not (min(a, b) < c < max(a, b)):
            c = 0.5 * (a + b)
        fc = f(c)
        if fc == 0.0 or abs(fc) <= ftol:
            return c
        if (fc > 0.0) == (fb > 0.0):
            b, fb = c, fc
            if side == 1:
                fa *= 0.5
            side = 1
        else:
            a, fa = c, fc
            if side == -1:
                fb *= 0.5
            side = -1
        if abs(b - a) <= xtol:
            break
    return c


# ----------------------------------------------------------------------------
# Materials
# ----------------------------------------------------------------------------

GRADES = {
    # name: (kind, E, {route: (low, high) shop yield})
    "S235JR": ("steel", 206000.0, {"hot": (250, 330), "cold": (300, 390)}),
    "S275JR": ("steel", 206000.0, {"hot": (285, 365), "cold": (330, 420)}),
    "S355J2": ("steel", 206000.0, {"hot": (370, 465), "cold": (400, 500)}),
    "AISI 304": ("stainless", 193000.0, {"bar": (240, 360), "tube": (260, 370)}),
    "AISI 316L": ("stainless", 195000.0, {"bar": (225, 340), "tube": (240, 350)}),
    "EN AW-6060 T6": ("aluminium", 69500.0, {"ext": (165, 215)}),
    "EN AW-6082 T6": ("aluminium", 70000.0, {"ext": (265, 330)}),
}

# Hardening, asymmetry and Bauschinger constants per grade and route.
LAWS = {
    ("S235JR", "hot"): dict(family="plateau-ludwik", qL=6.0, h=0.040, n=0.55),
    ("S275JR", "hot"): dict(family="plateau-ludwik", qL=5.0, h=0.038, n=0.55),
    ("S355J2", "hot"): dict(family="plateau-ludwik", qL=4.0, h=0.034, n=0.55),
    ("S235JR", "cold"): dict(family="swift", q0=0.6, n=0.075, ac=0.96),
    ("S275JR", "cold"): dict(family="swift", q0=0.6, n=0.070, ac=0.96),
    ("S355J2", "cold"): dict(family="swift", q0=0.6, n=0.065, ac=0.96),
    ("AISI 304", "bar"): dict(family="ludwik-pl", s0=0.55, n=0.28, ac=0.90),
    ("AISI 316L", "bar"): dict(family="ludwik-pl", s0=0.58, n=0.27, ac=0.92),
    ("AISI 304", "tube"): dict(family="ludwik-pl", s0=0.62, n=0.26, ac=0.96),
    ("AISI 316L", "tube"): dict(family="ludwik-pl", s0=0.64, n=0.26, ac=0.97),
    ("EN AW-6060 T6", "ext"): dict(family="hockett-sherby", ss=1.22, s0=0.80, b=0.60, ac=1.0),
    ("EN AW-6082 T6", "ext"): dict(family="hockett-sherby", ss=1.14, s0=0.85, b=0.55, ac=0.97),
}
BAUSCHINGER = {
    # beta: isotropic share of the hardening; bB, qB: early reverse yielding;
    # chi: the reverse flow's bound as a share of the forward flow stress;
    # w: the plastic strain over which it approaches that bound; H: its slope.
    "plateau-ludwik": dict(beta=0.30, bB=0.30, qB=3.0, chi=0.95, w=2.0, H=0.010),
    "swift": dict(beta=0.20, bB=0.40, qB=2.0, chi=0.92, w=1.5, H=0.010),
    "ludwik-pl": dict(beta=0.50, bB=0.35, qB=2.0, chi=0.90, w=3.0, H=0.020),
    "hockett-sherby": dict(beta=0.30, bB=0.35, qB=2.0, chi=0.95, w=1.5, H=0.005),
}


class Law:
    """A grade's normalised stress-strain law for one product route."""

    def __init__(self, grade, route):
        kind, E, routes = GRADES[grade]
        lo, hi = routes[route]
        c = LAWS[(grade, route)]
        self.grade, self.route, self.family = grade, route, c["family"]
        self.key = (grade, route)
        self.E = E
        self.ymid = 0.5 * (lo + hi)
        self.yrange = (lo, hi)
        self.ac = c.get("ac", 1.0)
        qoff = 0.002 * E / self.ymid  # the 0.2 % offset in units of ey
        fam = self.family
        if fam == "plateau-ludwik":
            qL, h, n = c["qL"], c["h"], c["n"]

            def s(q):
                return 1.0 if q <= qL else 1.0 + h * (q - qL) ** n

            self.s0 = 1.0
            extra = [qL]
        elif fam == "swift":
            q0, n = c["q0"], c["n"]
            s0 = 1.0 / (1.0 + qoff / q0) ** n

            def s(q):
                return s0 * (1.0 + q / q0) ** n

            self.s0 = s0
            extra = []
        elif fam == "ludwik-pl":
            s0, n = c["s0"], c["n"]
            h = (1.0 - s0) / qoff ** n

            def s(q):
                return s0 + h * q ** n

            self.s0 = s0
            extra = []
        else:  # hockett-sherby
            ss, s0, b = c["ss"], c["s0"], c["b"]
            a = -log((ss - 1.0) / (ss - s0)) / qoff ** b

            def s(q):
                return ss - (ss - s0) * exp(-a * q ** b)

            self.s0 = s0
            extra = []
        self.flow = s
        self.qoff = qoff
        bz = BAUSCHINGER[fam]
        self.beta, self.bB, self.qB = bz["beta"], bz["bB"], bz["qB"]
        self.chi, self.w, self.H = bz["chi"], bz["w"], bz["H"]
        # The monotonic tension curve as a table, parametrised by plastic strain.
        qs = [0.0] + [10.0 ** (-7.0 + 12.0 * i / 420.0) for i in range(421)] + extra
        qs = sorted(set(qs))
        self.tq = qs
        self.ts = [s(q) for q in qs]
        self.te = [sv + q for sv, q in zip(self.ts, qs)]

    def tension(self, e):
        """(stress, plastic strain) on the monotonic tension curve, e >= 0."""
        if e <= self.s0:
            return e, 0.0
        te = self.te
        j = bisect.bisect_right(te, e) - 1
        if j >= len(te) - 1:
            j = len(te) - 2
        t = (e - te[j]) / (te[j + 1] - te[j])
        ts, tq = self.ts, self.tq
        return ts[j] + t * (ts[j + 1] - ts[j]), tq[j] + t * (tq[j + 1] - tq[j])

    def mono(self, e):
        """Signed (stress, plastic-strain parameter) on the virgin curve."""
        if e >= 0.0:
            return self.tension(e)
        ac = self.ac
        sv, q = self.tension(-e / ac)
        return -ac * sv, q

    def tangent(self, e):
        """Tangent modulus (in units of E) of the virgin curve at e."""
        if e < 0.0:
            e = -e / self.ac
        if e <= self.s0:
            return 1.0
        te, ts = self.te, self.ts
        j = bisect.bisect_right(te, e) - 1
        if j >= len(te) - 1:
            j = len(te) - 2
        return (ts[j + 1] - ts[j]) / (te[j + 1] - te[j])

    def reverse_point(self, em, sm, q):
        """(stress at which a fibre loaded to (em, sm, q) yields in reverse,
        the stress its reverse flow tends to)."""
        s0, ac = self.s0, self.ac
        if q <= 0.0:
            return (-ac * s0, -ac * s0) if em >= 0.0 else (s0, s0)
        rho = 1.0 - self.bB * (1.0 - exp(-q / self.qB))
        if em >= 0.0:
            D = rho * ((1.0 + ac) * s0 + 2.0 * self.beta * (sm - s0))
            return sm - D, -self.chi * ac * sm
        D = rho * ((1.0 + ac) * s0 + 2.0 * self.beta * (-sm - ac * s0))
        return sm + D, -self.chi * sm / ac

    def reverse_flow(self, x, Q):
        """Stress change beyond the reverse yield, for a strain x past it, as
        g(dq) = Q (1 - exp(-dq/w)) + H dq with dq the reverse plastic strain
        (x = g + dq); and the tangent in units of E."""
        w, H = self.w, self.H
        dq = 0.0
        for _ in range(40):
            ex = exp(-dq / w)
            r = Q * (1.0 - ex) + H * dq + dq - x
            if r >= -1e-13 * (1.0 + x):
                break
            dq -= r / (Q / w * ex + H + 1.0)
        ex = exp(-dq / w)
        gp = Q / w * ex + H
        return Q * (1.0 - ex) + H * dq, gp / (1.0 + gp)


# ----------------------------------------------------------------------------
# Sections
# ----------------------------------------------------------------------------


def _circle_below(R0, y):
    """Area and first moment (about the circle's bottom) of a circle of
    radius R0 below height y measured from its bottom."""
    if y <= 0.0:
        return 0.0, 0.0
    if y >= 2.0 * R0:
        A = math.pi * R0 * R0
        return A, A * R0
    u = y - R0
    A = R0 * R0 * math.acos(-u / R0) + u * sqrt(R0 * R0 - u * u)
    S = R0 * A - (2.0 / 3.0) * (R0 * R0 - u * u) ** 1.5
    return A, S


class Section:
    """A section as fibre strips; y from the outer face (touching the lower
    rolls) to the inner face at y = M."""

    def __init__(self, shape, M, width, wall, ys, As, symmetric, key, profile=None):
        self.shape, self.M, self.width, self.wall = shape, M, width, wall
        self.profile = profile
        self.key = key  # the shape in units of M (for the tables' cache)
        A = sum(As)
        yc = sum(a * y for a, y in zip(As, ys)) / A
        I = sum(a * (y - yc) ** 2 for a, y in zip(As, ys))
        self.area, self.yc, self.I = A, yc, I
        self.c_out, self.c_in = yc, M - yc
        self.c = max(yc, M - yc)
        self.We = I / self.c
        self.ys, self.As = ys, As
        self.eta = [(yc - y) / self.c for y in ys]
        self.symmetric = symmetric


_GAUSS = {}


def gauss_legendre(n):
    """Gauss-Legendre points and weights on (-1, 1)."""
    if n not in _GAUSS:
        pts = []
        for i in range(1, n + 1):
            x = math.cos(math.pi * (i - 0.25) / (n + 0.5))
            for _ in range(100):
                p0, p1 = 1.0, x
                for k in range(2, n + 1):
                    p0, p1 = p1, ((2 * k - 1) * x * p1 - (k - 1) * p0) / k
                dp = n * (x * p1 - p0) / (x * x - 1.0)
                dx = p1 / dp
                x -= dx
                if abs(dx) < 1e-16:
                    break
            pts.append((x, 2.0 / ((1.0 - x * x) * dp * dp)))
        _GAUSS[n] = sorted(pts)
    return _GAUSS[n]


def rect_section(shape, M, width, wall, rects, symmetric, key, profile=None, nbase=44):
    """A section made of rectangles (y0, y1, b), y from the outer face."""
    cuts = sorted(set([y for r in rects for y in r[:2]]))
    segs = []
    for ya, yb in zip(cuts, cuts[1:]):
        ym = 0.5 * (ya + yb)
        b = sum(r[2] for r in rects if r[0] <= ym <= r[1])
        if b > 0.0:
            segs.append((ya, yb, b))
    A = sum((yb - ya) * b for ya, yb, b in segs)
    yc = sum((yb - ya) * b * 0.5 * (ya + yb) for ya, yb, b in segs) / A
    Itot = sum(b * ((yb - yc) ** 3 - (ya - yc) ** 3) / 3.0 for ya, yb, b in segs)
    ys, As = [], []
    for ya, yb, b in segs:
        Iseg = b * ((yb - yc) ** 3 - (ya - yc) ** 3) / 3.0
        n = max(3, int(round(nbase * (yb - ya) / M * 0.6 + nbase * Iseg / Itot * 0.6)))
        h = yb - ya
        for x, wt in gauss_legendre(n):
            ys.append(ya + 0.5 * h * (1.0 + x))
            As.append(0.5 * h * wt * b)
    return Section(shape, M, width, wall, ys, As, symmetric, key, profile)


def round_section(D, t=None, n_out=44, n_in=24):
    Ro = D / 2.0
    cuts = set(Ro * (1.0 - math.cos(math.pi * i / n_out)) for i in range(n_out + 1))
    if t is not None:
        Ri = Ro - t
        cuts |= set(t + Ri * (1.0 - math.cos(math.pi * i / n_in)) for i in range(n_in + 1))
    cuts = sorted(cuts)
    ys, As = [], []
    for ya, yb in zip(cuts, cuts[1:]):
        Aa, Sa = _circle_below(Ro, ya)
        Ab, Sb = _circle_below(Ro, yb)
        dA, dS = Ab - Aa, Sb - Sa
        if t is not None:
            Ri = Ro - t
            Ia, Ja = _circle_below(Ri, ya - t)
            Ib, Jb = _circle_below(Ri, yb - t)
            dA -= Ib - Ia
            dS -= (Jb + t * Ib) - (Ja + t * Ia)
        if dA > 1e-12 * D * D:
            ys.append(dS / dA)
            As.append(dA)
    if t is None:
        return Section("round", D, None, None, ys, As, True, ("round",))
    return Section("round tube", D, None, t, ys, As, True, ("round tube", round(t / D, 6)))


_SECTIONS = {}


def make_section(kind, dims):
    """A section from its catalogue entry (cached: sections are not changed)."""
    key = (kind, tuple(dims))
    if key not in _SECTIONS:
        _SECTIONS[key] = _make_section(kind, dims)
    return _SECTIONS[key]


def _make_section(kind, dims):
    if kind == "round":
        return round_section(dims[0])
    if kind == "round tube":
        return round_section(dims[0], dims[1])
    if kind == "square":
        a = dims[0]
        return rect_section("square", a, a, None, [(0, a, a)], True, ("rect", 1.0))
    if kind in ("flat", "rectangle"):
        M, b = dims
        return rect_section(kind, M, b, None, [(0, M, b)], True, ("rect", 1.0))
    if kind in ("square tube", "rectangular tube"):
        H, B, t = dims
        rects = [(0, t, B), (H - t, H, B), (t, H - t, 2 * t)]
        return rect_section(kind, H, B, t, rects, True, (kind, round(B / H, 6), round(t / H, 6)))
    # open profiles: dims = (family, name, side, geometry...)
    fam, name, side = dims[0], dims[1], dims[2]
    if fam in ("IPE", "HEA"):
        h, b, tw, tf = dims[3:]
        if side == "strong":
            rects = [(0, tf, b), (h - tf, h, b), (tf, h - tf, tw)]
            M, width = h, b
        else:
            rects = [(0, b, 2 * tf), (b / 2 - tw / 2, b / 2 + tw / 2, h - 2 * tf)]
            M, width = b, h
        sym = True
        label = "%s, %s axis" % (name, side)
    elif fam in ("UPN", "U"):
        h, b, tw, tf = dims[3:]
        if side == "strong":
            rects = [(0, tf, b), (h - tf, h, b), (tf, h - tf, tw)]
            M, width, sym = h, b, True
            label = "%s, strong axis" % name
        else:
            rects = [(0, tw, h), (tw, b, 2 * tf)]
            M, width, sym = b, h, False
            if side == "web in":
                rects = [(b - y1, b - y0, w) for y0, y1, w in rects]
            label = "%s, %s" % (name, side)
    else:  # angle
        b, t = dims[3:]
        rects = [(0, t, b), (t, b, t)]
        if side == "leg in":
            rects = [(b - y1, b - y0, w) for y0, y1, w in rects]
        M, width, sym = b, b, False
        label = "%s, %s" % (name, side)
    wall = dims[6] if fam in ("IPE", "HEA", "UPN", "U") else dims[4]
    key = ("profile",) + tuple(round(v / M, 6) for v in sum(([a, b_, w] for a, b_, w in rects), []))
    return rect_section("profile", M, width, wall, rects, sym, key, profile=label)


# ----------------------------------------------------------------------------
# Moment-curvature tables
# ----------------------------------------------------------------------------

LEVELS = (0.0, 0.25, 0.5, 0.75, 1.0)  # moment fractions of the unloading
K_TOP = 1000.0  # the tables' last curvature, in units of the elastic limit's
N_PLASTIC = 48  # the tables' nodes beyond the elastic limit


class Response:
    """A law on a section, in units of the section's elastic limit: loading
    m(k), its running integral G, and the unloading from every node."""

    def __init__(self, law, sec):
        self.law = law
        eta, As = sec.eta, sec.As
        self.sec_As, self.sec_eta = As, eta
        self.In = In = sum(a * e * e for a, e in zip(As, eta))
        self.sym = sec.symmetric and law.ac == 1.0
        s0, ac = law.s0, law.ac
        kf = min((s0 if e > 0 else ac * s0) / abs(e) for e in eta if e != 0.0)
        self.k_first = kf
        kn = [kf * i / 6.0 for i in range(7)]
        mn = list(kn)
        dkl = [[(1.0 - f) * k for f in LEVELS] for k in kn]
        kres = [0.0] * 7
        span = log(K_TOP / kf - 1.0) - log(0.003)
        xs = [0.003 * exp(span * i / (N_PLASTIC - 1)) for i in range(N_PLASTIC)]
        a = 0.0
        kprev = kf
        mono = law.mono
        for x in xs:
            k = kf * (1.0 + x)
            a, m = self._load(k, a * k / kprev)
            kprev = k
            em = [k * e + a for e in eta]
            st = [mono(v) for v in em]
            sm = [v[0] for v in st]
            qm = [v[1] for v in st]
            rp = [law.reverse_point(e_, s_, q_) for e_, s_, q_ in zip(em, sm, qm)]
            sr = [v[0] for v in rp]
            er = [e_ - (s_ - r_) for e_, s_, r_ in zip(em, sm, sr)]
            qr = [abs(v[0] - v[1]) for v in rp]
            self._fib = list(zip(As, eta, em, sm, qm, sr, er, qr))
            levels = [0.0] * len(LEVELS)
            dk, mu, a_u = 0.0, m, a
            for li in range(len(LEVELS) - 2, -1, -1):
                dk, mu, a_u = self._unload_to(k, LEVELS[li] * m, dk, mu, a_u)
                levels[li] = dk
            kn.append(k)
            mn.append(m)
            dkl.append(levels)
            kres.append(k - levels[0])
        del self._fib
        self.kn, self.mn, self.dkl, self.kres = kn, mn, dkl, kres
        G = [0.0]
        for i in range(1, len(kn)):
            G.append(G[-1] + 0.5 * (kn[i] + kn[i - 1]) * (mn[i] - mn[i - 1]))
        self.G = G
        self.i_first = 6
        for i in range(1, len(kn)):
            if not (mn[i] > mn[i - 1] and kn[i] > kn[i - 1]):
                raise ArithmeticError("moment-curvature table not increasing")
        for i in range(7, len(kn)):
            if not kres[i] > kres[i - 1]:
                raise ArithmeticError("residual curvature not increasing")

    # -- loading --------------------------------------------------------------
    def _load_forces(self, k, a):
        """Axial force, axial tangent and moment sum of the virgin fibres at
        curvature k and axial strain a."""
        law = self.law
        mono, tangent = law.mono, law.tangent
        n = t = mom = 0.0
        for A, e in zip(self.sec_As, self.sec_eta):
            v = k * e + a
            s = mono(v)[0] * A
            n += s
            mom += s * e
            t += tangent(v) * A
        return n, t, mom

    def _load(self, k, guess):
        if self.sym:
            return 0.0, self._load_forces(k, 0.0)[2] / self.In
        a, mom = _solve_axial(lambda x: self._load_forces(k, x), guess, k)
        return a, mom / self.In

    # -- unloading ------------------------------------------------------------
    def _unload_forces(self, kc, a):
        """Axial force, axial tangent and moment sum of the loaded fibres
        brought back to curvature kc with axial strain a."""
        law = self.law
        mono, tangent, reverse_flow = law.mono, law.tangent, law.reverse_flow
        n = mom = t = 0.0
        for A, e, e_m, s_m, q_m, s_r, e_r, q_r in self._fib:
            v = kc * e + a
            if e_m >= 0.0:
                if v >= e_r and v <= e_m:
                    s, tg = s_m - (e_m - v), 1.0
                elif v > e_m or q_m <= 0.0:
                    s, tg = mono(v)[0], tangent(v)
                else:
                    d, tg = reverse_flow(e_r - v, q_r)
                    s = s_r - d
            else:
                if v <= e_r and v >= e_m:
                    s, tg = s_m + (v - e_m), 1.0
                elif v < e_m or q_m <= 0.0:
                    s, tg = mono(v)[0], tangent(v)
                else:
                    d, tg = reverse_flow(v - e_r, q_r)
                    s = s_r + d
            s *= A
            n += s
            mom += s * e
            t += tg * A
        return n, t, mom

    def _unload_moment(self, kc, a_guess):
        if self.sym:
            return self._unload_forces(kc, 0.0)[2] / self.In, 0.0
        a, mom = _solve_axial(lambda x: self._unload_forces(kc, x), a_guess, kc)
        return mom / self.In, a

    def _unload_to(self, k, target, dk_lo, m_lo, a_guess):
        """Curvature given back when the moment falls from m_lo (reached at
        dk_lo) to target; returns (dk, moment, axial strain)."""
        dk = dk_lo + (m_lo - target)  # the elastic slope's guess
        mm, a = self._unload_moment(k - dk, a_guess)
        tol = 1e-12 * (abs(m_lo) + 1.0)
        if abs(mm - target) <= tol:
            return dk, mm, a
        lo, flo = dk_lo, m_lo - target
        hi, fhi = dk, mm - target
        step = dk - dk_lo
        while fhi > 0.0:  # reverse yielding: less stiff than elastic
            lo, flo = hi, fhi
            step *= 1.6
            hi = lo + step
            mh, a = self._unload_moment(k - hi, a)
            fhi = mh - target
        state = [a]

        def fn(x):
            mv, state[0] = self._unload_moment(k - x, state[0])
            return mv - target

        dk = illinois(fn, lo, flo, hi, fhi, 1e-13 * (k + 1.0), tol)
        mm, a = self._unload_moment(k - dk, state[0])
        return dk, mm, a


def _solve_axial(forces, guess, k):
    """Axial strain for zero axial force; forces(a) -> (N, dN/da, moment).
    Returns (a, moment at a)."""
    a = guess
    n, t, mom = forces(a)
    tol = 1e-11 * (abs(t) + 1e-9)
    scale = 1e-13 * (abs(k) + 1.0)
    for _ in range(12):
        if abs(n) <= tol * (abs(k) + 1.0):
            return a, mom
        if t <= 0.0:
            break
        step = -n / t
        n2, t2, mom2 = forces(a + step)
        if abs(n2) >= abs(n):
            break
        a, n, t, mom = a + step, n2, t2, mom2
        if abs(step) < scale:
            return a, mom
    # safeguard: bracket and Illinois
    d = 0.01 * (abs(k) + 1.0)
    lo, hi = a - d, a + d
    nlo, nhi = forces(lo)[0], forces(hi)[0]
    while nlo > 0.0:
        lo -= d
        d *= 2.0
        nlo = forces(lo)[0]
    while nhi < 0.0:
        hi += d
        d *= 2.0
        nhi = forces(hi)[0]
    a = illinois(lambda x: forces(x)[0], lo, nlo, hi, nhi, scale)
    return a, forces(a)[2]


_RESPONSES = {}


def response(law, sec):
    """The (cached) table of a law on a section's shape."""
    key = (law.key, sec.key)
    r = _RESPONSES.get(key)
    if r is None:
        r = _RESPONSES[key] = Response(law, sec)
    return r


# ----------------------------------------------------------------------------
# Machines
# ----------------------------------------------------------------------------

S_CAP = math.sin(math.radians(75.0))  # the contact angle a bend may reach
KAPPA_CAP = 0.85  # the loaded curvature's share of the central roll's


class Machine:
    """A three-roll bender: its geometry, gauge and compliance."""

    def __init__(self, number, kind, L, r, travel, C, T, res, kc, gc, Fg, kl, gl, Pg, Mmin, Mmax, Mcap, guide=0.0):
        self.number, self.kind = number, kind
        self.guide = guide  # the lower rolls' guides, degrees from vertical
        self.tan_guide = math.tan(math.radians(guide))
        self.L, self.r, self.travel = L, r, travel
        self.C, self.T, self.res = C, T, res
        self.kc, self.gc, self.Fg = kc, gc, Fg
        self.kl, self.gl, self.Pg = kl, gl, Pg
        self.Mmin, self.Mmax, self.Mcap = Mmin, Mmax, Mcap
        self.dial = (L / 2.0) / (L / 2.0 + r)  # travel -> the program's setting

    def rigid(self):
        """The same machine with no compliance and no clearance."""
        return Machine(self.number, self.kind, self.L, self.r, self.travel, self.C, self.T, self.res,
                       math.inf, 0.0, 1.0, math.inf, 0.0, 1.0, self.Mmin, self.Mmax, self.Mcap, 0.0)

    def central(self, F):
        """Travel lost at the central roll under force F."""
        d = F / self.kc
        if self.gc:
            d += self.gc * (1.0 - exp(-F / self.Fg))
        return d

    def lower(self, P):
        """A lower roll's displacement along its contact force P."""
        d = P / self.kl
        if self.gl:
            d += self.gl * (1.0 - exp(-P / self.Pg))
        return d


MACHINE_KINDS = {
    # span choices, roll radii, travel / span, arc-meter chords, the central
    # clearance and its take-up force, a lower shaft's, size range, capacity
    "light": dict(L=(300, 320, 350), r=(50, 60, 70), travel=0.20, C=(200, 300), gc=(0.1, 0.4),
                  Fg=(500.0, 3000.0), gl=(0.05, 0.2), Pg=(300.0, 2000.0), M=(5.0, 50.0), Mcap=1.5e7),
    "medium": dict(L=(400, 500, 600), r=(80, 90, 100), travel=0.18, C=(300, 500), gc=(0.05, 0.3),
                   Fg=(2000.0, 8000.0), gl=(0.02, 0.15), Pg=(1000.0, 5000.0), M=(10.0, 130.0), Mcap=1.2e8),
    "heavy": dict(L=(800, 1000, 1200), r=(125, 150, 175), travel=0.16, C=(500, 1000), gc=(0.05, 0.3),
                  Fg=(5000.0, 20000.0), gl=(0.02, 0.2), Pg=(3000.0, 10000.0), M=(25.0, 320.0), Mcap=1.5e9),
}


def make_machines(rng):
    """The workshop's machines: at least one of each kind.  A machine's
    stiffness is given by the share of its travel lost at its full moment
    (1-6 % at the central roll, 0.5-4 % at each lower shaft)."""
    kinds = ["light", "medium", "heavy"]
    n = rng.randint(4, 7)
    kinds += [rng.choice(["light", "medium", "medium", "heavy"]) for _ in range(n - 3)]
    rng.shuffle(kinds)
    out = []
    for i, kind in enumerate(kinds, 1):
        d = MACHINE_KINDS[kind]
        L, r = rng.choice(d["L"]), rng.choice(d["r"])
        travel = round(d["travel"] * L)
        C = rng.choice(d["C"])
        gc, Fg = rng.uniform(*d["gc"]), rng.uniform(*d["Fg"])
        gl, Pg = rng.uniform(*d["gl"]), rng.uniform(*d["Pg"])
        Fcap = 4.0 * d["Mcap"] / L
        true_travel = travel * (L / 2.0 + r) / (L / 2.0)
        kc = Fcap / (true_travel * exp(rng.uniform(log(0.01), log(0.06))))
        kl = 0.5 * Fcap / (true_travel * exp(rng.uniform(log(0.005), log(0.04))))
        T = rng.choice([0, 0.5, 1])
        res = rng.choice([0.01, 0.01, 0.01, 0.02, 0.05])
        # variable geometry: lower rolls rising on guides inclined inwards
        guide = rng.uniform(5.0, 25.0) if kind != "heavy" and rng.random() < 0.5 else 0.0
        out.append(Machine(i, kind, L, r, travel, C, T, res, kc, gc, Fg, kl, gl, Pg, d["M"][0], d["M"][1], d["Mcap"],
                           guide))
    return out


# ----------------------------------------------------------------------------
# The bar in the rolls
# ----------------------------------------------------------------------------


def _half(fs, Ks, Km, MC, halfL, rho_o, mach):
    """One half of the span: the lever l = M_C/P for which the half spans
    halfL from the central contact to its lower roll's centre (moved by its
    shaft).  Ks is the running curvature integral at the moment fractions
    fs (from the lower roll, 0, to the central roll, 1), Km its value at the
    segments' midpoints; sin(phi) = l K, and the drop integrates
    tan(phi) by Simpson's rule.  Returns (l, sin, cos, v, P, d, drop) or
    None when the half cannot span."""
    K1 = Ks[-1]
    lmax = S_CAP / K1
    segs = list(zip([b - a for a, b in zip(fs, fs[1:])], Km, Ks[1:]))
    lower = mach.lower

    def g(l):
        sp, qp, acc = 0.0, 0.0, 0.0
        for df, km, kb in segs:
            sm = l * km
            sb = l * kb
            qm = sm / sqrt(1.0 - sm * sm)
            qb = sb / sqrt(1.0 - sb * sb)
            acc += df * (qp + 4.0 * qm + qb)
            sp, qp = sb, qb
        v = l * acc / 6.0
        cp = sqrt(1.0 - sp * sp)
        P = MC / l
        d = lower(P)
        return l * cp + (v + rho_o) * sp - halfL - d * sp, sp, cp, v, P, d

    ghi = g(lmax)[0]
    if ghi < 0.0:
        return None
    l0 = halfL / (1.0 + rho_o * K1)
    if l0 >= lmax:
        l0 = 0.5 * lmax
    g0 = g(l0)[0]
    while g0 > 0.0:
        l0 *= 0.5
        g0 = g(l0)[0]
    l = illinois(lambda x: g(x)[0], l0, g0, lmax, ghi, 1e-12 * halfL, 1e-10 * halfL)
    _, s, c, v, P, d = g(l)
    return l, s, c, v, P, d, rho_o * (1.0 - c) + l * s - v * c


def _root_near(f, a, L0, L1):
    """A root of f near a within L0..L1: steps out both ways in doubling
    steps to a change of sign, then Illinois; the end nearest zero when
    none is found."""
    fa = f(a)
    if fa == 0.0:
        return a
    up = dn = (a, fa)
    step = 0.01
    while True:
        grew = False
        step *= 2.0
        for side in (0, 1):
            x0, f0 = up if side == 0 else dn
            x1 = min(x0 + step, L1) if side == 0 else max(x0 - step, L0)
            if x1 == x0:
                continue
            grew = True
            f1 = f(x1)
            if f1 == 0.0:
                return x1
            if (f1 > 0.0) != (f0 > 0.0):
                lo, hi, flo, fhi = (x0, x1, f0, f1) if side == 0 else (x1, x0, f1, f0)
                return illinois(f, lo, flo, hi, fhi, 1e-12, 1e-11)
            if side == 0:
                up = (x1, f1)
            else:
                dn = (x1, f1)
        if not grew:
            return up[0] if abs(up[1]) < abs(dn[1]) else dn[0]


class Bench:
    """A section of a law on a machine: the physics of one set-up."""

    def __init__(self, law, sec, mach):
        self.law, self.sec, self.mach = law, sec, mach
        self.resp = response(law, sec)
        self.rho_o = mach.r + sec.c_out
        self.rho_i = mach.r + sec.c_in
        self.halfL = mach.L / 2.0

    def scale(self, sig):
        """(curvature, moment) of the elastic limit's units for yield sig."""
        return sig / (self.law.E * self.sec.c), sig * self.sec.We

    def state(self, sig, kC):
        """The machine's state when the peak curvature is kC (units of the
        elastic limit) for a piece of yield sig; None beyond the limits."""
        R = self.resp
        kn = R.kn
        j = bisect.bisect_right(kn, kC) - 1
        if j >= len(kn) - 1 or kC <= 0.0:
            return None
        w = (kC - kn[j]) / (kn[j + 1] - kn[j])
        mn, G = R.mn, R.G
        mC = mn[j] + w * (mn[j + 1] - mn[j])
        GC = G[j] + 0.5 * (kn[j] + kC) * (mC - mn[j])
        ke, Me = self.scale(sig)
        MC = mC * Me
        kmax = ke * kC
        if kmax * self.rho_i > KAPPA_CAP:
            return None
        c = ke / mC
        ms = mn[: j + 1] + [mC]
        ks = kn[: j + 1] + [kC]
        fs = [m / mC for m in ms]
        Ks = [c * x for x in G[: j + 1]] + [c * GC]
        # k is linear in m between nodes: the integral's midpoints exactly
        Km = [Ka + c * 0.125 * (mb - ma) * (3.0 * ka + kb)
              for Ka, ma, mb, ka, kb in zip(Ks, ms, ms[1:], ks, ks[1:])]
        if j < R.i_first:
            Le = Ke = Kem = None
            kres = 0.0
        else:
            d0, d1 = R.dkl[j], R.dkl[j + 1]
            kap = [ke * (kC - (a + w * (b - a))) for a, b in zip(d0, d1)]
            Le, Ke, Kem = list(LEVELS), [0.0], []
            for i in range(1, len(LEVELS)):
                df = LEVELS[i] - LEVELS[i - 1]
                Kem.append(Ke[-1] + 0.125 * df * (3.0 * kap[i - 1] + kap[i]))
                Ke.append(Ke[-1] + df * 0.5 * (kap[i] + kap[i - 1]))
            kres = R.kres[j] + w * (R.kres[j + 1] - R.kres[j])
        mach = self.mach
        tg = mach.tan_guide

        def travel_at(halfL):
            A = _half(fs, Ks, Km, MC, halfL, self.rho_o, mach)
            if A is None:
                return None
            B = A if Le is None else _half(Le, Ke, Kem, MC, halfL, self.rho_o, mach)
            if B is None:
                return None
            F = A[4] * A[2] + B[4] * B[2]
            t = 0.5 * (A[6] + B[6]) + 0.5 * (A[5] * A[2] + B[5] * B[2]) + mach.central(F)
            return t, F, A, B

        got = travel_at(self.halfL)
        if got is None:
            return None
        if tg:
            # the guides bring the lower rolls in by the travel times
            # tan(guide): t = travel(L/2 - t tan(guide)), by the secant
            def h(t):
                g = travel_at(self.halfL - t * tg)
                return None if g is None else (t - g[0], g)

            ta = got[0]
            ra = h(ta)
            if ra is None:
                return None
            tb = ta - ra[0]
            for _ in range(40):
                rb = h(tb)
                if rb is None:
                    return None
                if abs(rb[0]) < 1e-12 * (abs(tb) + 1.0):
                    break
                den = rb[0] - ra[0]
                tn = tb - (rb[0] * (tb - ta) / den if den else rb[0])
                ta, ra, tb = tb, rb, tn
            got = rb[1]
        t, F, A, B = got
        return dict(p=t * mach.dial, kC=kC, kmax=kmax, kres=ke * kres, MC=MC, F=F,
                    angle_in=math.degrees(math.asin(A[1])), angle_out=math.degrees(math.asin(B[1])))

    def p_elastic(self, sig):
        return self.state(sig, self.resp.k_first)["p"]

    def bend(self, sig, p):
        """The state after bending a piece of yield sig at setting p; kres 0
        for a straight piece; 'capped' when the piece wraps the roll."""
        R = self.resp
        kf = R.k_first
        if p <= 0.0:
            return dict(p=p, kres=0.0, kmax=0.0, F=0.0, capped=False)
        s_el = self.state(sig, kf)
        if p <= s_el["p"]:
            k = kf * p / s_el["p"]  # elastic, near enough for the record
            ke = self.scale(sig)[0]
            return dict(p=p, kres=0.0, kmax=ke * k, F=s_el["F"] * p / s_el["p"], capped=False)
        lo, flo = log(kf), s_el["p"] - p
        # the table's end, or the central roll's curvature limit
        k_cap = KAPPA_CAP / (self.rho_i * self.scale(sig)[0])
        hi = log(min(R.kn[-1] * 0.99999, k_cap * (1.0 - 1e-9)))
        st = self.state(sig, exp(hi))
        if st is not None and st["p"] < p:
            st["capped"] = True
            return st
        if st is None:  # find the limit of the bar in the rolls
            a, b = lo, hi
            for _ in range(60):
                mid = 0.5 * (a + b)
                sm = self.state(sig, exp(mid))
                if sm is None:
                    b = mid
                elif sm["p"] >= p:
                    hi, st = mid, sm
                    break
                else:
                    a = mid
                if b - a < 1e-9:
                    break
            if st is None:  # the setting passes the limit: the piece wraps
                last = self.state(sig, exp(a))
                last["capped"] = True
                return last
        fhi = st["p"] - p
        keep = {}

        def fn(u):
            s = self.state(sig, exp(u))
            if s is None:  # past the limit counts as past the setting
                return fhi
            keep[u] = s
            return s["p"] - p

        u = illinois(fn, lo, flo, hi, fhi, 1e-13, 1e-10)
        st = keep.get(u) or self.state(sig, exp(u))
        st["capped"] = False
        return st

    def radius(self, st):
        """The outer face's radius of a bent piece, None when straight."""
        if st["kres"] <= 0.0:
            return None
        R = 1.0 / st["kres"] + self.sec.c_out
        return R if R < 1e6 else None

    def setting_for(self, sig, R):
        """The setting whose piece of yield sig keeps outer radius R; None
        when the bar cannot reach it."""
        st = self.state_for(sig, R)
        if st is None or st["p"] > self.mach.travel:
            return None
        return st["p"]

    def state_for(self, sig, R):
        kres = 1.0 / (R - self.sec.c_out)
        ke = self.scale(sig)[0]
        t = kres / ke
        res = self.resp
        kr = res.kres
        if t >= kr[-1]:
            return None
        j = max(bisect.bisect_right(kr, t) - 1, res.i_first)
        w = (t - kr[j]) / (kr[j + 1] - kr[j])
        kC = res.kn[j] + w * (res.kn[j + 1] - res.kn[j])
        return self.state(sig, kC)

    def fit_yield(self, p, R, lo, hi, start=None):
        """The yield whose piece, bent at p, keeps R: a root near start (the
        grade's middle) within lo..hi, found by stepping out both ways in
        doubling steps (2, 4, 8 ... % of the yield) to a change of sign and
        then Illinois; the end where it comes nearest when none lies between.
        It compares the setting for R with p; for a piece that wrapped the
        roll (no yield's setting for R is p) it compares radii at p."""

        class Past(Exception):
            pass

        def by_setting(ls):
            st = self.state_for(exp(ls), R)
            if st is None:
                raise Past
            return st["p"] - p

        def by_radius(ls):
            Rb = self.radius(self.bend(exp(ls), p))
            return (1e12 if Rb is None else Rb) - R

        # below this yield the residual curvature would pass the table's end
        kres = 1.0 / (R - self.sec.c_out)
        lo = max(lo, kres * self.sec.c * self.law.E / (0.999 * self.resp.kres[-1]))
        hi = max(hi, 1.01 * lo)
        start = log(min(max(start or self.law.ymid, lo), hi))
        try:
            return exp(_root_near(by_setting, start, log(lo), log(hi)))
        except Past:
            return exp(_root_near(by_radius, start, log(lo), log(hi)))

# ----------------------------------------------------------------------------
# The stock: catalogue of sections per material kind
# ----------------------------------------------------------------------------

IPE = [(80, 46, 3.8, 5.2), (100, 55, 4.1, 5.7), (120, 64, 4.4, 6.3), (140, 73, 4.7, 6.9), (160, 82, 5.0, 7.4),
       (180, 91, 5.3, 8.0), (200, 100, 5.6, 8.5), (220, 110, 5.9, 9.2), (240, 120, 6.2, 9.8),
       (270, 135, 6.6, 10.2), (300, 150, 7.1, 10.7)]
HEA = [(96, 100, 5.0, 8.0), (114, 120, 5.0, 8.0), (133, 140, 5.5, 8.5), (152, 160, 6.0, 9.0), (171, 180, 6.0, 9.5),
       (190, 200, 6.5, 10.0), (210, 220, 7.0, 11.0), (230, 240, 7.5, 12.0), (250, 260, 7.5, 12.5)]
UPN = [(50, 38, 5.0, 7.0), (65, 42, 5.5, 7.5), (80, 45, 6.0, 8.0), (100, 50, 6.0, 8.5), (120, 55, 7.0, 9.0),
       (140, 60, 7.0, 10.0), (160, 65, 7.5, 10.5), (180, 70, 8.0, 11.0), (200, 75, 8.5, 11.5),
       (220, 80, 9.0, 12.5), (240, 85, 9.5, 13.0)]
ANGLES_STEEL = [(30, 3), (40, 4), (50, 5), (60, 6), (70, 7), (80, 8), (90, 9), (100, 10), (120, 12)]
ANGLES_STAINLESS = [(20, 3), (25, 3), (30, 3), (40, 4), (50, 5), (60, 6), (80, 8)]
ANGLES_ALU = [(20, 2), (25, 2), (30, 3), (40, 3), (40, 4), (50, 4), (50, 5), (60, 5), (80, 6)]
U_ALU = [(30, 20, 2, 2), (40, 20, 2, 2), (40, 30, 3, 3), (50, 30, 3, 3), (60, 30, 3, 3), (80, 40, 4, 4),
         (100, 40, 4, 5)]

ROUNDS = [10, 12, 16, 20, 25, 30, 35, 40, 50, 60, 70, 80, 90, 100, 120]
SQUARES = [10, 12, 16, 20, 25, 30, 40, 50, 60, 80, 100]
FLATS = [(t, b) for t in (5, 6, 8, 10, 12, 15, 20, 25, 30) for b in (20, 25, 30, 40, 50, 60, 80, 100, 120, 150, 200)
         if 2.5 * t <= b <= 12 * t]
RECTS = ([(b, t) for t, b in FLATS if b <= 8 * t and b <= 120] +  # flats on edge, the hard way
         [(h, w) for h in (20, 30, 40, 50, 60, 80) for w in (15, 20, 30, 40, 50, 60, 80, 100) if 0.5 <= h / w <= 2
          and h != w])
TUBES = {
    "steel": [(21.3, 2.0), (21.3, 2.6), (26.9, 2.0), (26.9, 2.6), (33.7, 2.6), (33.7, 3.2), (33.7, 4.0),
              (42.4, 2.6), (42.4, 3.2), (42.4, 4.0), (48.3, 2.6), (48.3, 3.2), (48.3, 4.0), (60.3, 2.9), (60.3, 3.6),
              (60.3, 5.0), (76.1, 2.9), (76.1, 3.6), (76.1, 5.0), (88.9, 3.2), (88.9, 4.0), (88.9, 6.3),
              (101.6, 3.6), (101.6, 5.0), (114.3, 3.6), (114.3, 5.0), (114.3, 6.3), (139.7, 4.0), (139.7, 6.3),
              (168.3, 4.5), (168.3, 6.3), (168.3, 8.0)],
    "stainless": [(21.3, 1.6), (21.3, 2.0), (26.9, 1.6), (26.9, 2.0), (33.7, 2.0), (33.7, 2.6), (42.4, 2.0),
                  (42.4, 2.6), (48.3, 2.0), (48.3, 2.6), (48.3, 3.2), (60.3, 2.0), (60.3, 2.6), (60.3, 3.2),
                  (76.1, 2.0), (76.1, 3.0), (88.9, 2.0), (88.9, 3.0), (88.9, 4.0), (114.3, 3.0), (114.3, 4.0)],
    "aluminium": [(20, 2), (25, 2), (30, 2), (30, 3), (40, 2), (40, 3), (40, 4), (50, 3), (50, 4), (50, 5), (60, 3),
                  (60, 4), (60, 5), (80, 4), (80, 5), (100, 5)],
}
SHS = {
    "steel": [(20, 2), (25, 2), (25, 2.5), (30, 2), (30, 3), (40, 2), (40, 3), (40, 4), (50, 3), (50, 4), (50, 5),
              (60, 3), (60, 4), (60, 5), (70, 4), (70, 5), (80, 4), (80, 5), (80, 6.3), (100, 4), (100, 5),
              (100, 6.3), (100, 8), (120, 5), (120, 6.3), (120, 8), (150, 6.3), (150, 8), (150, 10)],
    "stainless": [(20, 1.5), (20, 2), (25, 1.5), (25, 2), (30, 2), (40, 2), (40, 3), (50, 2), (50, 3), (60, 3),
                  (80, 3), (80, 4)],
    "aluminium": [(20, 2), (25, 2), (30, 2), (30, 3), (40, 2), (40, 3), (40, 4), (50, 3), (50, 4), (60, 3), (60, 4),
                  (80, 4)],
}
RHS = {
    "steel": [(40, 20, 2), (40, 20, 3), (50, 30, 2.5), (50, 30, 3), (50, 30, 4), (60, 40, 3), (60, 40, 4),
              (80, 40, 3), (80, 40, 4), (80, 40, 5), (100, 50, 4), (100, 50, 5), (100, 50, 6.3), (100, 60, 4),
              (100, 60, 5), (120, 60, 4), (120, 60, 5), (120, 60, 6.3), (120, 80, 5), (120, 80, 6.3),
              (150, 100, 5), (150, 100, 6.3), (150, 100, 8), (200, 100, 6.3), (200, 100, 8), (200, 100, 10)],
    "stainless": [(40, 20, 2), (50, 30, 2), (60, 40, 2), (60, 40, 3), (80, 40, 3), (100, 50, 3), (100, 50, 4)],
    "aluminium": [(40, 20, 2), (50, 30, 3), (60, 40, 3), (80, 40, 3), (80, 40, 4), (100, 50, 4), (120, 60, 4)],
}

SHAPES = ["round", "round tube", "square", "flat", "rectangle", "square tube", "rectangular tube", "profile"]
SHAPE_WORDS = {
    "round": ("round", None), "bar": ("round", None), "round bar": ("round", None),
    "round tube": ("round tube", None), "tube": ("round tube", None), "pipe": ("round tube", None),
    "square": ("square", None), "flat": ("flat", None), "rectangle": ("rectangle", None),
    "rect": ("rectangle", None), "square tube": ("square tube", None), "shs": ("square tube", None),
    "rectangular tube": ("rectangular tube", None), "rhs": ("rectangular tube", None),
    "profile": ("profile", None), "ipe": ("profile", "IPE"), "hea": ("profile", "HEA"),
    "upn": ("profile", "UPN"), "channel": ("profile", "channel"), "angle": ("profile", "L"),
}


def route_of(grade, shape):
    kind = GRADES[grade][0]
    tube = shape in ("round tube", "square tube", "rectangular tube")
    if kind == "steel":
        return "cold" if tube else "hot"
    if kind == "stainless":
        return "tube" if tube else "bar"
    return "ext"


def catalogue(grade, shape, family=None):
    """The sections of a shape the workshop stocks in a grade, as
    (shape, dims, designation) entries."""
    kind = GRADES[grade][0]
    out = []
    if shape == "round":
        out = [("round", (d,), None) for d in ROUNDS]
    elif shape == "square":
        out = [("square", (a,), None) for a in SQUARES]
    elif shape == "flat":
        out = [("flat", (t, b), None) for t, b in FLATS]
    elif shape == "rectangle":
        out = [("rectangle", (h, w), None) for h, w in RECTS]
    elif shape == "round tube":
        out = [("round tube", (d, t), None) for d, t in TUBES[kind]]
    elif shape == "square tube":
        out = [("square tube", (a, a, t), None) for a, t in SHS[kind]]
    elif shape == "rectangular tube":
        for h, b, t in RHS[kind]:
            out.append(("rectangular tube", (h, b, t), None))
            out.append(("rectangular tube", (b, h, t), None))
    elif shape == "profile":
        if kind == "steel":
            fams = {"IPE": [("IPE", "IPE %d" % d[0], s) + d for d in IPE for s in ("strong", "weak")],
                    "HEA": [("HEA", "HEA %d" % (100 + 20 * i), s) + d for i, d in enumerate(HEA)
                            for s in ("strong", "weak")],
                    "UPN": [("UPN", "UPN %d" % d[0], s) + d for d in UPN for s in ("strong", "web out", "web in")],
                    "L": [("L", "L %dx%d" % d, s) + d for d in ANGLES_STEEL for s in ("leg out", "leg in")]}
            fams["channel"] = fams["UPN"]
        elif kind == "stainless":
            fams = {"L": [("L", "L %dx%d" % d, s) + d for d in ANGLES_STAINLESS for s in ("leg out", "leg in")]}
        else:
            fams = {"channel": [("U", "U %dx%dx%g" % d[:3], s) + d for d in U_ALU
                                for s in ("strong", "web out", "web in")],
                    "L": [("L", "L %dx%d" % d, s) + d for d in ANGLES_ALU for s in ("leg out", "leg in")]}
        if family is not None:
            fams = {family: fams.get(family, [])}
        for entries in fams.values():
            out += [("profile", e, e[1]) for e in entries]
    return out


def _grade_key(text):
    t = "".join(ch for ch in text.lower() if ch.isalnum() or ch == ".")
    for pre in ("enaw", "aisi", "en", "aw"):
        if t.startswith(pre) and len(t) > len(pre):
            t = t[len(pre):]
    if t.endswith("t6"):
        t = t[:-2]
    table = {
        "S235JR": ("s235jr", "s235", "235", "s235jrh", "s235j0", "s235j2", "1.0038"),
        "S275JR": ("s275jr", "s275", "275", "s275j0", "s275j2", "s275jrh", "1.0044"),
        "S355J2": ("s355j2", "s355", "355", "s355jr", "s355j0", "s355j2h", "s355j2+n", "1.0577"),
        "AISI 304": ("304", "304l", "1.4301", "1.4307"),
        "AISI 316L": ("316l", "316", "1.4404", "1.4401"),
        "EN AW-6060 T6": ("6060", "al6060", "almgsi"),
        "EN AW-6082 T6": ("6082", "al6082", "almgsi1"),
    }
    for name, keys in table.items():
        if t in keys:
            return name
    return None


def parse_setup_words(words):
    """(grade, shape, profile family, shape words) from an operator's
    words, or raises."""
    grade = None
    rest = list(words)
    for n in range(min(3, len(rest)), 0, -1):
        g = _grade_key(" ".join(rest[:n]))
        if g is not None:
            grade, rest = g, rest[n:]
            break
    shape = family = phrase = None
    if rest:
        phrase = " ".join(rest).lower()
        if phrase not in SHAPE_WORDS:
            raise ValueError("unknown grade or shape '%s'" % " ".join(rest))
        shape, family = SHAPE_WORDS[phrase]
    return grade, shape, family, phrase


# ----------------------------------------------------------------------------
# The workshop
# ----------------------------------------------------------------------------


def _lot_name(i):
    s = ""
    i += 1
    while i:
        i, r = divmod(i - 1, 26)
        s = chr(65 + r) + s
    return s


def _num(x, nd=3):
    if x is None:
        return None
    v = round(float(x), nd)
    return int(v) if v == int(v) else v


class SetUp:
    def __init__(self, shop, sid, origin, grade, route, shape_entry, mach, shop_yield):
        self.shop, self.id, self.origin = shop, sid, origin
        self.grade, self.route = grade, route
        self.entry = shape_entry
        self.sec = make_section(shape_entry[0], shape_entry[1])
        self.law = shop.law(grade, route)
        self.mach = mach
        self.bench = Bench(self.law, self.sec, mach)
        self.shop_yield = shop_yield
        self.lots = []
        self.pieces = []
        self.radii = 0
        self.new_lot(False)
        self._fits = {}
        hi = self.bench.bend(shop_yield * 1.06 * 1.02, mach.travel)
        Rt = self.bench.radius(hi)
        M = self.sec.M
        self.R_lo = max(5.0 * M, 1.1 * Rt if Rt else 5.0 * M)
        self.R_hi = 250.0 * M

    def rng(self, *what):
        return random.Random("rollshop:%d:%d:%s" % (self.shop.seed, self.id, ":".join(map(str, what))))

    def new_lot(self, cert):
        n = len(self.lots)
        g = self.rng("lot", n)
        x = max(-0.08, min(0.08, g.gauss(0.0, 0.035)))
        y = self.shop_yield * (1.0 + x)
        c = max(-0.06, min(0.06, g.gauss(0.0, 0.025)))
        lot = dict(name=_lot_name(n), index=n, yield_=y, rp02=int(round(y * (1.0 + c))), cert=cert, pieces=0)
        self.lots.append(lot)
        return lot

    @property
    def lot(self):
        return self.lots[-1]

    def next_yield(self):
        lot = self.lot
        u = self.rng("lot", lot["index"], "piece", lot["pieces"]).uniform(-0.02, 0.02)
        return lot["yield_"] * (1.0 + u)

    def answer(self):
        s, m = self.sec, self.mach
        out = {"id": self.id, "machine": m.number, "grade": self.grade, "shape": s.shape, "M": _num(s.M),
               "wall": _num(s.wall), "width": _num(s.width), "L": m.L, "r": m.r, "C": m.C, "T": _num(m.T),
               "lot": self.lot["name"]}
        if s.profile:
            out["profile"] = s.profile
        return out

    def fitted(self, i):
        """The model-perfect learner's yield for piece i (None if straight)."""
        if i not in self._fits:
            pc = self.pieces[i]
            if pc["reading"] is not None:  # what the gauge says, straight or not
                R = radius_from_reading(pc["reading"], self.sec.M, self.mach.C, self.mach.T)
            else:  # the gauge does not fit: the bench's radius
                R = pc["R"]
            if R is None or R <= self.sec.c_out + 1e-9:
                self._fits[i] = None
            else:
                lo, hi = self.law.yrange
                self._fits[i] = self.bench.fit_yield(pc["p"], R, 0.5 * lo, 1.6 * hi)
        return self._fits[i]


class Shop:
    def __init__(self, seed):
        self.seed = seed
        self.machines = make_machines(random.Random("rollshop:%d:machines" % seed))
        self.setups = {}
        self._laws = {}
        self.next_id = 1

    def law(self, grade, route):
        key = (grade, route)
        if key not in self._laws:
            self._laws[key] = Law(grade, route)
        return self._laws[key]

    def fits(self, mach, grade, route, entry, shop_yield):
        """Whether a machine takes a section: its size range, its moment."""
        sec = make_section(entry[0], entry[1])
        if not (mach.Mmin <= sec.M <= mach.Mmax):
            return False
        law = self.law(grade, route)
        Mp = 2.0 * shop_yield * sec.We * 1.3
        if Mp > mach.Mcap:
            return False
        # a span of targets wide enough: the wrap limit is near 3 (r + M)
        lo = max(5.0 * sec.M, 3.0 * (mach.r + sec.M), 0.6 * mach.L)
        return 250.0 * sec.M >= 3.0 * lo and law is not None

    def setup(self, words):
        grade, shape, family, phrase = parse_setup_words(words)
        sid = self.next_id
        rng = random.Random("rollshop:%d:setup:%d" % (self.seed, sid))
        for _ in range(200):
            g = grade or rng.choice(sorted(GRADES))
            if shape is None:
                shapes = list(SHAPES)
                sh = rng.choice(shapes)
            else:
                sh = shape
            entries = catalogue(g, sh, family)
            if not entries:
                if grade is not None and shape is not None:
                    raise ValueError("no %s stocked in %s" % (phrase, g))
                continue
            route = route_of(g, sh)
            lo, hi = GRADES[g][2][route]
            y = rng.uniform(lo, hi)
            pairs = [(m, e) for m in self.machines for e in entries if self.fits(m, g, route, e, y)]
            if not pairs:
                continue
            mach, entry = rng.choice(pairs)
            su = SetUp(self, sid, sid, g, route, entry, mach, y)
            if su.R_hi < 2.0 * su.R_lo:
                continue
            self.next_id += 1
            self.setups[sid] = su
            return su
        raise ValueError("no stock fits the workshop's machines")

    def setup_like(self, old):
        sid = self.next_id
        rng = random.Random("rollshop:%d:setup:%d" % (self.seed, sid))
        sh = old.entry[0]
        fam = old.entry[1][0] if sh == "profile" else None
        entries = [e for e in catalogue(old.grade, sh) if (fam is None or e[1][0] == fam)]
        entries = [e for e in entries if e[1] != old.entry[1] and self.fits(old.mach, old.grade, old.route, e,
                                                                             old.shop_yield)]
        rng.shuffle(entries)
        for e in entries + [old.entry]:
            su = SetUp(self, sid, old.origin, old.grade, old.route, e, old.mach, old.shop_yield)
            if su.R_hi >= 2.0 * su.R_lo:
                break
        self.next_id += 1
        self.setups[sid] = su
        return su

    # -- the commands --------------------------------------------------------
    def get(self, tok):
        try:
            sid = int(tok)
        except ValueError:
            sid = None
        if sid not in self.setups:
            raise ValueError("no set-up %s" % tok)
        return self.setups[sid]

    def radius(self, su):
        g = su.rng("radius", su.radii)
        su.radii += 1
        return int(round(exp(g.uniform(log(su.R_lo), log(su.R_hi)))))

    def bend(self, su, p):
        if p > su.mach.travel:
            raise ValueError("setting %g beyond the machine's travel (%g mm)" % (p, su.mach.travel))
        sig = su.next_yield()
        st = su.bench.bend(sig, p)
        R = su.bench.radius(st)
        m = su.mach
        reading = gauge_reading(R, su.sec.M, m.C, m.T, m.res)
        su.pieces.append(dict(lot=su.lot["index"], sigma=sig, p=p, R=None if R is None else round(R, 1),
                              reading=reading, Rtrue=R))
        su.lot["pieces"] += 1
        return {"reading": reading, "R": None if R is None else round(R, 1)}

    def judge(self, su, p, R):
        if R <= su.sec.M:
            raise ValueError("radius must exceed M")
        pr = math.floor(p * 10.0 + 0.5) / 10.0
        travel = su.mach.travel
        if pr > travel + 1e-9 or pr <= 0.0:
            return {"hit": False, "R": None}
        sig = su.next_yield()
        b = su.bench
        R1 = b.radius(b.bend(sig, pr))
        if R1 is None:
            return {"hit": False, "R": None}
        p2 = pr + 0.1 if pr + 0.1 <= travel + 1e-9 else pr - 0.1
        R2 = b.radius(b.bend(sig, p2)) if p2 > 0.0 else None
        step = abs(R2 - R1) if R2 is not None else math.inf
        hit = abs(R1 - R) <= 0.01 * R or abs(R1 - R) <= step
        return {"hit": bool(hit), "R": round(R1, 1)}

    def basis(self, su):
        """The yields the model-perfect learner fits, and the basis' name."""
        lot = su.lot["index"]
        mine = [i for i, pc in enumerate(su.pieces) if pc["lot"] == lot]
        ys = [y for y in (su.fitted(i) for i in mine) if y is not None]
        if ys:
            return ys, "lot"
        ys = [y for y in (su.fitted(i) for i in range(len(su.pieces))) if y is not None]
        if ys:
            return ys, "set-up"
        ys = []
        for other in self.setups.values():
            if other is not su and other.origin == su.origin:
                ys += [y for y in (other.fitted(i) for i in range(len(other.pieces))) if y is not None]
        if ys:
            return ys, "like"
        return [], ("certificate" if su.lot["cert"] else "grade")

    def perfect(self, su, R):
        if R <= su.sec.M:
            raise ValueError("radius must exceed M")
        ys, basis = self.basis(su)
        if ys:
            sig = statistics.median(ys)
        elif basis == "certificate":
            sig = float(su.lot["rp02"])
        else:
            sig = su.law.ymid
        p = su.bench.setting_for(sig, R)
        if p is None:
            raise ValueError("radius %g not reachable on this machine" % R)
        return {"p": round(p, 3), "pieces": len(ys), "basis": basis}

    def command(self, line):
        words = line.split()
        cmd = words[0].lower()
        args = words[1:]

        def number(tok, what):
            try:
                v = float(tok)
            except ValueError:
                raise ValueError("bad %s '%s'" % (what, tok))
            if not math.isfinite(v):
                raise ValueError("bad %s '%s'" % (what, tok))
            return v

        if cmd == "setup":
            return self.setup(args).answer()
        if cmd == "setup-like":
            if len(args) != 1:
                raise ValueError("usage: setup-like ID")
            return self.setup_like(self.get(args[0])).answer()
        if cmd == "lot":
            if not args or len(args) > 2:
                raise ValueError("usage: lot ID [certificate]")
            su = self.get(args[0])
            cert = len(args) == 2
            if cert and args[1].lower() not in ("certificate", "cert"):
                raise ValueError("usage: lot ID [certificate]")
            lot = su.new_lot(cert)
            return {"lot": lot["name"], "rp02": lot["rp02"] if cert else None}
        if cmd == "radius":
            if len(args) != 1:
                raise ValueError("usage: radius ID")
            return {"R": self.radius(self.get(args[0]))}
        if cmd == "bend":
            if len(args) != 2:
                raise ValueError("usage: bend ID p")
            su = self.get(args[0])
            return self.bend(su, number(args[1], "setting"))
        if cmd == "judge":
            if len(args) != 3:
                raise ValueError("usage: judge ID p R")
            su = self.get(args[0])
            return self.judge(su, number(args[1], "setting"), number(args[2], "radius"))
        if cmd == "perfect":
            if len(args) != 2:
                raise ValueError("usage: perfect ID R")
            su = self.get(args[0])
            return self.perfect(su, number(args[1], "radius"))
        raise ValueError("unknown command '%s'" % words[0])


def serve(seed, inp=sys.stdin, out=sys.stdout):
    shop = Shop(seed)
    for line in inp:
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        if line.split()[0].lower() == "quit":
            out.write(json.dumps({"bye": True}) + "\n")
            out.flush()
            return
        try:
            ans = shop.command(line)
        except (ValueError, ArithmeticError) as e:
            ans = {"error": str(e)}
        out.write(json.dumps(ans) + "\n")
        out.flush()




# ----------------------------------------------------------------------------
# Self-test
# ----------------------------------------------------------------------------

SCRIPT = """setup
setup S355J2 profile
setup AISI 304 round tube
setup EN AW-6060 T6 flat
setup-like 2
lot 1 certificate
radius 1
radius 2
perfect 1 900
bend 1 12.3
bend 1 8
judge 1 9 1200
perfect 1 1200
perfect 5 2000
bend 2 20
bend 5 15.5
perfect 5 2500
lot 3
bend 3 30
radius 3
perfect 3 700
bend 4 1e9
bend 4 x
frobnicate
"""


def _run_script(seed, text):
    import io
    out = io.StringIO()
    serve(seed, io.StringIO(text), out)
    return out.getvalue()


def selftest():
    t_start = time.time()
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)
            print("FAIL", what)

    # 1. the program's setting and its inverse
    worst = 0.0
    for L in (300.0, 500.0, 1000.0):
        for r in (50.0, 100.0, 175.0):
            for i in range(40):
                R = (L / 2.0) * 1.02 * exp(i * log(1e6 / L) / 39.0)
                worst = max(worst, abs(geometric_radius(setting(R, r, L), r, L) / R - 1.0))
    check(worst < 1e-9, "setting inverse (worst %.2e)" % worst)
    print("setting inverse: worst relative error %.1e" % worst)

    # 2. the dial against an exact circle on a rigid machine
    m0 = Machine(0, "test", 500, 90, 90, 300, 0, 0.01, math.inf, 0.0, 1.0, math.inf, 0.0, 1.0, 1, 500, 1e12)
    worst = 0.0
    for R in (260.0, 400.0, 1000.0, 5000.0, 50000.0):
        c_out = 12.0
        kap = 1.0 / (R - c_out)
        fs = [i / 100.0 for i in range(101)]
        A = _half(fs, [kap * f for f in fs], [kap * (f + 0.005) for f in fs[:-1]], 1.0, 250.0, 90.0 + c_out, m0)
        worst = max(worst, abs(A[6] * m0.dial / setting(R, 90.0, 500.0) - 1.0))
    check(worst < 1e-8, "dial of an exact circle (worst %.2e)" % worst)
    print("dial against the circle through the rolls: worst relative error %.1e" % worst)

    # 3. the reading's round trip
    worst = 0.0
    for res in (0.01, 0.02, 0.05):
        for R in (300.0, 700.0, 2500.0, 9000.0):
            M, C, T = 40.0, 300.0, 0.5
            e = gauge_reading(R, M, C, T, res)
            R2 = radius_from_reading(e, M, C, T)
            Ri = R - M
            s = Ri - sqrt(Ri * Ri - C * C / 4.0)
            dRds = 0.5 * abs(1.0 - (C / 2.0) ** 2 / (s * s))
            worst = max(worst, abs(R2 - R) / (dRds * (res / 2.0 + 1e-9) + 1e-9))
    check(worst <= 1.0 + 1e-6, "reading round trip within half a gauge step (worst %.3f)" % worst)
    check(gauge_reading(None, 40, 300, 0.5) == 0.5, "a straight piece reads T")
    check(gauge_reading(190.0, 40, 300, 0.5) is None, "no reading when the gauge does not fit")
    print("reading round trip: worst error %.3f of half a gauge step" % worst)

    # the set-ups the physics checks run on
    shop = Shop(11)
    cases = [shop.setup(w.split()) for w in (
        "S235JR round", "S355J2 flat", "S275JR profile", "S355J2 angle", "S235JR square tube",
        "AISI 304 round", "AISI 316L round tube", "304 angle", "6060 square", "6082 channel", "6082 rhs",
        "S355J2 rectangle", "S275JR ipe", "S355J2 upn", "316L flat")]

    # 4. the elastic limit and elastic three-point bending
    for su in cases:
        b, sig = su.bench, su.shop_yield
        pel = b.p_elastic(sig)
        st_el = b.state(sig, b.resp.k_first)
        check(b.bend(sig, pel * 0.999)["kres"] == 0.0, "%s: straight below the elastic limit" % su.sec.shape)
        check(b.bend(sig, pel * 1.01)["kres"] > 0.0, "%s: bent above the elastic limit" % su.sec.shape)
        # the first fibre to yield does so at the elastic limit's moment
        law, eta = su.law, su.sec.eta
        k = b.resp.k_first
        worst_fibre = max(abs(k * e) / (law.s0 if e > 0 else law.ac * law.s0) for e in eta)
        check(abs(worst_fibre - 1.0) < 1e-12, "first yield at the elastic limit")
        check(abs(st_el["MC"] - sig * su.sec.We * k) < 1e-9 * st_el["MC"], "elastic-limit moment")
    rect = make_section("rectangle", (40.0, 20.0))
    exact = 240.0 * 20.0 * 40.0 ** 2 / 6.0
    M_el = 240.0 * rect.We * Response(Law("S235JR", "hot"), rect).k_first
    check(abs(M_el / exact - 1.0) < 0.01, "rectangle's first-yield moment vs sigma b h^2/6 (%.4f)" % (M_el / exact))
    for su in cases[:4]:
        mach = su.mach.rigid()
        b = Bench(su.law, su.sec, mach)
        sig = su.shop_yield
        p = 0.2 * b.p_elastic(sig)
        st = b.state(sig, b.resp.k_first * 0.2)
        Rg = geometric_radius(st["p"], mach.r, mach.L)
        ratio = st["kmax"] * (Rg - su.sec.c_out) / (1.5 * (Rg - su.sec.c_out) / (Rg + mach.r))
        check(abs(ratio - 1.0) < 0.01, "elastic three-point bending: kmax/kgeo = 1.5 (%.4f)" % ratio)
    print("elastic limit: straight below, bent above; elastic kmax/kgeo = 1.5 within 1 %")

    # 5. the tables against direct fibre sums on finer strips
    for grade, route, kind, dims in (("S235JR", "hot", "rectangle", (40.0, 20.0)),
                                     ("AISI 304", "bar", "round", (40.0,)),
                                     ("S235JR", "cold", "round tube", (60.3, 3.6)),
                                     ("S355J2", "hot", "profile", ("L", "L 60x6", "leg out", 60.0, 6.0)),
                                     ("EN AW-6082 T6", "ext", "profile", ("U", "U", "web in", 50.0, 30.0, 3.0, 3.0)),
                                     ("S275JR", "hot", "profile", ("IPE", "IPE 200", "strong", 200, 100, 5.6, 8.5))):
        law = Law(grade, route)
        coarse = make_section(kind, dims)
        res = Response(law, coarse)
        if kind == "round":
            fine = round_section(dims[0], None, 400)
        elif kind == "round tube":
            fine = round_section(dims[0], dims[1], 400, 300)
        else:
            fine = make_section(kind, dims)
            fine = Section(fine.shape, fine.M, fine.width, fine.wall, *_refine(fine), fine.symmetric, None)
        for idx in (12, 25, 40):
            k = res.kn[idx]
            kap = k * law.ymid / law.E / coarse.c  # the same curvature in 1/mm
            kf = kap * fine.c / (law.ymid / law.E)
            # direct sum with the neutral axis found by bisection
            def N(a):
                return sum(law.mono(kf * e + a)[0] * A for e, A in zip(fine.eta, fine.As))
            lo, hi = -kf - 2.0, kf + 2.0
            for _ in range(100):
                mid = 0.5 * (lo + hi)
                if N(mid) > 0.0:
                    hi = mid
                else:
                    lo = mid
            a = 0.5 * (lo + hi)
            Mf = law.ymid * fine.c * sum(law.mono(kf * e + a)[0] * A * e for e, A in zip(fine.eta, fine.As))
            Mt = res.mn[idx] * law.ymid * coarse.We
            check(abs(Mt / Mf - 1.0) < 0.01, "%s %s: table moment vs fine fibres at k=%.2f (%.4f)" % (
                grade, kind, k, Mt / Mf))
    r_epp = Response(Law("S235JR", "hot"), make_section("rectangle", (40.0, 20.0)))
    for idx in range(8, len(r_epp.kn)):
        k = r_epp.kn[idx]
        if k > 6.5:
            break
        exact = 1.5 * (1.0 - 1.0 / (3.0 * k * k))
        check(abs(r_epp.mn[idx] / exact - 1.0) < 0.005, "rectangle on the plateau: m = 3/2 (1 - 1/3k^2) at k=%.3f"
              " (%.4f)" % (k, r_epp.mn[idx] / exact))
    print("tables: moments within 1 % of fine fibre sums and of the plateau's closed form")

    # 6. unloading: elastic at first, Bauschinger at the end
    for su in cases:
        rs = su.bench.resp
        i = bisect.bisect_left(rs.kn, 50.0)
        k, m, dk = rs.kn[i], rs.mn[i], rs.dkl[i]
        if rs.sym:
            check(abs(dk[3] - 0.25 * m) < 1e-9 * m, "unloading to 3/4 of the moment is elastic")
        else:  # fibres between the centroid and the neutral axis load on
            check(0.25 * m * (1.0 - 1e-9) < dk[3] < 0.3 * m, "unloading to 3/4 of the moment nearly elastic")
        check(dk[0] > m * (1.0 + 1e-4), "%s %s: springback beyond elastic (Bauschinger)" % (su.grade, su.sec.shape))
    print("unloading: elastic to 3/4 of the moment (symmetric sections), reverse yielding before zero")

    # 7. monotony in the setting and in the yield
    nmono = 0
    for su in cases:
        b, sig = su.bench, su.shop_yield
        pel = b.p_elastic(sig)
        last = math.inf
        for i in range(1, 61):
            p = pel + (su.mach.travel - pel) * (i / 60.0) ** 2
            st = b.bend(sig, p)
            R = b.radius(st)
            if R is None:
                continue
            ok = R < last or (st["capped"] and R <= last)
            check(ok, "%s %s: R falls as the setting grows (p=%.3f)" % (su.grade, su.sec.shape, p))
            last = R
            nmono += 1
        # R grows with the yield wherever springback rules the bend
        for R0 in (2.5 * su.R_lo, sqrt(su.R_lo * su.R_hi), 0.8 * su.R_hi):
            p = b.setting_for(sig, R0)
            if p is None:
                continue
            Rs = [b.radius(b.bend(sig * f, p)) for f in (0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.15)]
            Rs = [R for R in Rs if R is not None]
            check(all(x < y for x, y in zip(Rs, Rs[1:])), "%s %s: R grows with the yield at R=%.0f" % (
                su.grade, su.sec.shape, R0))
    print("monotony: %d settings; R grows with the yield (7 yields at 3 radii per set-up)" % nmono)

    # 8. the machine's own departure
    for su in cases:
        b, sig = su.bench, su.shop_yield
        p = b.setting_for(sig, 3.0 * su.R_lo)  # clear of the wrap limit
        m = su.mach
        stiff = Machine(m.number, m.kind, m.L, m.r, m.travel, m.C, m.T, m.res, math.inf, 0.0, 1.0, math.inf, 0.0,
                        1.0, m.Mmin, m.Mmax, m.Mcap, m.guide)
        R = b.radius(b.bend(sig, p))
        Rs = Bench(su.law, su.sec, stiff).radius(Bench(su.law, su.sec, stiff).bend(sig, p))
        check(Rs < R, "a stiff machine bends tighter")
        guided = Machine(m.number, m.kind, m.L, m.r, m.travel, m.C, m.T, m.res, m.kc, m.gc, m.Fg, m.kl, m.gl,
                         m.Pg, m.Mmin, m.Mmax, m.Mcap, 10.0)
        unguided = Machine(m.number, m.kind, m.L, m.r, m.travel, m.C, m.T, m.res, m.kc, m.gc, m.Fg, m.kl, m.gl,
                           m.Pg, m.Mmin, m.Mmax, m.Mcap, 0.0)
        Rg = Bench(su.law, su.sec, guided).radius(Bench(su.law, su.sec, guided).bend(sig, p))
        Ru = Bench(su.law, su.sec, unguided).radius(Bench(su.law, su.sec, unguided).bend(sig, p))
        check(Rg < Ru, "inclined guides bend tighter")
    # the lower shafts yield along the contact force: the roll's centre moves
    # outwards and down along the contact normal, the lever grows
    soft = Machine(0, "test", 500, 90, 90, 300, 0, 0.01, math.inf, 0.0, 1.0, 2e3, 0.0, 1.0, 1, 500, 1e12)
    fs = [i / 40.0 for i in range(41)]
    kap = 1.0 / 400.0
    Ks, Km = [kap * f for f in fs], [kap * (f + 0.0125) for f in fs[:-1]]
    l0 = _half(fs, Ks, Km, 4e6, 250.0, 100.0, m0)
    l1 = _half(fs, Ks, Km, 4e6, 250.0, 100.0, soft)
    s, c, v, d = l1[1], l1[2], l1[3], l1[5]
    # the roll's centre from the central contact: A + rho_o (sin, -cos)
    x = l1[0] * c + v * s + 100.0 * s
    check(l1[0] > l0[0] and abs(x - (250.0 + d * s)) < 1e-6 and d > 1.0,
          "a yielding lower shaft moves its roll out along the contact normal")
    print("machines: compliance loses curvature, the lower rolls spread, inclined guides gain curvature")

    # 9. the yield fit and the learner's settings
    worst_fit = worst_set = worst_keep = 0.0
    for su in cases:
        b, sig = su.bench, su.lot["yield_"]
        lo, hi = su.law.yrange
        for R0 in (1.05 * su.R_lo, 2.5 * su.R_lo, sqrt(su.R_lo * su.R_hi), 0.8 * su.R_hi):
            p = b.setting_for(sig, R0)
            if p is None:
                continue
            R = b.radius(b.bend(sig, p))
            got = b.fit_yield(p, R, 0.5 * lo, 1.6 * hi)
            # the fitted yield's piece keeps the radius; where the springback
            # rules (all but the tightest radii) it is the piece's own yield
            worst_keep = max(worst_keep, abs(b.radius(b.bend(got, p)) / R - 1.0))
            if R0 > 2.0 * su.R_lo:
                worst_fit = max(worst_fit, abs(got / sig - 1.0))
            worst_set = max(worst_set, abs(R / R0 - 1.0))
    check(worst_keep < 1e-8, "the fitted yield's piece keeps the radius (worst %.2e)" % worst_keep)
    check(worst_fit < 1e-6, "yield fit from the true radius (worst %.2e)" % worst_fit)
    check(worst_set < 1e-8, "the setting for a radius bends it (worst %.2e)" % worst_set)
    print("fit: yield from a piece within %.1e, setting for a radius within %.1e" % (worst_fit, worst_set))
    # the learner on a set-up: after pieces of the lot it is near the lot's yield
    su = shop.setup(["S355J2", "round"])
    for R in (shop.radius(su) for _ in range(3)):
        shop.bend(su, round(shop.perfect(su, R)["p"], 1))
    ys, basis = shop.basis(su)
    check(basis == "lot" and len(ys) >= 1, "the learner fits the lot's pieces")
    check(abs(statistics.median(ys) / su.lot["yield_"] - 1.0) < 0.03, "the fitted yield is near the lot's")
    like = shop.setup_like(su)
    check(shop.perfect(like, 20.0 * like.sec.M)["basis"] == "like", "a set-up made like another uses its pieces")
    check(like.mach is su.mach and like.grade == su.grade and like.shop_yield == su.shop_yield
          and like.sec.M != su.sec.M, "setup-like keeps grade, yield and machine, another size")
    n0, y0 = len(su.pieces), su.next_yield()
    shop.judge(su, 10.0, 500.0)
    check(len(su.pieces) == n0 and su.next_yield() == y0, "judging records nothing")

    # 10. determinism
    a = _run_script(3, SCRIPT)
    b_ = _run_script(3, SCRIPT)
    c = _run_script(4, SCRIPT)
    check(a == b_, "the same seed answers the same in one process")
    check(a != c, "another seed answers otherwise")
    here = os.path.abspath(__file__)
    outs = []
    for _ in range(2):
        pr = subprocess.run([sys.executable, here, "serve", "--seed", "3"], input=SCRIPT + "quit\n",
                            capture_output=True, text=True, timeout=120)
        outs.append(pr.stdout)
    check(outs[0] == outs[1] and outs[0].startswith(a), "two serve processes answer the same")
    lines = [json.loads(x) for x in a.splitlines()]
    check(all(set(x) >= {"id", "machine", "grade", "shape", "M", "wall", "width", "L", "r", "C", "T", "lot"}
              for x in lines[:5]), "set-ups answer their fields")
    check("error" in lines[-1] and "error" in lines[-2] and "error" in lines[-3], "bad commands answer errors")
    check("beyond the machine's travel" in lines[-3]["error"], "a setting beyond the travel is refused")
    print("determinism: in-process and across two serve processes")

    # 11. time
    shop = Shop(21)
    sus = [shop.setup([]) for _ in range(40)]
    t0 = time.time()
    nb = 0
    for su in sus:
        for f in (0.1, 0.3, 0.6, 0.95):
            su.bench.bend(su.shop_yield, f * su.mach.travel)
            nb += 1
    per_bend = (time.time() - t0) / nb
    t0 = time.time()
    for su in sus:
        shop.bend(su, 0.4 * su.mach.travel)
        try:
            shop.perfect(su, 30.0 * su.sec.M)
        except ValueError:
            pass
    per_cmd = (time.time() - t0) / len(sus)
    check(per_bend < 0.02, "a bend within 20 ms (%.2f ms)" % (per_bend * 1e3))
    print("time: %.2f ms a bend, %.2f ms a bend plus a learner's setting" % (per_bend * 1e3, per_cmd * 1e3))

    print("selftest %s in %.1f s" % ("FAILED (%d)" % len(failures) if failures else "passed", time.time() - t_start))
    return 1 if failures else 0


def _refine(sec, factor=8):
    """A section's strips split eightfold (for the table checks)."""
    ys, As = [], []
    pts = sorted(zip(sec.ys, sec.As))
    for i, (y, A) in enumerate(pts):
        # strip height from its neighbours' spacing
        lo = 0.5 * (pts[i - 1][0] + y) if i else 0.0
        hi = 0.5 * (y + pts[i + 1][0]) if i + 1 < len(pts) else sec.M
        h = hi - lo
        for j in range(factor):
            ys.append(lo + (j + 0.5) * h / factor)
            As.append(A / factor)
    return ys, As


# ----------------------------------------------------------------------------
# Survey
# ----------------------------------------------------------------------------


def _spread(xs):
    if not xs:
        return "(none)"
    xs = sorted(xs)
    q = lambda f: xs[min(len(xs) - 1, int(f * (len(xs) - 1) + 0.5))]
    return "min %.3f  5%% %.3f  median %.3f  95%% %.3f  max %.3f" % (xs[0], q(0.05), q(0.5), q(0.95), xs[-1])


def survey(seed, n, learn):
    t0 = time.time()
    shop = Shop(seed)
    rows = []
    unread = skipped = 0
    for _ in range(n):
        su = shop.setup([])
        R = shop.radius(su)
        sig = su.lot["yield_"]
        p = su.bench.setting_for(sig, R)
        if p is None:
            skipped += 1
            continue
        b = su.bench
        st = b.bend(sig, p)
        rigid = Bench(su.law, su.sec, su.mach.rigid()).bend(sig, p)
        kgeo = 1.0 / (geometric_radius(p, su.mach.r, su.mach.L) - su.sec.c_out)
        if gauge_reading(b.radius(st), su.sec.M, su.mach.C, su.mach.T, su.mach.res) is None:
            unread += 1
        rows.append(dict(fam=su.law.family, kind=su.mach.kind, sb=100.0 * (1.0 - st["kres"] / st["kmax"]),
                         ratio=st["kmax"] / kgeo, lost=100.0 * (1.0 - st["kres"] / rigid["kres"]),
                         lost_load=100.0 * (1.0 - st["kmax"] / rigid["kmax"]), guided=su.mach.guide > 0.0,
                         tight=R < 1.5 * su.R_lo, RM=R / su.sec.M, shape=su.sec.shape))
    print("survey seed %d: %d random set-ups, one target radius each, at the setting that keeps it for the lot's "
          "yield (%d unreachable)" % (seed, len(rows), skipped))
    print("  springback, %% of loaded curvature   %s" % _spread([r["sb"] for r in rows]))
    print("  kappa_max / kappa_geometric         %s" % _spread([r["ratio"] for r in rows]))
    print("  the machines' own departure: curvature lost against a stiff machine of fixed geometry, at the same"
          " setting (negative: gained)")
    print("    loaded, %%                        %s" % _spread([r["lost_load"] for r in rows]))
    print("    residual, %%                      %s" % _spread([r["lost"] for r in rows]))
    for fam in sorted(set(r["fam"] for r in rows)):
        sub = [r for r in rows if r["fam"] == fam]
        print("    %-15s n=%3d springback %s" % (fam, len(sub), _spread([r["sb"] for r in sub])))
        print("                          departure  %s" % _spread([r["ratio"] for r in sub]))
    for kind in ("light", "medium", "heavy"):
        for guided in (False, True):
            for tight in (True, False):
                sub = [r["lost_load"] for r in rows if r["kind"] == kind and r["tight"] == tight
                       and r["guided"] == guided]
                if sub:
                    print("    %-6s %-8s %s radii (n=%3d): loaded curvature lost %%  %s" % (
                        kind, "guided" if guided else "fixed", "tight" if tight else "other", len(sub), _spread(sub)))
    print("  target R/M                          %s" % _spread([r["RM"] for r in rows]))
    print("  pieces the gauge cannot read: %d of %d" % (unread, len(rows)))
    print("  (%.1f s)" % (time.time() - t0))

    t0 = time.time()
    shop = Shop(seed + 1000)
    hits = tot = before = nbefore = w1 = wide = 0
    per = {}
    devs, steps = [], []
    for _ in range(learn):
        su = shop.setup([])
        fam = su.law.family
        R0 = shop.radius(su)
        try:
            ans = shop.perfect(su, R0)
            nbefore += 1
            before += shop.judge(su, ans["p"], R0)["hit"]
        except ValueError:
            pass
        draws = sorted(shop.radius(su) for _ in range(9))
        for R in (draws[0], draws[4], draws[8]):
            try:
                p = shop.perfect(su, R)["p"]
            except ValueError:
                continue
            shop.bend(su, math.floor(p * 10.0 + 0.5) / 10.0)
        for _ in range(3):
            R = shop.radius(su)
            try:
                p = shop.perfect(su, R)["p"]
            except ValueError:
                continue
            j = shop.judge(su, p, R)
            tot += 1
            hits += j["hit"]
            h, t = per.get(fam, (0, 0))
            per[fam] = (h + j["hit"], t + 1)
            if j["R"] is not None:
                pr = math.floor(p * 10.0 + 0.5) / 10.0
                sig = su.next_yield()
                R1 = su.bench.radius(su.bench.bend(sig, pr))
                R2 = su.bench.radius(su.bench.bend(sig, pr + 0.1))
                dev = abs(R1 / R - 1.0) * 100.0
                step = abs(R2 - R1) / R * 100.0 if R2 else math.inf
                devs.append(dev)
                steps.append(step)
                w1 += dev <= 1.0
                wide += step > 1.0
    print("model-perfect learner, %d set-ups: 3 pieces at spread radii (min/median/max of 9 draws), then 3 new "
          "targets each, judged on the next piece" % learn)
    print("  hit rate after 3 pieces: %d/%d = %.1f %%" % (hits, tot, 100.0 * hits / max(tot, 1)))
    for fam in sorted(per):
        h, t = per[fam]
        print("    %-15s %d/%d = %.1f %%" % (fam, h, t, 100.0 * h / t))
    print("  within 1 %%: %d/%d; one 0.1 mm step wider than 1 %%: %d/%d" % (w1, tot, wide, tot))
    print("  |R/target - 1| %%        %s" % _spread(devs))
    print("  one 0.1 mm step, %% of R %s" % _spread([s for s in steps if s != math.inf]))
    print("  before any piece (grade's mid yield): %d/%d = %.1f %%" % (before, nbefore, 100.0 * before / max(nbefore, 1)))
    print("  (%.1f s)" % (time.time() - t0))
    return 0


def main(argv):
    if len(argv) < 2 or argv[1] not in ("serve", "selftest", "survey"):
        sys.stderr.write("usage: rollshop.py serve --seed S | selftest | survey --seed S [--n N] [--learn N]\n")
        return 2
    opts = {}
    it = iter(argv[2:])
    for a in it:
        if a.startswith("--"):
            opts[a[2:]] = next(it, None)
    seed = int(opts.get("seed") or 1)
    if argv[1] == "serve":
        serve(seed)
        return 0
    if argv[1] == "selftest":
        return selftest()
    return survey(seed, int(opts.get("n") or 200), int(opts.get("learn") or 100))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
