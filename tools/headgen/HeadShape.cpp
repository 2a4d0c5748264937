#include "tools/headgen/HeadShape.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace headgen {

namespace {

// Landmark heights of the upright head, from the crown down.
constexpr double templeY = 0.12; // the skull is widest here
constexpr double browY = 0.205;  // brow ridge; the forehead curves back above it
constexpr double eyeY = 0.155;
constexpr double earY = 0.085;    // middle of the ear
constexpr double nasionY = 0.185; // top of the nose, between the eyes
constexpr double noseTipY = 0.02;
constexpr double noseBaseY = 0.0;
constexpr double mouthY = -0.055;
constexpr double jawAngleY = -0.03; // the jaw turns in towards the chin below this
constexpr double chinY = -0.155;
constexpr double chinBottomY = -0.205;
constexpr double neckTopY = -0.13;

// Sizes.
constexpr double templeHalfWidth = 0.205;
constexpr double jawHalfWidth = 0.17;
constexpr double eyeX = 0.088;
constexpr double fullEarReach = 0.05; // how far an ear stands out from the skull
constexpr double earHalfHeight = 0.085;
constexpr double fullFaceDepth = 0.245; // from the cut plane to the front of the face
constexpr double cutDepth = -0.14;      // the plane through the ears that bounds the surface
constexpr double neckTopHalfWidth = 0.09;
constexpr double fullNeckDepth = 0.1; // from the neck's sides to its front
constexpr double joinRadius = 0.03;   // how round the fold between chin and neck is

constexpr double none = -std::numeric_limits<double>::infinity();

double square(double v) {
    return v * v;
}

double gauss(double d) {
    return std::exp(-d * d);
}

// A smooth hill of height 1 around (cx, cy) with radii rx, ry.
double bump(double x, double y, double cx, double cy, double rx, double ry) {
    return std::exp(-(square((x - cx) / rx) + square((y - cy) / ry)));
}

double smoothstep(double edge0, double edge1, double v) {
    const double t = std::clamp((v - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// Quarter of a superellipse: 1 at u = 0 falling to 0 at u = 1, vertical there.
double superellipse(double u, double exponent) {
    const double t = std::clamp(u, 0.0, 1.0);
    return std::pow(1.0 - std::pow(t, exponent), 1.0 / exponent);
}

// Like max, but rounds the fold where two surfaces meet.
double smoothMax(double a, double b, double radius) {
    if (a == none || b == none)
        return std::max(a, b);
    const double h = std::max(radius - std::abs(a - b), 0.0) / radius;
    return std::max(a, b) + h * h * radius * 0.25;
}

// --- The skull and face without their features ---------------------------------------------

double skullHalfWidth(double y) {
    if (y >= templeY)
        return templeHalfWidth * superellipse((y - templeY) / (HeadShape::top - templeY), 2.3);
    if (y >= jawAngleY)
        return jawHalfWidth + (templeHalfWidth - jawHalfWidth) * smoothstep(jawAngleY, templeY, y);
    // The jaw runs in towards the chin and rounds off under it.
    const double t = std::clamp((jawAngleY - y) / (jawAngleY - chinBottomY), 0.0, 1.0);
    return jawHalfWidth * std::pow(1.0 - t, 0.7);
}

// Distance from the cut plane to the front of the face on the middle line.
double faceDepth(double y) {
    if (y > browY)
        return fullFaceDepth * superellipse((y - browY) / (HeadShape::top - browY), 2.0);
    if (y < chinY)
        return fullFaceDepth * superellipse((chinY - y) / (chinY - chinBottomY), 2.0);
    return fullFaceDepth;
}

// How square a cross-section is: round over the skull, flat across the face, rounder again
// towards the chin.
double sectionExponent(double y) {
    const double face = smoothstep(0.42, 0.25, y) * smoothstep(chinBottomY, mouthY, y);
    return 2.0 + 1.8 * face;
}

// A round-topped hill with steep sides: 1 inside distance 1, falling off sharply around it.
double plateau(double distance, double sharpness) {
    return 1.0 / (1.0 + std::pow(distance, 2.0 * sharpness));
}

double ellipseDistance(double x, double y, double cx, double cy, double rx, double ry) {
    return std::sqrt(square((x - cx) / rx) + square((y - cy) / ry));
}

// --- Features, each a relief added to the face ---------------------------------------------

double brows(double x, double y) {
    const double archY = browY + 0.01 * gauss((x - eyeX) / 0.05);
    const double ridge = 0.013 * gauss((y - archY) / 0.017) * gauss((x - 0.075) / 0.07);
    const double glabella = 0.006 * bump(x, y, 0.0, browY - 0.01, 0.025, 0.025);
    return ridge + glabella;
}

double eyes(double x, double y) {
    const double socket =
        -0.04 * plateau(ellipseDistance(x, y, eyeX, eyeY + 0.004, 0.052, 0.033), 3.0);
    const double eyeball = 0.024 * plateau(ellipseDistance(x, y, eyeX, eyeY, 0.028, 0.013), 2.5);
    // The fold of the upper lid, an arc just above the eyeball.
    const double lidY = eyeY + 0.017 - 0.012 * square((x - eyeX) / 0.03);
    const double fold = -0.006 * gauss((y - lidY) / 0.004) * gauss((x - eyeX) / 0.03);
    return socket + eyeball + fold;
}

double nose(double x, double y) {
    // The bridge rises and widens from the nasion to the tip, then drops steeply.
    const double t = (nasionY - y) / (nasionY - noseTipY);
    double height = 0.008 + 0.045 * std::pow(std::clamp(t, 0.0, 1.0), 1.2);
    if (t < 0.0)
        height *= gauss((y - nasionY) / 0.02);
    if (t > 1.0)
        height *= gauss((noseTipY - y) / 0.012);
    const double width = 0.011 + 0.01 * std::clamp(t, 0.0, 1.0);
    const double bridge = height * gauss(x / width);
    const double tip = 0.016 * bump(x, y, 0.0, noseTipY + 0.006, 0.018, 0.016);
    const double wings = 0.022 * bump(x, y, 0.026, noseBaseY + 0.012, 0.014, 0.013);
    const double nostrils = -0.008 * bump(x, y, 0.013, noseBaseY + 0.004, 0.008, 0.006);
    return bridge + tip + wings + nostrils;
}

double cheeks(double x, double y) {
    return 0.016 * bump(x, y, 0.125, 0.09, 0.05, 0.045);
}

double lips(double x, double y) {
    const double muzzle = 0.014 * bump(x, y, 0.0, mouthY + 0.01, 0.085, 0.06);
    const double upper = 0.014 * bump(x, y, 0.0, mouthY + 0.012, 0.048, 0.01);
    const double lower = 0.016 * bump(x, y, 0.0, mouthY - 0.014, 0.04, 0.011);
    const double parting = -0.014 * bump(x, y, 0.0, mouthY, 0.055, 0.004);
    return muzzle + upper + lower + parting;
}

double chin(double x, double y) {
    const double point = 0.045 * bump(x, y, 0.0, chinY, 0.045, 0.03);
    const double groove = -0.007 * bump(x, y, 0.0, mouthY - 0.04, 0.04, 0.01);
    return point + groove;
}

double faceRelief(double x, double y) {
    return brows(x, y) + eyes(x, y) + nose(x, y) + cheeks(x, y) + lips(x, y) + chin(x, y);
}

// How far the ear stands out beyond the skull at height y (0 where there is no ear).
double earReach(double y) {
    const double d = (y - earY) / earHalfHeight;
    if (std::abs(d) >= 1.0)
        return 0.0;
    // Wider at the top, narrowing to the lobe.
    return fullEarReach * superellipse(std::abs(d), d > 0.0 ? 2.5 : 1.6);
}

// The ear as a flap: s runs from 0 at the skull to 1 at the rim.
double earDepth(double s, double y) {
    const double flare = -0.045 * s; // the ear is turned back
    const double rim = 0.008 * gauss((s - 0.85) / 0.15);
    const double hollow = -0.01 * gauss((s - 0.4) / 0.22) * gauss((y - earY + 0.01) / 0.035);
    return cutDepth + flare + rim + hollow;
}

double neckRelief(double x, double y) {
    const double adamsApple = 0.008 * bump(x, y, 0.0, -0.29, 0.018, 0.03);
    // The two long muscles from behind the ears down to the breastbone.
    const double t = std::clamp((neckTopY - y) / (neckTopY - HeadShape::bottom), 0.0, 1.0);
    const double muscleX = 0.07 - 0.055 * t;
    const double muscles = 0.01 * gauss((x - muscleX) / 0.014) * smoothstep(0.0, 0.2, t);
    return adamsApple + muscles;
}

} // namespace

HeadShape::HeadShape(NeckCorner corner)
    : neckCorner(corner) {}

double HeadShape::neckHalfWidth(double y) const {
    if (y > neckTopY)
        return 0.0;
    const double t = smoothstep(neckTopY, bottom, y);
    return neckTopHalfWidth + (neckCorner.halfWidth - neckTopHalfWidth) * t;
}

double HeadShape::neckBackDepth(double y) const {
    const double t = smoothstep(neckTopY, bottom, y);
    return cutDepth + (neckCorner.depth - cutDepth) * t;
}

double HeadShape::halfWidth(double y) const {
    return std::max(skullHalfWidth(y) + earReach(y), neckHalfWidth(y));
}

double HeadShape::headDepth(double x, double y) const {
    const double skull = skullHalfWidth(y);
    const double reach = earReach(y);
    if (x > skull + reach || skull <= 0.0)
        return none;
    if (x > skull)
        return earDepth((x - skull) / reach, y);
    const double u = x / skull;
    const double fade = 1.0 - std::pow(u, 6.0);
    return cutDepth + faceDepth(y) * superellipse(u, sectionExponent(y)) + faceRelief(x, y) * fade;
}

double HeadShape::neckDepth(double x, double y) const {
    const double half = neckHalfWidth(y);
    if (x > half || half <= 0.0)
        return none;
    const double u = x / half;
    return neckBackDepth(y) + fullNeckDepth * superellipse(u, 2.0) +
           neckRelief(x, y) * (1.0 - std::pow(u, 4.0));
}

double HeadShape::depth(double x, double y) const {
    const double ax = std::abs(x);
    const double z = smoothMax(headDepth(ax, y), neckDepth(ax, y), joinRadius);
    return z == none ? cutDepth : z;
}

} // namespace headgen
