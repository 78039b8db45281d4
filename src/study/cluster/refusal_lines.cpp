/*
 * add() writes a refusal or skip to the stream at once, except for a record of another study,
 * which it gathers under its reason without the place. finish() writes the gathered groups in
 * order of first appearance, so they come after the lines written directly.
 */
#include "study/cluster/refusal_lines.hpp"

#include <algorithm>

namespace resmac::study {

void refusal_lines::add(const judged_line& judged) {
    if (judged.verdict != line_verdict::other_study) {
        err_ << judged.reason << "\n";
        return;
    }
    const std::string place = judged.file.string() + ":" + std::to_string(judged.line->number);
    // The reason opens with the place and ": ", hence the two extra characters; what is left is
    // the same for lines of the same other study and serves as the key. The min keeps substr from
    // throwing on a shorter reason.
    const std::string reason = judged.reason.substr(std::min(judged.reason.size(), place.size() + 2));
    auto group = std::find_if(gathered_.begin(), gathered_.end(),
                              [&](const same_reason& g) { return g.reason == reason; });
    if (group == gathered_.end()) group = gathered_.insert(gathered_.end(), same_reason{reason, {}, {}, 0});
    ++group->count;
    if (group->places.size() < refusals_named_alone) group->places.push_back(place);
    if (group->lines.size() <= refusals_named_alone) group->lines.push_back(judged.reason);
}

void refusal_lines::finish() {
    for (const same_reason& group : gathered_) {
        if (group.count <= refusals_named_alone) {
            for (const std::string& line : group.lines) err_ << line << "\n";
            continue;
        }
        std::string places;
        for (const std::string& place : group.places) places += (places.empty() ? "" : ", ") + place;
        // "s-0.jsonl:1, s-0.jsonl:2, s-0.jsonl:3 and 522 more (525 lines): a record of another study (...); refused"
        err_ << places << " and " << group.count - group.places.size() << " more (" << group.count
             << " lines): " << group.reason << "\n";
    }
    gathered_.clear();
}

}  // namespace resmac::study
