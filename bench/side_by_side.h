// Side-by-side measurement for the benchmarks: our side and its baseline run in alternating
// order round by round (A B, B A, A B, ...), each side's leftovers are removed before the next
// run, and a row of the one table is printed: the median and spread of each side and of the
// rounds' ratios, beside the goal.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace bench {

// One side of a row. Run measures one round and puts its figure in *figure (milliseconds
// unless the row says otherwise); false when the work failed. Clean removes what the round
// wrote (files, blocks) and is not measured.
struct Side {
    std::function<bool(double* figure)> Run;
    std::function<void()> Clean;
};

// Times work in milliseconds on the steady clock: a Run for the rows that measure time.
std::function<bool(double*)> Timed(std::function<bool()> work);

enum class GoalKind {
    RatioAtMost,   // ours / baseline <= Limit
    RatioAtLeast,  // ours / baseline >= Limit
    OursAtMost,    // ours <= Limit (e.g. 0 dropped frames); the baseline is shown beside it
    Information,   // no goal: the row is shown for what it tells
};

struct Goal {
    GoalKind Kind = GoalKind::RatioAtMost;
    double Limit = 1.0;
};

struct Spread {
    double Median = 0;
    double Min = 0;
    double Max = 0;
};

struct RowResult {
    bool Ok = false;  // every round of both sides worked
    int Rounds = 0;
    Spread Ours, Baseline, Ratio;
    bool Met = false;
};

Spread SpreadOf(std::vector<double> values);

// Runs rounds of both sides interleaved and gathers each side's figures; false (with the
// error printed as the row) when a side failed.
bool MeasureRounds(const std::string& name, int rounds, Side& ours, Side& baseline, std::vector<double>* ourFigures,
                   std::vector<double>* baseFigures);
// Runs rounds of both sides interleaved, then prints the row. unit is printed after the
// figures ("ms", "frames", "s CPU"). An error of either side ends the row and is printed.
RowResult MeasureRow(const std::string& name, const std::string& unit, int rounds, Side ours, Side baseline,
                     Goal goal);
// Prints a row measured elsewhere (the rounds already interleaved by the caller).
RowResult ReportRow(const std::string& name, const std::string& unit, const std::vector<double>& ours,
                    const std::vector<double>& baseline, Goal goal);

// The rounds a program was asked for: the first argument, at least 1 (default 9).
int RoundsFromArguments(int argc, char** argv, int fallback = 9);

// This process's CPU time (kernel and user) so far, in seconds.
double ProcessCpuSeconds();

// Rows a program printed with an error: its exit code is then 1.
int FailedRows();

}  // namespace bench
