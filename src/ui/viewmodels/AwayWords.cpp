/*
 * Builds the away card's wording: awayFacts formats the absence once, longAbsenceText assembles
 * its warning from those ready strings, and the movedTo pair names the chosen work.
 */
#include "AwayWords.h"

#include "domain/time.h"

namespace hourglen {

// Shares its test with awayFacts, so the card's warning and what closing does agree.
bool closingStops(Millis from, Millis to) {
    return isLongAbsence(from, to);
}

AwayFacts awayFacts(Millis from, Millis to, const std::optional<std::string>& runningLabel) {
    AwayFacts facts;
    facts.what = runningLabel ? *runningLabel : "this";
    facts.away = fmtHuman(to - from);
    facts.from = fmtTimeOfDay(from);
    facts.to = fmtTimeOfDay(to);
    facts.longAbsence = isLongAbsence(from, to);
    // Compares calendar days, not length: 23:50 to 00:10 is overnight though only twenty minutes
    // long.
    facts.overnight = dayKey(from) != dayKey(to);
    return facts;
}

std::optional<std::string> longAbsenceText(const AwayFacts& facts) {
    if (!facts.longAbsence)
        return std::nullopt;
    return std::string(facts.overnight ? "This ran past midnight." : "That is a long stretch.") + " If the " +
           kMachineWord +
           " was simply left on, it is almost certainly not work \u2014 so unless you say otherwise, " +
           facts.what + " ends at " + facts.from + " and none of it is counted.";
}

std::string movedTo(const Project* project, const Task* task) {
    if (task)
        return task->name;
    if (project)
        return project->name;
    return "the other one";
}

std::string movedToFull(const Project* project, const Task* task) {
    if (project && task)
        return project->name + " \u00b7 " + task->name;
    return movedTo(project, task);
}

} // namespace hourglen
