#pragma once
// The standard cubic ease curves of the views' painted animations, as progress (0..1)
// to value (0..1). Thread rule: any thread (the curves are made once, read only).
namespace lumvale {

double easeIn(double t);
double easeOut(double t);
double easeInOut(double t);

}  // namespace lumvale
