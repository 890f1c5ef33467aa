#pragma once

#include "domain/answers.h"
#include "domain/types.h"

#include <optional>
#include <string>

namespace hourglen {

// The away card's steps, its choice and the words it says. A value typed by the person or
// named in the ledger is given separately from the fixed words around it, so the card can
// set it in bold without reading it as markup.

/// What the words call the machine: "Mac" there, "computer" on every other desktop.
#ifdef __APPLE__
inline constexpr const char* kMachineWord = "Mac";
#else
inline constexpr const char* kMachineWord = "computer";
#endif

/// The card's steps.
enum class AwayStep { Ask, Break, Reassign, Carry };

/// Whether closing the card without answering ends the entry ("stop", after a long
/// absence) rather than keeping the time ("keep").
bool closingStops(Millis from, Millis to);

/// The values the card's words are filled with.
struct AwayFacts {
    std::string what; ///< the running label, or "this"
    std::string away; ///< the absence's length
    std::string from; ///< time of day
    std::string to;
    bool longAbsence = false;
    bool overnight = false;
};
AwayFacts awayFacts(Millis from, Millis to, const std::optional<std::string>& runningLabel);

/// The second paragraph after a long absence, none otherwise.
std::optional<std::string> longAbsenceText(const AwayFacts& facts);

/// The short name of the chosen work for a button: the task's name, else the project's, else
/// "the other one".
std::string movedTo(const Project* project, const Task* task);
/// The full name for the sentence: "{project} · {task}" when both are chosen, else movedTo.
std::string movedToFull(const Project* project, const Task* task);

} // namespace hourglen
