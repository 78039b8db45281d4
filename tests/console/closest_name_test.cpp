/*
 * Checks which known name closest_name proposes for a mistyped one, and that it proposes none when
 * the word is too far from all of them.
 */
#include "console/closest_name.hpp"

#include <gtest/gtest.h>

namespace resmac {
namespace {

// A null meant says that no proposal may be made.
struct guess {
    const char* given;
    std::optional<std::string> meant;
};

TEST(closest_name, finds_the_name_a_slip_of_the_keyboard_meant_and_nothing_for_another_word) {
    const std::vector<std::string> subcommands{"run", "status", "summary", "export", "plot", "figures", "jobs"};
    const std::vector<std::string> keywords{"W_0", "r", "R", "N_user", "m_request_slot", "arrival_rate", "seed"};
    // Swapped, missing and dropped final letters still lead to a name.
    const guess subcommand_guesses[] = {
        {"stauts", "status"}, {"summray", "summary"}, {"exprot", "export"}, {"rn", "run"},
        {"figure", "figures"}, {"delete", std::nullopt}, {"xyz", std::nullopt},
    };
    for (const guess& g : subcommand_guesses) EXPECT_EQ(closest_name(g.given, subcommands), g.meant) << g.given;
    // A dash for an underscore, another case or one extra letter must not hide the keyword.
    const guess keyword_guesses[] = {
        {"N-user", "N_user"}, {"N_users", "N_user"}, {"n_user", "N_user"}, {"m-request-slot", "m_request_slot"},
        {"arival_rate", "arrival_rate"}, {"w_0", "W_0"}, {"buffer", std::nullopt},
    };
    for (const guess& g : keyword_guesses) EXPECT_EQ(closest_name(g.given, keywords), g.meant) << g.given;
}

}  // namespace
}  // namespace resmac
