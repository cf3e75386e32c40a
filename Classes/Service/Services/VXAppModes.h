#pragma once

#include "Value.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

// The modes of a document window. The app state holds one of them as its current mode.
constexpr unsigned kVXModeNone = 0;             // before the first transit
constexpr unsigned kVXModeBrush = 1;            // mask painting
constexpr unsigned kVXModeMain = 2;             // main editing (hand tool)
constexpr unsigned kVXModeCloneAndStamp = 3;
constexpr unsigned kVXModeTransform = 4;
constexpr unsigned kVXModeErase = 5;
constexpr unsigned kVXModeDenoise = 6;
constexpr unsigned kVXModeCrop = 7;
constexpr unsigned kVXModeGradient = 9;         // linear gradient mask
constexpr unsigned kVXModeRadialGradient = 10;  // radial gradient mask
constexpr unsigned kVXModeOnboarding = 99;      // first-run user-level chooser
constexpr unsigned kVXModeWelcomeScreen = 100;  // open an image
constexpr unsigned kVXModeTransit = 500;        // the current mode while a transit runs
constexpr unsigned kVXModeVignetteCenter = 1001; // placing the vignette's centre

// An ordered array of numbers, one per value: the mode lists the app state's
// isCurrentMode / isFromMode / isToMode take.
base::Value::Array modeArray(std::size_t count, const std::int32_t* values);
base::Value::Array modeArray(std::initializer_list<std::int32_t> values);

// The tag a caller passes with transitRetain / transitRelease: "[file function]:line" with the
// file's name without its folder, e.g. VXTransitTag(__FILE__, __func__, __LINE__).
std::string VXTransitTag(const char* file, const char* function, int line);
