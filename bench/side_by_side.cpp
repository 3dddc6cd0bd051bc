#include "bench/side_by_side.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

int failedRows = 0;

// Keeps about three significant digits: 123.4 gives "123", 12.34 gives "12.3" and 1.234 gives
// "1.23".
std::string Figure(double value) {
    char text[32];
    const double size = value < 0 ? -value : value;
    std::snprintf(text, sizeof text, size >= 100 ? "%.0f" : size >= 10 ? "%.1f" : "%.2f", value);
    return text;
}

std::string WithSpread(const Spread& s, const std::string& unit) {
    std::string text = Figure(s.Median) + " (" + Figure(s.Min) + "-" + Figure(s.Max) + ")";
    return unit.empty() ? text : text + " " + unit;
}

std::string GoalText(const Goal& goal) {
    switch (goal.Kind) {
    case GoalKind::RatioAtMost: return "ratio <= " + Figure(goal.Limit);
    case GoalKind::RatioAtLeast: return "ratio >= " + Figure(goal.Limit);
    case GoalKind::OursAtMost: return "ours <= " + Figure(goal.Limit);
    case GoalKind::Information: return "none (information)";
    }
    return "";
}

bool GoalMet(const Goal& goal, const RowResult& r) {
    switch (goal.Kind) {
    case GoalKind::RatioAtMost: return r.Ratio.Median <= goal.Limit;
    case GoalKind::RatioAtLeast: return r.Ratio.Median >= goal.Limit;
    case GoalKind::OursAtMost: return r.Ours.Max <= goal.Limit;
    case GoalKind::Information: return true;
    }
    return false;
}

void PrintError(const std::string& name, const char* side, int round) {
    ++failedRows;
    std::printf("| %s | ERROR: %s side failed in round %d | | | | |\n", name.c_str(), side, round + 1);
    std::fflush(stdout);
}

}  // namespace

// The returned function holds its own copy of work, and sets the figure even when work fails.
std::function<bool(double*)> Timed(std::function<bool()> work) {
    return [work](double* figure) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = work();
        *figure = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        return ok;
    };
}

// Sorts its own copy, because ReportRow's callers keep their figures in round order. No values
// give all zeros.
Spread SpreadOf(std::vector<double> values) {
    Spread s;
    if (values.empty()) return s;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count takes the mean of the middle two: 1, 2, 4, 9 gives 3.
    s.Median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    s.Min = values.front();
    s.Max = values.back();
    return s;
}

bool MeasureRounds(const std::string& name, int rounds, Side& ours, Side& baseline, std::vector<double>* ourFigures,
                   std::vector<double>* baseFigures) {
    for (int round = 0; round < rounds; ++round) {
        // A B in even rounds, B A in odd ones: neither side always runs on what the other left warm.
        for (int turn = 0; turn < 2; ++turn) {
            // Round 0 starts with ours, since both comparisons are true; in round 1 the second is
            // false, so turn 0 goes to the baseline.
            const bool oursNow = (turn == 0) == (round % 2 == 0);
            Side& side = oursNow ? ours : baseline;
            double figure = 0;
            const bool ok = side.Run(&figure);
            // Runs after a failed round too, before the early return, so leftovers do not stay
            // behind. An empty Clean is skipped, as calling it would throw.
            if (side.Clean) side.Clean();
            if (!ok) {
                PrintError(name, oursNow ? "our" : "the baseline", round);
                return false;
            }
            (oursNow ? ourFigures : baseFigures)->push_back(figure);
        }
    }
    return true;
}

RowResult MeasureRow(const std::string& name, const std::string& unit, int rounds, Side ours, Side baseline,
                     Goal goal) {
    std::vector<double> ourFigures, baseFigures;
    if (!MeasureRounds(name, rounds, ours, baseline, &ourFigures, &baseFigures)) return RowResult{};
    return ReportRow(name, unit, ourFigures, baseFigures, goal);
}

RowResult ReportRow(const std::string& name, const std::string& unit, const std::vector<double>& ours,
                    const std::vector<double>& baseline, Goal goal) {
    RowResult r;
    if (ours.empty() || ours.size() != baseline.size()) {
        PrintError(name, ours.empty() ? "our" : "the baseline", 0);
        return r;
    }
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size(); ++i) {
        if (baseline[i] > 0) ratios.push_back(ours[i] / baseline[i]);
    }
    r.Ok = true;
    r.Rounds = static_cast<int>(ours.size());
    r.Ours = SpreadOf(ours);
    r.Baseline = SpreadOf(baseline);
    r.Ratio = SpreadOf(ratios);
    r.Met = GoalMet(goal, r);
    const std::string ratio = ratios.empty() ? "-" : WithSpread(r.Ratio, "");
    std::printf("| %s | %s | %s | %s | %s | %s (%d rounds) |\n", name.c_str(), WithSpread(r.Ours, unit).c_str(),
                WithSpread(r.Baseline, unit).c_str(), ratio.c_str(), GoalText(goal).c_str(),
                goal.Kind == GoalKind::Information ? "-" : r.Met ? "met" : "NOT met", r.Rounds);
    std::fflush(stdout);
    return r;
}

int RoundsFromArguments(int argc, char** argv, int fallback) {
    // Text that is not a number reads as 0 and so runs one round; the fallback applies only when
    // the argument is absent.
    return argc > 1 ? std::max(1, std::atoi(argv[1])) : fallback;
}

int FailedRows() { return failedRows; }

double ProcessCpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

}  // namespace bench
