#include "study/commands/command_support.hpp"

#include <vector>

#include "study/running/replication_rounds.hpp"
#include "study/reports/export.hpp"
#include "study/reports/summary.hpp"

namespace resmac::study {
int export_results(const export_command& command, std::ostream& out, std::ostream& err) {
    return guarded(err, [&] {
        if (command.format != "csv" && command.format != "json")
            throw study_error("--format " + command.format + ": the formats are csv and json");
        if (command.distributions && !command.summary)
            throw study_error("--distributions goes with --summary (the export of runs holds every distribution)");
        study_plan plan = load_points(command.location);
        result_store store = open_results(command.location);
        const std::vector<point_decision> decisions = bring_up_to_date(plan, &store);
        const bool csv = command.format == "csv";
        if (command.summary) {
            // The JSON summary and the CSV of distributions hold the distributions too.
            std::vector<point_summary> summaries =
                summarise(plan, store, every_figure(), !csv || command.distributions);
            attach_decisions(summaries, decisions);
            if (csv && command.distributions)
                write_distributions_csv(out, plan, summaries);
            else
                csv ? write_summary_csv(out, plan, summaries) : write_summary_json(out, plan, summaries);
        } else {
            csv ? write_runs_csv(out, plan, store) : write_runs_json(out, plan, store);
        }
        return 0;
    });
}

}  // namespace resmac::study
